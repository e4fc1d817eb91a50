/*
 * Drives the FTP controls of a real frmMain_BackUp window against an FtpTestServer on a loopback
 * port. init gives each test fresh server-root and restore folders, restarts the server on the new
 * root and empties the message-box seam's scripted answers and record of shown boxes. connectTo
 * then loads the form and points its FTP fields at that server. Tests click buttons or trigger the
 * toolbar's Start action, wait with QTRY where the outcome comes later, and then check status
 * texts, shown boxes and the files left on either side.
 */
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTextEdit>

#include "FormControls.h"
#include "FtpTestServer.h"
#include "Globals.h"
#include "MessageBox.h"
#include "Paths.h"
#include "QEV_Language.h"
#include "ProfileFixture.h"
#include "TestSupport.h"
#include "WidgetDialogs.h"
#include "frmMain_BackUp.h"

// The FTP page of the real window against a loopback server.
class tst_frmMain_BackUp_Ftp : public QObject
{
    Q_OBJECT

private:
    // Server root, new for each test; the remote directory "backups/test run" that connectTo sets
    // lies below it.
    QString m_root;
    QString m_restore;
    // One server object serves the whole run; init stops it and starts it again on each new root.
    FtpTestServer m_server;

    // g_frmMain is set before Form_Load, so code that reaches the window through the global finds
    // this one. The fields are filled after Form_Load, so they overwrite whatever it loaded into
    // them. The proxy is switched off so the connection goes straight to 127.0.0.1. The password
    // is always "pw"; the data rows pick the account: "u", "nobody" or "ro".
    void connectTo(frmMain_BackUp& w, const QString& user)
    {
        g_frmMain = &w;
        w.Form_Load();
        w.txtFTPserver->setText(QStringLiteral("127.0.0.1"));
        w.txtFTPport->setText(QString::number(m_server.port()));
        w.txtFTPuser->setText(user);
        w.txtFTPpassword->setText(QStringLiteral("pw"));
        w.txtFTPdir->setText(QStringLiteral("backups/test run"));
        w.chkProxy->setChecked(false);
        w.txtFTPrestoreDir->setText(m_restore);
    }
    static QPushButton* button(frmMain_BackUp& w, const char* name)
    {
        return w.findChild<QPushButton*>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestSupport::prepareProgram());
    }

    void init()
    {
        m_root = TestSupport::freshFolder(QStringLiteral("server"));
        m_restore = TestSupport::freshFolder(QStringLiteral("restore"));
        // Stopping first makes start serve from the new m_root, not from the folder of the
        // previous test.
        m_server.stop();
        QVERIFY(m_server.start(m_root));
        // Without this, scripted answers and shown boxes would carry over, and a test's count of
        // boxes would include another test's.
        MessageBoxSeam::clearScript();
        MessageBoxSeam::clearShown();
    }

    // A passed test leaves no test file anywhere, an empty listing and its button enabled.
    void connectionTestPasses()
    {
        frmMain_BackUp w;
        connectTo(w, QStringLiteral("u"));
        // The click only starts the test; QTRY_COMPARE polls the status label until it shows
        // LangText(196) or the timeout expires.
        QTest::mouseClick(button(w, "cmdTestFTPconnection"), Qt::LeftButton);
        QTRY_COMPARE(w.lblFTPstatus->text(), LangText(196));
        QVERIFY(button(w, "cmdTestFTPconnection")->isEnabled());
        QVERIFY(QDir(m_root + QStringLiteral("/backups/test run")).isEmpty());
        QVERIFY(QDir(m_restore).isEmpty());
        // The connection test's own file is testFTP.qev in Paths::tempFolder(); it must be gone
        // afterwards as well.
        QVERIFY(!QFile::exists(Paths::tempFolder() + QStringLiteral("/testFTP.qev")));
        QCOMPARE(w.lstServerFiles->count(), 0);
        QVERIFY(MessageBoxSeam::shown().isEmpty());
    }

    void connectionTestFails_data()
    {
        QTest::addColumn<QString>("user");
        QTest::newRow("wrong password") << QStringLiteral("nobody");
        // "nobody" is refused at log-on, while "ro" logs on; both rows must still end in the same
        // failure status and box.
        QTest::newRow("read-only user") << QStringLiteral("ro");
    }
    void connectionTestFails()
    {
        QFETCH(QString, user);
        frmMain_BackUp w;
        connectTo(w, user);
        // Creating the remote folder beforehand means the final isEmpty check examines a folder
        // that exists, rather than one that was never made.
        QDir().mkpath(m_root + QStringLiteral("/backups/test run"));
        // One Ok is scripted for the single box, and the check below requires that exactly one was
        // shown.
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        QTest::mouseClick(button(w, "cmdTestFTPconnection"), Qt::LeftButton);
        QTRY_COMPARE(w.lblFTPstatus->text(), LangText(197));
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QCOMPARE(MessageBoxSeam::shown().first().text, LangText(198));
        QVERIFY(button(w, "cmdTestFTPconnection")->isEnabled());
        QVERIFY(QDir(m_root + QStringLiteral("/backups/test run")).isEmpty());
    }

    // The manual fetch takes every file the mask matches, without regard to case.
    void retrieveFetchesByMask()
    {
        const QString folder = m_root + QStringLiteral("/backups/test run/");
        TestSupport::writeFile(folder + QStringLiteral("Standard_BackUp_d20260101__1.zip.cry"), "one");
        TestSupport::writeFile(folder + QStringLiteral("Standard_BackUp_d20260101__1.zip"), "plain");
        frmMain_BackUp w;
        connectTo(w, QStringLiteral("u"));
        // With this default mask only the ".zip.cry" file matches; the plain ".zip" file is left.
        // "_BackUp_" matches "_Backup_" only because case is ignored.
        QCOMPARE(w.txtRetrieveMask->text(), QStringLiteral("*_Backup_*.cry"));
        QTest::mouseClick(button(w, "cmdFTPretrieve"), Qt::LeftButton);
        // The test treats the button's return to enabled as the end of the retrieval, and only
        // then reads the restore folder.
        QTRY_VERIFY(button(w, "cmdFTPretrieve")->isEnabled());
        QCOMPARE(QDir(m_restore).entryList(QDir::Files), QStringList{QStringLiteral("Standard_BackUp_d20260101__1.zip.cry")});
        QCOMPARE(TestSupport::readFile(m_restore + QStringLiteral("/Standard_BackUp_d20260101__1.zip.cry")), QByteArray("one"));
        // The news pane logs the FTP commands sent; a GET entry shows that a download was issued.
        QVERIFY(w.RtbNews1->toPlainText().contains(QStringLiteral("COMMAND : GET")));
    }

    // A run to the FTP server alone that cannot count the parts there names its cause in its
    // box; the archive numbering is told unknown only where the log-on was taken.
    void aServerThatCannotBeListedIsToldByItsCause_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("numberingUnknown");
        // Row "nobody": exactly one box, which must contain "530". Row "ro": the first box names
        // the folder it cannot change into, and a second box follows.
        QTest::newRow("log-on refused") << QStringLiteral("nobody") << QStringLiteral("530") << false;
        QTest::newRow("folder refused after the log-on")
            << QStringLiteral("ro") << QStringLiteral("cannot change into backups") << true;
    }
    void aServerThatCannotBeListedIsToldByItsCause()
    {
        QFETCH(QString, user);
        QFETCH(QString, cause);
        QFETCH(bool, numberingUnknown);
        const QString src = TestSupport::freshFolder(QStringLiteral("src"));
        TestSupport::writeFile(src + QStringLiteral("/one.txt"), "1");
        frmMain_BackUp w;
        connectTo(w, user);
        w.List1->clear();
        setListSelected(w.List1, listAddItem(w.List1, src + QStringLiteral("/*.*")), true);
        // FTP is on and media is off, so the server is the only destination.
        QVERIFY(setChkValue(w.chkFTP, 1));
        QVERIFY(setChkValue(w.chkMedia, 0));
        // Two Ok answers cover the two boxes the "ro" row expects; the "nobody" row uses only one.
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        // No QTRY follows, so the test expects the failure to have been reported by the time
        // trigger() returns.
        w.tbTools->findChild<QAction*>(QStringLiteral("Start"))->trigger();
        QVERIFY2(w.txtNews->text().startsWith(LangText(325)), qPrintable(w.txtNews->text()));
        QStringList texts;
        for (const MsgRequest& box : MessageBoxSeam::shown())
            texts << box.text;
        QVERIFY2(!texts.isEmpty() && texts.first().startsWith(LangText(141))
                     && texts.first().contains(cause),
                 qPrintable(texts.join(QStringLiteral(" | "))));
        // Row "nobody": one box, so last is first and must not start with LangText(249). Row "ro":
        // two boxes, and the last must start with LangText(249).
        QCOMPARE(texts.size(), numberingUnknown ? 2 : 1);
        QCOMPARE(texts.last().startsWith(LangText(249)), numberingUnknown);
    }

    void restoreFolderIsTempBelowTheChoice()
    {
        frmMain_BackUp w;
        connectTo(w, QStringLiteral("u"));
        const QString chosen = TestSupport::freshFolder(QStringLiteral("chosen"));
        // The stub dialog answers with "chosen"; the field must then read chosen + "/temp", and
        // that folder must exist on disk.
        WidgetDialogs::setFolderAnswer([&](const QString&, const QString&) { return chosen; });
        QTest::mouseClick(button(w, "cmdSelectPathFTPrestore"), Qt::LeftButton);
        QCOMPARE(w.txtFTPrestoreDir->text(), chosen + QStringLiteral("/temp"));
        QVERIFY(QFileInfo(chosen + QStringLiteral("/temp")).isDir());
        // An empty answer behaves as a cancel, so the field keeps its previous value.
        WidgetDialogs::setFolderAnswer([](const QString&, const QString&) { return QString(); });
        QTest::mouseClick(button(w, "cmdSelectPathFTPrestore"), Qt::LeftButton);
        QCOMPARE(w.txtFTPrestoreDir->text(), chosen + QStringLiteral("/temp"));
        // Clears the hook so it does not outlive this test; the first lambda holds "chosen" by
        // reference.
        WidgetDialogs::setFolderAnswer({});
    }
};

QTEST_MAIN(tst_frmMain_BackUp_Ftp)
#include "tst_frmMain_BackUp_Ftp.moc"
