/*
 * Drives the new-profile wizard by mouse clicks and key presses over a freshly loaded main window,
 * and checks what each path leaves behind: the page and buttons shown, the profiles listed in the
 * main window, the message boxes raised and the files below the program's base folder. Before each
 * test, init clears the profiles and the message-box record and script, then builds a new main
 * window and points g_frmMain at it; cleanup deletes it again. Small helpers reduce the wizard to
 * strings such as "2BF" and snapshot the stored files, so a cancelled or refused finish can be
 * shown to have written nothing. Message boxes go through a seam that records each request and can
 * answer from a script.
 */
#include <QtTest>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include "Globals.h"
#include "ListRows.h"
#include "MessageBox.h"
#include "Paths.h"
#include "ProfileFile.h"
#include "ProfileFixture.h"
#include "QEV_ErrorLog.h"
#include "QEV_Language.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "ProfileName.h"
#include "TestSupport.h"
#include "frmMain_BackUp.h"
#include "frmWizard.h"

using TestSupport::listRows;

namespace {

QString stored(const QString& scope, const char* key)
{
    return SettingsStore::getValue(scope, QStringLiteral("Settings"), QString::fromLatin1(key),
                                   QStringLiteral("<none>"));
}

// Everything the program keeps below its base folder, written out.
TestSupport::Tree storedFiles()
{
    // The flush comes first so that the snapshot includes writes still held in memory. A failed
    // flush only warns, and the tree is read anyway.
    QString error;
    if (!SettingsStore::flush(&error))
        qWarning("%s", qPrintable(error));
    // Two snapshots that compare equal mean nothing below the base folder was added, removed or
    // changed between them.
    return TestSupport::readTree(Paths::baseFolder());
}

// isHidden is used rather than isVisible, so the answer holds even before the wizard is shown. The
// result is -1 when no page is shown. It is -2 as soon as a second shown page turns up: with pages
// 0 and 2 both shown it returns -2, which never matches an expected page.
int shownPage(const frmWizard& wizard)
{
    int shown = -1;
    for (int i : wizard.Frame1.indexes()) {
        if (!wizard.Frame1(i)->isHidden()) {
            if (shown != -1)
                return -2; // more than one page
            shown = i;
        }
    }
    return shown;
}

// The state of the pages and buttons: the page shown, then B, N and F for the buttons enabled.
QString state(const frmWizard& wizard)
{
    // The letters always come in the order B, N, F after the page index, so the tests compare
    // exact strings: the name page with Back and Next enabled reads "1BN".
    QString s = QString::number(shownPage(wizard));
    if (wizard.cmdBack->isEnabled())
        s += QLatin1Char('B');
    if (wizard.cmdNext->isEnabled())
        s += QLatin1Char('N');
    if (wizard.cmdFinish->isEnabled())
        s += QLatin1Char('F');
    return s;
}

} // namespace

// The new-profile wizard walked as the user walks it, over the real main window.
class tst_frmWizard : public QObject
{
    Q_OBJECT

private:
    // Owned by the test. openMainWindow and cleanup delete it, and cleanup also clears g_frmMain
    // so no dangling pointer outlives a test.
    frmMain_BackUp* m_w = nullptr;
    QString m_source;

    // Any earlier window is deleted first, so only one main window exists at a time. g_frmMain is
    // pointed at the new window before Form_Load runs.
    void openMainWindow()
    {
        delete m_w;
        m_w = new frmMain_BackUp;
        g_frmMain = m_w;
        m_w->Form_Load();
    }
    // A real mouse click reaches only an enabled button, so clicking a disabled one does nothing;
    // backStopsAtTheNamePage relies on this.
    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The wizard on its last page with the name typed on the page before.
    void walkToConfirmation(frmWizard& wizard, const QString& name)
    {
        // The first Next leaves the intro page. The name box must then carry an accessible name
        // that starts with its prompt.
        click(wizard.cmdNext);
        // A reader names the box by the prompt above it.
        QVERIFY(QAccessible::queryAccessibleInterface(wizard.txtProfile)
                    ->text(QAccessible::Name)
                    .startsWith(QStringLiteral("Type into the combo box")));
        // keyClicks types after whatever the box already holds, so the name arrives exactly as
        // given, spaces included.
        QTest::keyClicks(wizard.txtProfile, name);
        click(wizard.cmdNext);
        // On the last page Finish is enabled and Next is not.
        QCOMPARE(state(wizard), QStringLiteral("2BF"));
    }

    // Finish with the name typed, which the one box shown then refuses.
    void finishWithABox(frmWizard& wizard, const QString& name, MsgRequest* box)
    {
        // Exactly one message box must come from the Finish click. The caller must have emptied
        // the record of shown boxes beforehand, as init does, and as the taken-name test does
        // again after its own saves.
        wizard.show();
        walkToConfirmation(wizard, name);
        click(wizard.cmdFinish);
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        *box = MessageBoxSeam::shown().first();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestSupport::prepareProgram());
        // Made once for all tests, with one file in it. theCurrentProfilesEditsAreKept adds it as
        // a source.
        m_source = TestSupport::freshFolder(QStringLiteral("photos"));
        TestSupport::writeFile(m_source + QStringLiteral("/a.jpg"), "a");
    }

    void init()
    {
        TestSupport::clearProfiles();
        MessageBoxSeam::clearShown();
        MessageBoxSeam::clearScript();
        // The window is opened last, after profiles and the message-box record are cleared, so it
        // loads against that cleared state.
        openMainWindow();
    }

    void cleanup()
    {
        delete m_w;
        m_w = nullptr;
        g_frmMain = nullptr;
    }

    // A padded name is shown as typed on the confirmation page, but the profile is saved, listed,
    // selected and shown trimmed. The new profile starts with an empty list and the default
    // exclusions, and no error log appears.
    void walksToASavedProfileChosenInTheMainWindow()
    {
        frmWizard wizard(*m_w);
        wizard.show();
        QCOMPARE(state(wizard), QStringLiteral("0N"));
        // On the intro page the animation has all its frames and its timer runs. Leaving the page
        // stops the timer, as checked at 271.
        QCOMPARE(wizard.GifSrc.size(), int(iGifFrames));
        QTRY_VERIFY(!wizard.GifView->pixmap().isNull());
        QVERIFY(wizard.Timer1->isActive());
        click(wizard.cmdNext);
        QCOMPARE(state(wizard), QStringLiteral("1BN"));
        QVERIFY(!wizard.Timer1->isActive());
        QTest::keyClicks(wizard.txtProfile, QStringLiteral("  My Photos "));
        click(wizard.cmdNext);
        QCOMPARE(state(wizard), QStringLiteral("2BF"));
        // The confirmation label keeps the leading and trailing spaces; trimming happens only at
        // Finish (280).
        QCOMPARE(wizard.lblProfileName->text(), QStringLiteral("  My Photos "));
        click(wizard.cmdFinish);
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QVERIFY(MessageBoxSeam::shown().isEmpty());
        const QString name = QStringLiteral("My Photos");
        QCOMPARE(wizard.txtProfile->text(), name);
        QCOMPARE(m_w->cmbProfiles->currentText(), name);
        QCOMPARE(m_w->cmbProfiles->currentIndex(), m_w->cmbProfiles->findText(name));
        QCOMPARE(m_w->txtProfile->text(), name);
        QCOMPARE(m_w->List1->count(), 0);
        QVERIFY(QFile::exists(ProfileFile::path(name)));
        const QString scope = SettingsKeys::profileScope(name);
        QCOMPARE(stored(scope, "txtExclusions"),
                 SettingsKeys::find(QStringLiteral("txtExclusions")).defaultValue);
        QVERIFY(!QFile::exists(ErrorLogPath()));
    }

    // The edits of the profile in the window are stored with it before the new one replaces
    // them, as choosing another profile stores them.
    void theCurrentProfilesEditsAreKept()
    {
        const QString before = m_w->cmbProfiles->currentText();
        QVERIFY(!before.isEmpty());
        m_w->SSTab1->setCurrentIndex(1); // the sources, where the user clicks
        QVERIFY(TestSupport::chooseFolder(*m_w, m_source));
        QTest::mouseClick(m_w->cmdDirPlus, Qt::LeftButton);
        // The rows as the list shows them. The profile file stores the same text without the first
        // two characters, which is why 311 compares against mid(2).
        const QStringList rows = listRows(m_w->List1);
        QCOMPARE(rows.size(), 1);
        m_w->txtExclusions->setText(QStringLiteral("*.tmp"));
        frmWizard wizard(*m_w);
        wizard.show();
        walkToConfirmation(wizard, QStringLiteral("Work"));
        click(wizard.cmdFinish);
        QCOMPARE(m_w->cmbProfiles->currentText(), QStringLiteral("Work"));
        QCOMPARE(stored(SettingsKeys::profileScope(before), "txtExclusions"), QStringLiteral("*.tmp"));
        QCOMPARE(ProfileFile::read(ProfileFile::path(before)).rows.size(), 1);
        QCOMPARE(ProfileFile::read(ProfileFile::path(before)).rows.first().text, rows.first().mid(2));
        // Choosing the old profile again reloads it from what was stored. That proves the list and
        // the exclusions both survived the switch made by Finish.
        m_w->selectProfile(m_w->cmbProfiles->findText(before));
        QCOMPARE(listRows(m_w->List1), rows);
        QCOMPARE(m_w->txtExclusions->text(), QStringLiteral("*.tmp"));
    }

    void cancelAtAnyPageWritesNothing_data()
    {
        // The page on which Cancel is clicked: 0 intro, 1 name, 2 confirmation.
        QTest::addColumn<int>("page");
        QTest::newRow("intro") << 0;
        QTest::newRow("name") << 1;
        QTest::newRow("confirmation") << 2;
    }

    // Through the toolbar's New command: the main window steps aside and comes back.
    void cancelAtAnyPageWritesNothing()
    {
        QFETCH(int, page);
        const TestSupport::Tree files = storedFiles();
        const QString profile = m_w->cmbProfiles->currentText();
        const int profiles = m_w->cmbProfiles->count();
        bool mainHidden = false;
        // The New command runs the wizard modally, and the checks after the trigger expect it
        // already closed. The clicks are therefore queued on a zero-delay timer that fires inside
        // the wizard's event loop. mainHidden records whether the main window was hidden while the
        // wizard was up.
        QTimer::singleShot(0, this, [&] {
            auto* wizard = qobject_cast<frmWizard*>(QApplication::activeModalWidget());
            // A failing QVERIFY here returns from the lambda only. The failure is still recorded
            // against the test.
            QVERIFY(wizard);
            mainHidden = !m_w->isVisible();
            for (int i = 0; i < page; ++i) {
                if (i == 0)
                    click(wizard->cmdNext);
                else
                    walkToConfirmation(*wizard, QStringLiteral("Never"));
            }
            QCOMPARE(shownPage(*wizard), page);
            click(wizard->cmdCancel);
        });
        m_w->tbTools->findChild<QAction*>(QStringLiteral("New"))->trigger();
        QVERIFY(mainHidden);
        QVERIFY(m_w->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(m_w->cmbProfiles->currentText(), profile);
        QCOMPARE(m_w->cmbProfiles->count(), profiles);
        // Nothing below the base folder differs from the snapshot taken before New.
        QCOMPARE(storedFiles(), files);
    }

    void refusedNamesGoBackToTheNamePage_data()
    {
        QTest::addColumn<QString>("name");
        // Rows cover a name that is blank once trimmed, names holding each of several refused
        // characters, two names beginning with a dot, and one that is too long.
        for (const char* name : {"   ", "a/b", "a:b", "a*b", "a?b", "a<b", "a>b", "a|b", "a\\b",
                                 "a\"b", "..", ".hidden"})
            QTest::newRow(name) << QString::fromLatin1(name);
        QTest::newRow("300 characters, too long for its file") << QString(300, u'n');
    }

    void refusedNamesGoBackToTheNamePage()
    {
        QFETCH(QString, name);
        const TestSupport::Tree files = storedFiles();
        const QString profile = m_w->cmbProfiles->currentText();
        frmWizard wizard(*m_w);
        MsgRequest box;
        finishWithABox(wizard, name, &box);
        QCOMPARE(box.icon, MsgIcon::Exclamation);
        QCOMPARE(box.title, LangText(23));
        QVERIFY(box.text.startsWith(LangText(273) + QLatin1Char('\n') + LangText(274)));
        QString why;
        // The wizard trims before checking, so for "   " the reason is the one ProfileName gives
        // for an empty name. The box must end with that same reason text.
        QVERIFY(!ProfileName::isAllowed(name.trimmed(), &why));
        QVERIFY2(box.text.endsWith(why), qPrintable(box.text)); // the reason is told
        // "1N": back on the name page, with Back still disabled because Back never reaches the
        // intro page.
        QCOMPARE(state(wizard), QStringLiteral("1N"));
        QVERIFY(wizard.isVisible());
        QCOMPARE(m_w->cmbProfiles->currentText(), profile);
        QCOMPARE(storedFiles(), files);
    }

    // A stored profile's name is taken: the wizard says so before it saves anything, goes back
    // to the name page, and takes another name there.
    void aTakenNameGoesBackToTheNamePage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Standard") << QStringLiteral("Standard");
        QTest::newRow("a profile saved before") << QStringLiteral("Office");
    }
    void aTakenNameGoesBackToTheNamePage()
    {
        QFETCH(QString, name);
        // Saves "Office" as a profile, then switches to "Standard" and makes an edit that is not
        // saved. After the refusal, 408 to 410 show that this edit is still only on screen and no
        // file changed. So the taken-name check runs before the current profile's edits are
        // stored.
        m_w->txtProfile->setText(QStringLiteral("Office"));
        m_w->cmdSaveProfile();
        m_w->selectProfile(m_w->cmbProfiles->findText(QStringLiteral("Standard")));
        m_w->txtFTPdir->setText(QStringLiteral("edited on screen"));
        const TestSupport::Tree files = storedFiles();
        MessageBoxSeam::clearShown();
        frmWizard wizard(*m_w);
        MsgRequest box;
        finishWithABox(wizard, name, &box);
        QCOMPARE(box.text, LangText(456) + QStringLiteral(" \"") + name + QStringLiteral("\"\n\n")
                               + LangText(274));
        QCOMPARE(state(wizard), QStringLiteral("1N"));
        // The refused name is left selected. The keyClicks at 412 therefore replace it rather than
        // append, and "Fresh" becomes the whole name.
        QCOMPARE(wizard.txtProfile->selectedText(), name);
        QCOMPARE(storedFiles(), files);
        QCOMPARE(m_w->cmbProfiles->currentText(), QStringLiteral("Standard"));
        QCOMPARE(m_w->txtFTPdir->text(), QStringLiteral("edited on screen"));

        QTest::keyClicks(wizard.txtProfile, QStringLiteral("Fresh"));
        click(wizard.cmdNext);
        click(wizard.cmdFinish);
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QCOMPARE(m_w->cmbProfiles->currentText(), QStringLiteral("Fresh"));
    }

    // Delete takes the profile's stored options with it, kept beside its moved-aside file: a new
    // profile of that name starts from the defaults.
    void aProfileMadeAfterADeletedOneStartsFromTheDefaults()
    {
        // The backup of the options lies beside the profile file: its path with the last four
        // characters replaced by ".settings.bak". It is removed first so a leftover backup cannot
        // satisfy the checks at 442.
        const QString options = ProfileFile::path(QStringLiteral("Work")).chopped(4)
                                + QStringLiteral(".settings.bak");
        QFile::remove(options);
        m_w->txtProfile->setText(QStringLiteral("Work"));
        // The first save creates Work. The fields are then edited and saved again under the same
        // name, so the stored options are the edited ones, as 435 confirms.
        m_w->cmdSaveProfile();
        m_w->txtFTPdir->setText(QStringLiteral("work-uploads"));
        m_w->txtPathBefore->setText(QStringLiteral("/usr/bin/true"));
        m_w->chkRemeberPassword->setCheckState(Qt::Checked);
        m_w->txtEncryptPassword->setText(QStringLiteral("secret"));
        m_w->txtProfile->setText(QStringLiteral("Work"));
        m_w->cmdSaveProfile();
        const QString scope = SettingsKeys::profileScope(QStringLiteral("Work"));
        QCOMPARE(stored(scope, "txtFTPdir"), QStringLiteral("work-uploads"));

        // The Delete command asks for confirmation; the scripted Yes answers it without a user.
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        m_w->tbTools->findChild<QAction*>(QStringLiteral("Delete"))->trigger();
        QCOMPARE(m_w->cmbProfiles->findText(QStringLiteral("Work")), -1);
        for (const char* key : {"txtFTPdir", "txtPathBefore", "txtEncryptPassword"})
            QCOMPARE(stored(scope, key), QStringLiteral("<none>"));
        // Read as a plain INI file: the deleted profile's options moved into the backup rather
        // than being lost.
        QSettings kept(options, QSettings::IniFormat);
        QCOMPARE(kept.value(QStringLiteral("Settings/txtFTPdir")).toString(),
                 QStringLiteral("work-uploads"));
        QCOMPARE(kept.value(QStringLiteral("Settings/txtPathBefore")).toString(),
                 QStringLiteral("/usr/bin/true"));

        frmWizard wizard(*m_w);
        wizard.show();
        walkToConfirmation(wizard, QStringLiteral("Work"));
        click(wizard.cmdFinish);
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QCOMPARE(m_w->cmbProfiles->currentText(), QStringLiteral("Work"));
        for (const char* key : {"txtFTPdir", "txtPathBefore"})
            QCOMPARE(m_w->findChild<QLineEdit*>(QString::fromLatin1(key))->text(),
                     SettingsKeys::find(QString::fromLatin1(key)).defaultValue);
        // The new Work stores the defaults, not the deleted profile's values. The password is
        // stored as an empty value, not left absent (459).
        for (const char* key : {"txtFTPdir", "txtPathBefore", "chkRemeberPassword"})
            QCOMPARE(stored(scope, key), SettingsKeys::find(QString::fromLatin1(key)).defaultValue);
        QCOMPARE(stored(scope, "txtEncryptPassword"), QString());
    }

    // Back never reaches the intro page again, and Finish is enabled on the last page only.
    // A keyboard user walks the wizard with Return alone.
    void returnWalksToFinish()
    {
        frmWizard wizard(*m_w);
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        // Return on the intro page moves to the name page. Return in the name box moves to the
        // confirmation page, and on the confirmation page it finishes.
        QTest::keyClick(&wizard, Qt::Key_Return);
        QCOMPARE(state(wizard), QStringLiteral("1BN"));
        QTest::keyClicks(wizard.txtProfile, QStringLiteral("Keys"));
        QTest::keyClick(wizard.txtProfile, Qt::Key_Return);
        QCOMPARE(state(wizard), QStringLiteral("2BF"));
        QTest::keyClick(&wizard, Qt::Key_Return);
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QVERIFY(QFile::exists(ProfileFile::path(QStringLiteral("Keys"))));
    }

    void backStopsAtTheNamePage()
    {
        frmWizard wizard(*m_w);
        wizard.show();
        walkToConfirmation(wizard, QStringLiteral("x"));
        click(wizard.cmdBack);
        QCOMPARE(state(wizard), QStringLiteral("1N"));
        click(wizard.cmdNext);
        QCOMPARE(state(wizard), QStringLiteral("2BF"));
        // From the confirmation page Back goes to the name page, where Back is disabled. 489
        // enables it by force, so the click at 490 tests the page logic itself: it still stays on
        // page 1.
        click(wizard.cmdBack);
        wizard.cmdBack->setEnabled(true);
        click(wizard.cmdBack);
        QCOMPARE(state(wizard), QStringLiteral("1N"));
    }

    void theMailPanelWritesTheMailSettings()
    {
        const QString profile = m_w->cmbProfiles->currentText();
        frmWizard wizard(*m_w);
        // The mail panel is never shown here; its save handler is called directly.
        QVERIFY(wizard.fraEmail->isHidden());
        wizard.txtSMTPserver->setText(QStringLiteral("127.0.0.1"));
        wizard.txtSMTPport->setText(QStringLiteral("2525"));
        wizard.txtSMTPeMail->setText(QStringLiteral("me@example.org"));
        wizard.cmdSaveEmailSetup_Click();
        // Drops the cached values, so the reads below come from what was written to disk.
        SettingsStore::reset(); // read back from the file
        // Server and port go to the user's scope. The sender address goes only to the current
        // profile's scope and never to the user scope (508).
        QCOMPARE(stored(SettingsKeys::userScope(), "txtSMTPserver"), QStringLiteral("127.0.0.1"));
        QCOMPARE(stored(SettingsKeys::userScope(), "txtSMTPport"), QStringLiteral("2525"));
        QCOMPARE(stored(SettingsKeys::profileScope(profile), "txtSMTPeMail"),
                 QStringLiteral("me@example.org"));
        QCOMPARE(stored(SettingsKeys::userScope(), "txtSMTPeMail"), QStringLiteral("<none>"));
    }
};

QTEST_MAIN(tst_frmWizard)
#include "tst_frmWizard.moc"
