/*
 * Tests backup runs whose destination is the CD writer, using a file named through the
 * QUILLARO_CD_DRIVES environment variable (an image file, or /dev/full) as the drive. Each test
 * prepares a loaded window on one drive, starts the run through the toolbar's Start action and
 * then checks several things: the status line, the error log, the boxes MessageBoxSeam recorded,
 * the files and session count DiscImage reads back from the image, and the archive attribute of
 * the source files. init gives every test a fresh source folder holding one.txt and removes the
 * error log, so each test's log checks see only its own runs. Several tests write the same image
 * twice, to check that a second session keeps what the first wrote.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>

#include "CdRecorder.h"
#include "Clock.h"
#include "DiscImage.h"
#include "FileAttributes.h"
#include "FormControls.h"
#include "Globals.h"
#include "MessageBox.h"
#include "Paths.h"
#include "QEV_ErrorLog.h"
#include "QEV_Language.h"
#include "ProfileFixture.h"
#include "RunLock.h"
#include "TestSupport.h"
#include "frmMain_BackUp.h"

using TestSupport::Tree;

// Backup runs whose destination is the CD writer, on file-backed drives.
class tst_frmMain_BackUp_CdRun : public QObject
{
    Q_OBJECT

private:
    // Source folder, made fresh by init for each test; it starts with one.txt holding "first".
    QString m_src;

    // A loaded window in CD mode on the drive, backing up the source folder.
    void prepare(frmMain_BackUp& w, const QString& drive, bool copyMode)
    {
        // Set before Form_Load, so the device box lists this drive; the last check of prepare
        // confirms that the box picked it.
        qputenv("QUILLARO_CD_DRIVES", drive.toLocal8Bit());
        // As at start-up, the window becomes g_frmMain before its Form_Load; each test that makes
        // a window sets it again.
        g_frmMain = &w;
        w.Form_Load();
        // No start delay, so the burn begins at once and the results can be read as soon as start
        // returns.
        w.cdRecorder().setStartDelaySeconds(0);
        w.List1->clear();
        setListSelected(w.List1, listAddItem(w.List1, m_src + QStringLiteral("/*.*")), true);
        w.txtPathTemp->setText(Paths::tempFolder());
        // Emptied so that no exclusion kept from a loaded profile drops a source file from the
        // run.
        w.txtExclusions->setText(QString());
        // Index 1 is the file copy mode and 0 the ZIP mode; the copy tests pass true and find
        // plain files on the disc, the ZIP test passes false and finds archives.
        w.optBuMode(copyMode ? 1 : 0)->setChecked(true);
        (void)setChkValue(w.chkMedia, 1);
        (void)setChkValue(w.chkUseCDRecorder, 1);
        // The device box shows "drive: …"; its part before the first ": " must be the drive set in
        // the environment.
        QCOMPARE(w.cboDevices->currentText().section(QStringLiteral(": "), 0, 0), drive);
    }
    // Runs the backup as the toolbar button does, by triggering its action named "Start".
    static void start(frmMain_BackUp& w) { w.tbTools->findChild<QAction*>(QStringLiteral("Start"))->trigger(); }
    // One run from a fresh window onto the image file, which is to complete.
    void completedRun(const QString& disc, bool copyMode)
    {
        // A new window for each run, so only the disc image carries over from one run to the next.
        frmMain_BackUp w;
        prepare(w, QStringLiteral("stdio:") + disc, copyMode);
        start(w);
        // A completed run's status line begins with language text 121; on failure the message
        // shows the actual line.
        QVERIFY2(w.txtNews->text().startsWith(LangText(121)), qPrintable(w.txtNews->text()));
    }

    // Stem of the Standard profile's ZIP names, with the Clock's date as yyyyMMdd appended; parts
    // add "__1.zip", "__2.zip" and so on.
    static QString archiveStem() { return QStringLiteral("Standard_BackUp_d") + Clock::today().toString(QStringLiteral("yyyyMMdd")); }

    // The source files inside a ZIP archive of the disc, as unzip extracts them.
    static QByteArray unzipped(const QString& archive, const QString& entry)
    {
        // The archive is copied under the fixed name a.zip in a fresh folder, so unzip gets a .zip
        // file whatever the caller's name.
        const QString file = TestSupport::freshFolder(QStringLiteral("zip")) + QStringLiteral("/a.zip");
        TestSupport::writeFile(file, TestSupport::readFile(archive));
        QString listing;
        // When the archive fails unzip's test, the listing is returned in place of the content, so
        // the caller's compare fails and shows the reason.
        if (TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), file}, &listing) != 0)
            return "unzip -t failed: " + listing.toUtf8();
        QString content;
        (void)TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), file, entry}, &content);
        return content.toUtf8();
    }
    // Used only to name the disc's files in failure messages.
    static QStringList names(const Tree& tree) { return tree.keys(); }
    static bool archiveBitSet(const QString& file)
    {
        quint32 attributes = 0;
        QString error;
        // A failure to read the attributes counts as "not set".
        return FileAttributes::get(file, &attributes, &error) && (attributes & FileAttributes::Archive);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestSupport::prepareProgram());
        // Message boxes then need no user, and each one is still recorded for
        // MessageBoxSeam::shown().
        MessageBoxSeam::setUnattended(true);
    }
    void init()
    {
        m_src = TestSupport::freshFolder(QStringLiteral("src"));
        TestSupport::writeFile(m_src + QStringLiteral("/one.txt"), "first");
        // Removing the log lets each test search it for its own entries alone.
        QFile::remove(ErrorLogPath());
    }

    void zipRunsWriteSessionsThatKeepTheEarlierArchives()
    {
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        // Inside the archive, a source file keeps its absolute path without the leading slash,
        // e.g. "/a/src" gives "a/src/one.txt".
        const QString entry = m_src.mid(1) + QStringLiteral("/one.txt");
        completedRun(disc, false);
        const Tree first = DiscImage::files(disc);
        const QString part1 = archiveStem() + QStringLiteral("__1.zip");
        QVERIFY2(first.contains(part1), qPrintable(names(first).join(QLatin1Char(' '))));
        // The volume id is the Clock's date written as yyyy-MM-dd.
        QCOMPARE(DiscImage::volumeId(disc), Clock::today().toString(QStringLiteral("yyyy-MM-dd")));

        // New content, so the second archive can be told apart from the first.
        TestSupport::writeFile(m_src + QStringLiteral("/one.txt"), "second");
        completedRun(disc, false);
        const Tree both = DiscImage::files(disc);
        const QString part2 = archiveStem() + QStringLiteral("__2.zip");
        QVERIFY2(both.contains(part1) && both.contains(part2), qPrintable(names(both).join(QLatin1Char(' '))));
        // The second session leaves the bytes of the first archive unchanged.
        QCOMPARE(both.value(part1), first.value(part1));
        QCOMPARE(DiscImage::sessions(disc), 2);
        // The archives are written out of the image into plain files, so that unzip can read them.
        const QString extracted = TestSupport::freshFolder(QStringLiteral("x"));
        TestSupport::writeFile(extracted + QStringLiteral("/1.zip"), both.value(part1));
        TestSupport::writeFile(extracted + QStringLiteral("/2.zip"), both.value(part2));
        QCOMPARE(unzipped(extracted + QStringLiteral("/1.zip"), entry), QByteArray("first"));
        QCOMPARE(unzipped(extracted + QStringLiteral("/2.zip"), entry), QByteArray("second"));
    }

    void copyRunsPutTheFilesOnTheDiscBelowTheirFolders()
    {
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        const QString one = m_src.mid(1) + QStringLiteral("/one.txt");
        const QString two = m_src.mid(1) + QStringLiteral("/two.bin");
        completedRun(disc, true);
        QCOMPARE(DiscImage::files(disc), (Tree {{one, "first"}}));
        // A larger second file, added between the runs, so that the second session holds new data.
        const QByteArray big(300000, 'z');
        TestSupport::writeFile(m_src + QStringLiteral("/two.bin"), big);
        completedRun(disc, true);
        // The first run's file stays readable beside the second run's file.
        QCOMPARE(DiscImage::files(disc), (Tree {{one, "first"}, {two, big}}));
        QCOMPARE(DiscImage::sessions(disc), 2);
    }

    // Archive attributes are cleared only for files that are on a disc.
    void aWriteErrorFailsTheRunAndKeepsTheAttributes()
    {
        const QString file = m_src + QStringLiteral("/one.txt");
        frmMain_BackUp w;
        // /dev/full fails every write, so the burn cannot succeed.
        prepare(w, QStringLiteral("stdio:/dev/full"), true);
        (void)setChkValue(w.chkResetArchiveBit, 1);
        w.optNewOnly->setChecked(true);
        // Empties the record, so that only the boxes of this run are searched.
        MessageBoxSeam::clearShown();
        start(w);
        // The status line names the failure, which the error log holds too.
        QVERIFY2(w.txtNews->text().startsWith(LangText(325) + QLatin1Char(' ') + LangText(455)
                                              + QStringLiteral(" the disc was not written")),
                 qPrintable(w.txtNews->text()));
        // The failure is logged under BurnCD of frmMain_BackUp.
        QVERIFY(QString::fromUtf8(TestSupport::readFile(ErrorLogPath())).contains(QStringLiteral("BurnCD of Formular frmMain_BackUp")));
        bool writeErrorShown = false;
        for (const MsgRequest& r : MessageBoxSeam::shown())
            writeErrorShown = writeErrorShown || r.text.startsWith(QStringLiteral("An unknown device error has occurred (1051)."));
        QVERIFY(writeErrorShown);
        quint32 attributes = 0;
        QString error;
        QVERIFY(FileAttributes::get(file, &attributes, &error));
        // The bit stays set, because nothing reached a disc.
        QVERIFY(attributes & FileAttributes::Archive);

        // The same window then writes to a real image; CD mode is switched off and on, so the
        // window takes the new drive from the environment.
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        qputenv("QUILLARO_CD_DRIVES", (QStringLiteral("stdio:") + disc).toLocal8Bit());
        (void)setChkValue(w.chkUseCDRecorder, 0);
        (void)setChkValue(w.chkUseCDRecorder, 1);
        // Zero start delay again for the run on the new drive.
        w.cdRecorder().setStartDelaySeconds(0);
        start(w);
        QVERIFY2(w.txtNews->text().startsWith(LangText(121)), qPrintable(w.txtNews->text()));
        QVERIFY(FileAttributes::get(file, &attributes, &error));
        // Now that the file is on the disc, its archive bit is cleared.
        QVERIFY(!(attributes & FileAttributes::Archive));
    }

    // A file copy run reads its files when the disc is written: one that changed or went in
    // between is named as left out and keeps its attribute; the others are on the disc.
    void aFileChangedBeforeTheBurnIsLeftOut()
    {
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        TestSupport::writeFile(m_src + QStringLiteral("/gone.txt"), QByteArray(4000, 'g'));
        TestSupport::writeFile(m_src + QStringLiteral("/shrunk.txt"), QByteArray(4000, 's'));
        frmMain_BackUp w;
        prepare(w, QStringLiteral("stdio:") + disc, true);
        (void)setChkValue(w.chkResetArchiveBit, 1);
        w.optNewOnly->setChecked(true);
        // The "adddatacd.avi" clip is announced after the run has chosen its files but before they
        // are read for the disc. At that moment the lambda deletes gone.txt and shrinks shrunk.txt
        // from 4000 bytes to one.
        connect(&w.cdRecorder(), &CdRecorder::animation, &w, [this](const QString& clip) {
            if (clip != QStringLiteral("adddatacd.avi"))
                return;
            QFile::remove(m_src + QStringLiteral("/gone.txt"));
            TestSupport::writeFile(m_src + QStringLiteral("/shrunk.txt"), "s");
        });
        start(w);
        // The status line begins with text 340, not with the completed run's 121.
        QVERIFY2(w.txtNews->text().startsWith(LangText(340)), qPrintable(w.txtNews->text()));
        const QString log = QString::fromUtf8(TestSupport::readFile(ErrorLogPath()));
        for (const char* name : {"/gone.txt", "/shrunk.txt"})
            QVERIFY2(log.contains(QStringLiteral("left out of the backup: ") + m_src + QLatin1String(name)), qPrintable(log));
        // Only the unchanged file reaches the disc.
        QCOMPARE(DiscImage::files(disc), (Tree {{m_src.mid(1) + QStringLiteral("/one.txt"), "first"}}));
        QVERIFY(!archiveBitSet(m_src + QStringLiteral("/one.txt")));
        // shrunk.txt keeps its bit because it was left out; gone.txt no longer exists to be
        // checked.
        QVERIFY(archiveBitSet(m_src + QStringLiteral("/shrunk.txt")));
    }

    // A drive that another run writes is not written over: the run fails, the disc and the
    // attributes stay as they were.
    void aDriveAnotherRunWritesIsRefused()
    {
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        frmMain_BackUp w;
        prepare(w, QStringLiteral("stdio:") + disc, true);
        (void)setChkValue(w.chkResetArchiveBit, 1);
        w.optNewOnly->setChecked(true);
        // The run does not wait for a busy drive, so it fails at once.
        w.cdRecorder().setDriveWaitSeconds(0);
        {
            // Holds the drive's lock for the whole first run, as another run would; the lock is
            // released when the block ends.
            DriveLock other(QStringLiteral("stdio:") + disc);
            QVERIFY(other.acquire(0, [] { return false; }));
            start(w);
        }
        QVERIFY2(w.txtNews->text().startsWith(LangText(325) + QLatin1Char(' ') + LangText(455))
                     && w.txtNews->text().contains(
                         QStringLiteral("being written by another backup run")),
                 qPrintable(w.txtNews->text()));
        QVERIFY(QString::fromUtf8(TestSupport::readFile(ErrorLogPath())).contains(QStringLiteral("being written by another backup run")));
        // The image is either absent or still empty.
        QVERIFY(!QFileInfo::exists(disc) || QFileInfo(disc).size() == 0);
        QVERIFY(archiveBitSet(m_src + QStringLiteral("/one.txt")));
        // Once the lock is released, the same window's next run writes the disc.
        start(w);
        QVERIFY2(w.txtNews->text().startsWith(LangText(121)), qPrintable(w.txtNews->text()));
        QCOMPARE(DiscImage::files(disc), (Tree {{m_src.mid(1) + QStringLiteral("/one.txt"), "first"}}));
        QVERIFY(!archiveBitSet(m_src + QStringLiteral("/one.txt")));
    }

    // A file no disc can hold is named once and left out; the others are written.
    void aFileLargerThanAnEmptyDiscIsReportedOnce()
    {
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        TestSupport::writeFile(m_src + QStringLiteral("/huge.bin"), QByteArray(600000, 'h'));
        frmMain_BackUp w;
        prepare(w, QStringLiteral("stdio:") + disc, true);
        // Caps the disc at 400000 bytes, less than huge.bin's 600000, so huge.bin cannot fit even
        // on an empty disc.
        w.cdRecorder().writer().limitCapacity(400000);
        MessageBoxSeam::clearShown();
        start(w);
        QVERIFY2(w.txtNews->text().startsWith(LangText(340)), qPrintable(w.txtNews->text()));
        const QString log = QString::fromUtf8(TestSupport::readFile(ErrorLogPath()));
        // Named exactly once in the log, and no box is shown for it.
        QCOMPARE(log.count(QStringLiteral("larger than an empty disc")), 1);
        QVERIFY(MessageBoxSeam::shown().isEmpty());
        QCOMPARE(DiscImage::files(disc), (Tree {{m_src.mid(1) + QStringLiteral("/one.txt"), "first"}}));
    }

    // A disc too full for a part is named as the disc when another is asked for, never as the
    // profile's destination folder, which a disc run does not write.
    void aFullDiscIsNamedAsTheDisc()
    {
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc"))
                             + QStringLiteral("/disc.iso");
        frmMain_BackUp w;
        prepare(w, QStringLiteral("stdio:") + disc, false);
        const QString folder = TestSupport::freshFolder(QStringLiteral("folder"));
        // A destination folder the disc run does not write; the log must never name it.
        w.txtPathBackUp->setText(folder);
        (void)setChkValue(w.chkMaxZIPsize, 1);
        w.txtMaxZIPsize->setText(QStringLiteral("10"));
        w.cdRecorder().writer().limitCapacity(400000);
        start(w);
        const QString log = QString::fromUtf8(TestSupport::readFile(ErrorLogPath()));
        // The log names the drive ("stdio:" and the image path) as the medium that was not
        // replaced.
        QVERIFY2(log.contains(QStringLiteral("no new medium was put in (stdio:") + disc
                              + QStringLiteral(": ")),
                 qPrintable(log));
        QVERIFY2(!log.contains(folder), qPrintable(log));
    }

    // A disc whose earlier session cannot be read gets no session that would hide it.
    void aDiscWhoseSessionCannotBeReadIsNotWritten()
    {
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        completedRun(disc, true);
        // Only the head of the disc is left: the session is announced but cannot be read.
        QFile image(disc);
        // Cut to the first 65536 bytes, which keeps the start of the disc while the session's data
        // is gone.
        QVERIFY(image.resize(65536));
        frmMain_BackUp w;
        prepare(w, QStringLiteral("stdio:") + disc, true);
        MessageBoxSeam::clearShown();
        start(w);
        QVERIFY2(w.txtNews->text().startsWith(LangText(325) + QLatin1Char(' ') + LangText(455))
                     && w.txtNews->text().contains(QStringLiteral("cannot take a new session")),
                 qPrintable(w.txtNews->text()));
        // The size stays at 65536, so nothing was appended.
        QCOMPARE(QFileInfo(disc).size(), 65536);
        QVERIFY(!MessageBoxSeam::shown().isEmpty());
        QVERIFY(MessageBoxSeam::shown().first().text.startsWith(QStringLiteral("Previous Session could not be imported")));
    }

    void cdModeAndAppendingNeverStayTogether()
    {
        const QString disc = TestSupport::freshFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        frmMain_BackUp w;
        prepare(w, QStringLiteral("stdio:") + disc, false);
        MessageBoxSeam::clearShown();
        (void)setChkValue(w.chkAppendArchive, 1);
        QCOMPARE(chkValue(w.chkAppendArchive), 0);
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QCOMPARE(MessageBoxSeam::shown().first().text, LangText(233));
        (void)setChkValue(w.chkUseCDRecorder, 0);
        (void)setChkValue(w.chkAppendArchive, 1);
        (void)setChkValue(w.chkUseCDRecorder, 1);
        QCOMPARE(chkValue(w.chkAppendArchive), 0);
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        // In CD mode the write speed is "Default", the destination folder is hidden, and drive
        // info label 6 reads "Empty Disc" for the new image.
        QCOMPARE(w.cboWriteSpeed->currentText(), QStringLiteral("Default"));
        QVERIFY(w.txtPathBackUp->isHidden());
        QCOMPARE(w.lblDriveInfo(6)->text(), QStringLiteral("Empty Disc"));
    }

    void noWriterLeavesCdModeOff()
    {
        // An empty drive list, so no writer is found.
        qputenv("QUILLARO_CD_DRIVES", "");
        frmMain_BackUp w;
        g_frmMain = &w;
        w.Form_Load();
        MessageBoxSeam::clearShown();
        (void)setChkValue(w.chkUseCDRecorder, 1);
        // The tick is refused with one box, and the folder destination stays visible.
        QCOMPARE(chkValue(w.chkUseCDRecorder), 0);
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QVERIFY(MessageBoxSeam::shown().first().text.startsWith(QStringLiteral("There are no compatible CDR drives reported.")));
        QVERIFY(!w.txtPathBackUp->isHidden());
        QVERIFY(w.cboDevices->isHidden());
    }
};

// Creates the application and runs each private slot as a test, calling init before each one.
QTEST_MAIN(tst_frmMain_BackUp_CdRun)
#include "tst_frmMain_BackUp_CdRun.moc"
