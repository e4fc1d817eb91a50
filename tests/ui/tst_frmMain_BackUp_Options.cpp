/*
 * Exercises the option handlers of the backup main window through its real widgets, driving focus
 * changes, typing and clicks offscreen and checking box texts, recorded message boxes, stored
 * settings and files on disk. Each test gets a new window from init, which loads the form, picks
 * backup mode 0 and clears the recorded and scripted messages. cleanup resets the scripted folder
 * and file answers and destroys the window, so no answer or window carries into the next test. The
 * helpers in the anonymous namespace act as a user would: leaving a box by Tab, typing over its
 * text on the tab that holds it, and bringing a tab forward. Other helpers read back the shown
 * message texts and the current profile's stored options. The data-driven tests pair each typed
 * text with the text the box must show afterwards and with the message, if any, that must appear.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTest>

#include "FormControls.h"
#include "Globals.h"
#include "MessageBox.h"
#include "Paths.h"
#include "QEV_Language.h"
#include "Quillaro_Sub.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "WidgetDialogs.h"
#include "frmMain_BackUp.h"

namespace {

// The user leaves the box for another control.
void leave(QWidget* box)
{
    // Tab is the reason a finished edit gives; leavingForAnotherWindowChecksNothing shows that a
    // focus-out for another window raises no message, so the reason chosen here matters.
    QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
    // sendEvent delivers the event at once, so the box's handler has run by the time leave returns
    // and the caller can check the text and messages straight away.
    QCoreApplication::sendEvent(box, &left);
}

QStringList shownTexts()
{
    QStringList texts;
    // Keeps only the text of each recorded request, in the order shown, so tests can compare whole
    // lists or look at the first entry.
    for (const MsgRequest& request : MessageBoxSeam::shown())
        texts << request.text;
    return texts;
}

// The value stored for the window's current profile.
QString storedOption(const frmMain_BackUp& w, const QString& key)
{
    // The scope follows whatever profile the combo shows at call time, so after setComboText the
    // same key reads another profile; an absent key yields an empty QString.
    return SettingsStore::getValue(SettingsKeys::profileScope(w.cmbProfiles->currentText()),
                                   QStringLiteral("Settings"), key, QString());
}

// Types the text over the box's own, key by key, on the tab that holds it, as a user does.
void typeInto(frmMain_BackUp& w, QLineEdit* edit, const QString& typed)
{
    // Key clicks reach the focused widget only in an active window, so activation is awaited
    // before any focus is set.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Walks from the edit up through its parents; indexOf gives -1 for any widget that is not a
    // page, so only the ancestor that is a page of SSTab1 selects a tab, even when the box sits
    // inside nested frames.
    for (QWidget* page = edit; page; page = page->parentWidget()) {
        const int tab = w.SSTab1->indexOf(page);
        if (tab >= 0)
            w.SSTab1->setCurrentIndex(tab);
    }
    edit->setFocus();
    // setFocus may take effect only after events are processed, so QTRY_VERIFY polls until the box
    // reports focus.
    QTRY_VERIFY(edit->hasFocus());
    // With everything selected the first key replaces the old text, so the box ends up holding
    // exactly the typed text.
    edit->selectAll();
    // Messages raised while switching tabs or moving focus are dropped, so the caller sees only
    // what the typing and its own later steps show.
    MessageBoxSeam::clearShown();
    QTest::keyClicks(edit, typed);
}

// Shows the window on the tab that holds the control, as a user reaches it.
void bringForward(frmMain_BackUp& w, int tab)
{
    w.show();
    w.SSTab1->setCurrentIndex(tab);
    // Waiting for exposure makes sure the buttons are on screen before mouseClick is sent to them.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

QString autostartFile()
{
    // The autostart entry is looked for under XDG_CONFIG_HOME; if the variable is unset the path
    // starts at "/autostart".
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/quillaro.desktop");
}

} // namespace

// The option handlers of the real window, driven offscreen with scripted dialog answers.
class tst_frmMain_BackUp_Options : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void maxZipSizeBox_data();
    void maxZipSizeBox();
    void refusedSizeKeepsTheStoredValue();
    void leavingForAnotherWindowChecksNothing();
    void maxFilesBox_data();
    void maxFilesBox();
    void dayAndSecondBoxes_data();
    void dayAndSecondBoxes();
    void negativeNumbersTypedAreRefused_data();
    void negativeNumbersTypedAreRefused();
    void refusedTextIsNeverSaved_data();
    void refusedTextIsNeverSaved();
    void spareSpaceBox_data();
    void spareSpaceBox();
    void spareSpaceOutOfRangeIsReported();
    void lastDestinationCannotBeCleared();
    void emailAnnouncesTheNextVersion();
    void nextVersionOptionsClearThemselves_data();
    void nextVersionOptionsClearThemselves();
    void loadingAProfileShowsNoMessages();
    void subfolderNoticeOncePerProfile();
    void startWithTheDesktopSession();
    void destinationPicker();
    void tempFolderPicker();
    void syncFolderPickers_data();
    void syncFolderPickers();
    void programPickers();
    void destinationPathKeepsWhatIsTyped();
    void setupButtonsSwitchThePages();

private:
    // Owns the window under test; init creates it and cleanup destroys it, and g_frmMain points at
    // it only in between.
    std::unique_ptr<frmMain_BackUp> m_w;
};

void tst_frmMain_BackUp_Options::initTestCase()
{
    QVERIFY(Paths::prepareFolders());
    // LangText in every test reads from this language file, so it is loaded once before any test
    // runs.
    QVERIFY(LoadLanguageFile(TestSupport::sourceCommonFolder()
                             + QStringLiteral("/language/english.lng")));
    AppName = QStringLiteral("Quillaro");
    g_User = QStringLiteral("TESTER");
}

void tst_frmMain_BackUp_Options::init()
{
    m_w = std::make_unique<frmMain_BackUp>();
    // The global is set before Form_Load and cleared in cleanup, so it never names a destroyed
    // window.
    g_frmMain = m_w.get();
    m_w->Form_Load();
    // Mode 0 is forced so every test starts in the same mode, whatever a previous test saved.
    m_w->optBuMode(0)->setChecked(true); // a test before may have left another mode stored
    // Cleared after Form_Load and the mode change, so messages from setting up never count against
    // a test.
    MessageBoxSeam::clearShown();
    MessageBoxSeam::clearScript();
}

void tst_frmMain_BackUp_Options::cleanup()
{
    // The scripted answers are replaced with empty ones because several tests install lambdas that
    // capture their own locals by reference, which must not be called once the test has returned.
    WidgetDialogs::setFolderAnswer({});
    WidgetDialogs::setOpenFileAnswer({});
    // close runs the window's close handling before the object is destroyed;
    // refusedTextIsNeverSaved depends on that path.
    m_w->close();
    m_w.reset();
    g_frmMain = nullptr;
}

void tst_frmMain_BackUp_Options::maxZipSizeBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("message");
    // 0.7 and 1000 bound the accepted range; 0.69 and 1000.5 fall just outside and set the box
    // back to 100 with message 229. Text that is not a number stays as typed with message 228, and
    // "2,5" shows that a comma is not read as a decimal point.
    QTest::newRow("lowest accepted") << "0.7"
                                     << "0.7" << 0;
    QTest::newRow("highest accepted") << "1000"
                                      << "1000" << 0;
    QTest::newRow("below the range") << "0.69"
                                     << "100" << 229;
    QTest::newRow("above the range") << "1000.5"
                                     << "100" << 229;
    QTest::newRow("letters stay") << "abc"
                                  << "abc" << 228;
    QTest::newRow("decimal comma is no number") << "2,5"
                                                << "2,5" << 228;
}

void tst_frmMain_BackUp_Options::maxZipSizeBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, message);
    m_w->txtMaxZIPsize->setText(typed);
    // The check runs when the box is left, not when its text is set, so the text is compared only
    // after leave.
    leave(m_w->txtMaxZIPsize);
    QCOMPARE(m_w->txtMaxZIPsize->text(), shown);
    const QStringList texts = shownTexts();
    // Exactly one message when a message number is expected, none for accepted values.
    QCOMPARE(texts.size(), message ? 1 : 0);
    if (message) {
        // The message names the box and what was typed, where the user is looking.
        QVERIFY(texts.first().startsWith(LangText(message)));
        // On failure the whole message text is printed so the mismatch can be seen.
        QVERIFY2(texts.first().contains(QStringLiteral("Maximum ZIP archive size in MByte:"))
                     && texts.first().contains(typed),
                 qPrintable(texts.first()));
        QCOMPARE(MessageBoxSeam::shown().first().title, LangText(16));
    }
}

// "25O" ends in a capital letter O, not a zero, so it is no number: the box keeps the text, yet
// Save_Settings leaves "250" stored, and the later "300" is saved normally, so a refused entry
// does not block later saves.
void tst_frmMain_BackUp_Options::refusedSizeKeepsTheStoredValue()
{
    m_w->txtMaxZIPsize->setText(QStringLiteral("250"));
    leave(m_w->txtMaxZIPsize);
    Save_Settings();
    QCOMPARE(storedOption(*m_w, QStringLiteral("txtMaxZIPsize")), QStringLiteral("250"));
    m_w->txtMaxZIPsize->setText(QStringLiteral("25O"));
    leave(m_w->txtMaxZIPsize);
    Save_Settings();
    QCOMPARE(m_w->txtMaxZIPsize->text(), QStringLiteral("25O"));
    QCOMPARE(storedOption(*m_w, QStringLiteral("txtMaxZIPsize")), QStringLiteral("250"));
    m_w->txtMaxZIPsize->setText(QStringLiteral("300"));
    leave(m_w->txtMaxZIPsize);
    Save_Settings();
    QCOMPARE(storedOption(*m_w, QStringLiteral("txtMaxZIPsize")), QStringLiteral("300"));
}

// Switching to another program is no finished edit: no message pops up over it.
void tst_frmMain_BackUp_Options::leavingForAnotherWindowChecksNothing()
{
    m_w->txtMaxZIPsize->setText(QStringLiteral("abc"));
    // ActiveWindowFocusReason is the reason Qt gives when focus leaves because another window
    // became active.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(m_w->txtMaxZIPsize, &away);
    QVERIFY(MessageBoxSeam::shown().isEmpty());
}

void tst_frmMain_BackUp_Options::maxFilesBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("refused");
    // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; "12ab" keeps its leading
    // number without any message.
    QTest::newRow("half rounds to even down") << "2.5"
                                              << "2" << false;
    QTest::newRow("half rounds to even up") << "3.5"
                                            << "4" << false;
    QTest::newRow("leading number") << "12ab"
                                    << "12" << false;
    // A refused number leaves the box at its last good value, not at some other one.
    QTest::newRow("letters") << "abc"
                             << "250" << true;
    QTest::newRow("zero") << "0"
                          << "250" << true;
    QTest::newRow("negative") << "-5"
                              << "250" << true;
    // 1e20 does not fit in 32 bits and is refused like letters, zero or a negative number.
    QTest::newRow("beyond 32 bits") << "1e20"
                                    << "250" << true;
}

void tst_frmMain_BackUp_Options::maxFilesBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, refused);
    // 250 is accepted first so every refused row has a known last good value to fall back to.
    m_w->txtMaxFiles->setText(QStringLiteral("250"));
    leave(m_w->txtMaxFiles);
    m_w->txtMaxFiles->setText(typed);
    leave(m_w->txtMaxFiles);
    QCOMPARE(m_w->txtMaxFiles->text(), shown);
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), refused ? 1 : 0);
    if (refused)
        QVERIFY(texts.first().startsWith(LangText(242)) && texts.first().contains(typed));
}

void tst_frmMain_BackUp_Options::dayAndSecondBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    for (const char* box : {"txtExclYoungDay", "txtWaitSecondsBefore", "txtWaitSecondsAfter"}) {
        const QString name = QString::fromLatin1(box);
        // Set from code with no focus change, "-7.9" shows 7, "" shows 0 and "30s" shows 30,
        // unlike the refusal in the typed test below.
        QTest::addRow("%s negative fraction", box) << name << "-7.9"
                                                   << "7";
        QTest::addRow("%s empty", box) << name << ""
                                       << "0";
        QTest::addRow("%s leading number", box) << name << "30s"
                                                << "30";
    }
}

void tst_frmMain_BackUp_Options::dayAndSecondBoxes()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    auto* edit = m_w->findChild<QLineEdit*>(box);
    // Starting from 5 makes every typed value, the empty one too, a real change of text; no leave
    // follows, so the correction happens as the text changes.
    edit->setText(QStringLiteral("5"));
    edit->setText(typed);
    QCOMPARE(edit->text(), shown);
}

// Typed key by key as a user does: a negative number, or one beyond what the run reads, is
// refused with a box naming the box, which keeps its last value; a fraction is put right once
// the edit is finished.
void tst_frmMain_BackUp_Options::negativeNumbersTypedAreRefused_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("nameText");
    // Each box is paired with the LangText number of its name, which the refusal message must
    // contain.
    const std::pair<const char*, int> boxes[] = {{"txtExclYoungDay", 345}, {"txtWaitSecondsBefore", 347},
                                                 {"txtWaitSecondsAfter", 348}, {"txtSpareSpace", 346},
                                                 {"txtDeleteArchive", 344}};
    for (const auto& [box, nameText] : boxes) {
        // Every refused row expects 5, the value set just before typing.
        QTest::addRow("%s -7.9", box) << QString::fromLatin1(box) << "-7.9" << "5" << nameText;
        QTest::addRow("%s -500", box) << QString::fromLatin1(box) << "-500" << "5" << nameText;
        QTest::addRow("%s abc", box) << QString::fromLatin1(box) << "abc" << "5" << nameText;
        QTest::addRow("%s blank", box) << QString::fromLatin1(box) << " " << "5" << nameText;
        QTest::addRow("%s beyond 32 bits", box) << QString::fromLatin1(box) << "99999999999" << "5" << nameText;
        QTest::addRow("%s exponent", box) << QString::fromLatin1(box) << "1e99" << "5" << nameText;
    }
    // Accepted fractions raise no message: the day boxes drop the fraction (7.9 gives 7) while the
    // spare space rounds (12.7 gives 13).
    QTest::addRow("delete days 7.9") << "txtDeleteArchive" << "7.9" << "7" << 0;
    QTest::addRow("days 7.9") << "txtExclYoungDay" << "7.9" << "7" << 0;
    QTest::addRow("spare space 12.7") << "txtSpareSpace" << "12.7" << "13" << 0;
}

void tst_frmMain_BackUp_Options::negativeNumbersTypedAreRefused()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, nameText);
    auto* edit = m_w->findChild<QLineEdit*>(box);
    edit->setText(QStringLiteral("5"));
    typeInto(*m_w, edit, typed);
    // Return finishes the edit, so the check runs while focus stays in the box.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(edit->text(), shown);
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), nameText ? 1 : 0);
    if (nameText)
        QVERIFY(texts.first().startsWith(LangText(366)) && texts.first().contains(LangText(nameText)));
}

// The window closed while a refused text stands in the box: the profile keeps the last good
// value, and no message comes up over the closing window.
void tst_frmMain_BackUp_Options::refusedTextIsNeverSaved_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    const char* const boxes[] = {"txtMaxZIPsize",   "txtMaxFiles",          "txtDeleteArchive",
                                 "txtSpareSpace",   "txtExclYoungDay",      "txtWaitSecondsBefore",
                                 "txtWaitSecondsAfter"};
    for (const char* box : boxes) {
        QTest::addRow("%s letters", box) << QString::fromLatin1(box) << "abc";
        QTest::addRow("%s negative", box) << QString::fromLatin1(box) << "-7.9";
    }
    QTest::addRow("size above the range") << "txtMaxZIPsize" << "5000";
    for (const char* box : {"txtDeleteArchive", "txtExclYoungDay", "txtWaitSecondsBefore", "txtWaitSecondsAfter"})
        QTest::addRow("%s beyond 32 bits", box) << QString::fromLatin1(box) << "1e99";
    QTest::addRow("no files") << "txtMaxFiles" << "0";
}

void tst_frmMain_BackUp_Options::refusedTextIsNeverSaved()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    auto* edit = m_w->findChild<QLineEdit*>(box);
    // The spare space is the user's, every other box the profile's.
    const auto stored = [&] {
        return box == QStringLiteral("txtSpareSpace")
            ? SettingsStore::getValue(SettingsKeys::userScope(), QStringLiteral("Settings"), box, QString())
            : storedOption(*m_w, box);
    };
    // 5 is accepted and saved first, giving the baseline that must survive the close.
    edit->setText(QStringLiteral("5"));
    leave(edit);
    Save_Settings();
    QCOMPARE(stored(), QStringLiteral("5"));
    // typeInto needs a shown window to activate it.
    m_w->show();
    typeInto(*m_w, edit, typed);
    // Nothing is refused while focus stays in the box, so the typed text still stands when the
    // window closes.
    QCOMPARE(edit->text(), typed);
    // close must return true: the refused text may not keep the window open.
    QVERIFY(m_w->close());
    QCOMPARE(stored(), QStringLiteral("5"));
    QVERIFY(shownTexts().isEmpty());
}

void tst_frmMain_BackUp_Options::spareSpaceBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // On a text change the spare space rounds 12.7 to 13, and empty text, letters and "1,5" all
    // show 0.
    QTest::newRow("rounded") << "12.7"
                             << "13";
    QTest::newRow("empty") << ""
                           << "0";
    QTest::newRow("letters") << "abc"
                             << "0";
    QTest::newRow("decimal comma") << "1,5"
                                   << "0";
}

void tst_frmMain_BackUp_Options::spareSpaceBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // Starting from 7 makes each row, the empty one too, a real change of text.
    m_w->txtSpareSpace->setText(QStringLiteral("7"));
    m_w->txtSpareSpace->setText(typed);
    QCOMPARE(m_w->txtSpareSpace->text(), shown);
}

void tst_frmMain_BackUp_Options::spareSpaceOutOfRangeIsReported()
{
    // The log is removed first so the check sees only the entry this step writes.
    const QString log = Paths::commonFolder() + QStringLiteral("/error.log");
    QFile::remove(log);
    // 3000000000 exceeds the signed 32-bit range; the box keeps the text and the handler writes an
    // error.log entry naming itself and the form.
    m_w->txtSpareSpace->setText(QStringLiteral("3000000000"));
    QCOMPARE(m_w->txtSpareSpace->text(), QStringLiteral("3000000000"));
    QVERIFY(TestSupport::readFile(log).contains("txtSpareSpace_Change of Formular frmMain_BackUp"));
}

void tst_frmMain_BackUp_Options::lastDestinationCannotBeCleared()
{
    (void)setChkValue(m_w->chkFTP, 1);
    (void)setChkValue(m_w->chkMedia, 0); // FTP still takes the archive
    // With FTP ticked, media can be unticked without a message because a destination is left.
    QVERIFY(MessageBoxSeam::shown().isEmpty());
    (void)setChkValue(m_w->chkFTP, 0);
    // Unticking FTP would leave no destination, so one information message appears and media is
    // ticked again.
    QCOMPARE(shownTexts(), QStringList {LangText(287)});
    QCOMPARE(MessageBoxSeam::shown().first().icon, MsgIcon::Information);
    QCOMPARE(chkValue(m_w->chkMedia), 1);
}

void tst_frmMain_BackUp_Options::emailAnnouncesTheNextVersion()
{
    (void)setChkValue(m_w->chkFTP, 0);
    {
        // The blocker silences chkMedia only inside the braces, so its handler cannot tick it
        // again or raise a message here.
        const QSignalBlocker quiet(m_w->chkMedia);
        (void)setChkValue(m_w->chkMedia, 0);
    }
    (void)setChkValue(m_w->chkSendEmail, 1);
    // The e-mail option unticks itself; the two messages then come in order, text 21 first and
    // text 287 second, and media ends up ticked.
    QCOMPARE(chkValue(m_w->chkSendEmail), 0);
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), 2);
    QVERIFY(texts.at(0).startsWith(LangText(21)));
    QCOMPARE(texts.at(1), LangText(287));
    QCOMPARE(chkValue(m_w->chkMedia), 1);
}

void tst_frmMain_BackUp_Options::nextVersionOptionsClearThemselves_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("Outlook") << "chkInclOutlook";
    QTest::newRow("Outlook Express") << "chkInclOutlookE";
}

void tst_frmMain_BackUp_Options::nextVersionOptionsClearThemselves()
{
    QFETCH(QString, box);
    auto* check = m_w->findChild<QCheckBox*>(box);
    check->setChecked(true);
    // The box unticks itself inside setChecked, before the call returns, showing one message that
    // starts with text 21.
    QVERIFY(!check->isChecked());
    QCOMPARE(MessageBoxSeam::shown().size(), 1);
    QVERIFY(shownTexts().first().startsWith(LangText(21)));
}

// A load sets the destinations one by one; a passing state with none ticked is no reason for
// a message, and a stored e-mail option stays as stored.
void tst_frmMain_BackUp_Options::loadingAProfileShowsNoMessages()
{
    const QString scope = SettingsKeys::profileScope(QStringLiteral("Remote"));
    // Profile "Remote" stores both destinations off, e-mail on and new subfolders on.
    for (auto [key, value] : {std::pair {"chkMedia", "0"},
                              {"chkFTP", "0"},
                              {"chkSendEmail", "1"},
                              {"chkAddNewSub", "1"}})
        SettingsStore::saveValue(scope, QStringLiteral("Settings"), QString::fromLatin1(key),
                                 QString::fromLatin1(value));
    (void)setChkValue(m_w->chkMedia, 1);
    (void)setChkValue(m_w->chkFTP, 1);
    // Drops the messages from ticking both destinations, so only those raised by the load count.
    MessageBoxSeam::clearShown();
    setComboText(m_w->cmbProfiles, QStringLiteral("Remote"));
    Load_Settings();
    // On failure the shown texts are printed joined by "|".
    QVERIFY2(MessageBoxSeam::shown().isEmpty(), qPrintable(shownTexts().join(QLatin1Char('|'))));
    QCOMPARE(chkValue(m_w->chkSendEmail), 1);
    // The load may leave both destinations unticked without any handler ticking media again.
    QCOMPARE(chkValue(m_w->chkMedia), 0);
}

void tst_frmMain_BackUp_Options::subfolderNoticeOncePerProfile()
{
    // Two tick and untick rounds: only the first tick in a profile shows the notice, which records
    // "-1" under chkAddNewSubWarning for that profile.
    const auto tickTwice = [this] {
        for (int i = 0; i < 2; ++i) {
            m_w->chkAddNewSub->setChecked(true);
            m_w->chkAddNewSub->setChecked(false);
        }
    };
    tickTwice();
    QCOMPARE(MessageBoxSeam::shown().size(), 1);
    QVERIFY(shownTexts().first().startsWith(LangText(221) + QLatin1Char('\n') + LangText(222)));
    QCOMPARE(MessageBoxSeam::shown().first().title, LangText(227));
    QCOMPARE(storedOption(*m_w, QStringLiteral("chkAddNewSubWarning")), QStringLiteral("-1"));
    // Profile "Other" has no such record, so after loading it the same rounds show the notice once
    // more, two in all.
    setComboText(m_w->cmbProfiles, QStringLiteral("Other"));
    Load_Settings();
    tickTwice();
    QCOMPARE(MessageBoxSeam::shown().size(), 2);
}

void tst_frmMain_BackUp_Options::startWithTheDesktopSession()
{
    // Removed first so the existence check proves that ticking the box wrote the entry.
    QFile::remove(autostartFile());
    m_w->chkStartWithWindow->setChecked(true);
    QVERIFY(QFile::exists(autostartFile()));
    // The entry must name the running executable's path.
    QVERIFY(TestSupport::readFile(autostartFile())
                .contains(QCoreApplication::applicationFilePath().toUtf8()));
    m_w->chkStartWithWindow->setChecked(false);
    QVERIFY(!QFile::exists(autostartFile()));
}

void tst_frmMain_BackUp_Options::destinationPicker()
{
    const QString chosen = TestSupport::freshFolder(QStringLiteral("dest"));
    QStringList prompts;
    // Records each prompt the folder dialog is opened with and answers with the fresh folder.
    WidgetDialogs::setFolderAnswer([&](const QString& prompt, const QString&) {
        prompts << prompt;
        return chosen;
    });
    bringForward(*m_w, 3);
    m_w->txtZipArchive->setText(QStringLiteral("old.zip"));
    QTest::mouseClick(m_w->cmdSelectPath, Qt::LeftButton);
    QCOMPARE(m_w->txtPathBackUp->text(), chosen);
    // Choosing a folder also empties the archive name.
    QVERIFY(m_w->txtZipArchive->text().isEmpty());
    QCOMPARE(prompts, QStringList {LangText(201)});
    // An empty answer acts as a cancel.
    WidgetDialogs::setFolderAnswer([](const QString&, const QString&) { return QString(); });
    bringForward(*m_w, 3);
    m_w->txtZipArchive->setText(QStringLiteral("old.zip"));
    QTest::mouseClick(m_w->cmdSelectPath, Qt::LeftButton);
    QCOMPARE(m_w->txtPathBackUp->text(), chosen); // a cancel changes nothing
    QVERIFY(m_w->txtZipArchive->text().isEmpty()); // but the archive name goes all the same
}

void tst_frmMain_BackUp_Options::tempFolderPicker()
{
    // The chosen parent gets "/temp" appended and that folder is created.
    const QString parent = TestSupport::freshFolder(QStringLiteral("work"));
    WidgetDialogs::setFolderAnswer([&](const QString&, const QString&) { return parent; });
    bringForward(*m_w, 2);
    QTest::mouseClick(m_w->cmdSelectPathTemp, Qt::LeftButton);
    QCOMPARE(m_w->txtPathTemp->text(), parent + QStringLiteral("/temp"));
    QVERIFY(QDir(parent + QStringLiteral("/temp")).exists());
    WidgetDialogs::setFolderAnswer(
        [](const QString&, const QString&) { return QStringLiteral("/"); });
    QTest::mouseClick(m_w->cmdSelectPathTemp, Qt::LeftButton);
    // For the root the result is "/temp", with no doubled slash.
    QCOMPARE(m_w->txtPathTemp->text(), QStringLiteral("/temp"));
    WidgetDialogs::setFolderAnswer([](const QString&, const QString&) { return QString(); });
    // An empty answer keeps the previous text; none of the three clicks shows a message.
    QTest::mouseClick(m_w->cmdSelectPathTemp, Qt::LeftButton);
    QCOMPARE(m_w->txtPathTemp->text(), QStringLiteral("/temp"));
    QVERIFY(MessageBoxSeam::shown().isEmpty());
}

void tst_frmMain_BackUp_Options::syncFolderPickers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("box");
    QTest::newRow("source") << "cmdSelectSyncSourceDirectory"
                            << "txtSourceSync";
    QTest::newRow("destination") << "cmdSelectSyncDestinyDirectory"
                                 << "txtDestinySync";
}

// The chosen folder gets its trailing "/" and its whole chain is created.
void tst_frmMain_BackUp_Options::syncFolderPickers()
{
    QFETCH(QString, button);
    QFETCH(QString, box);
    // Backup mode 2 is picked before the click, the mode these pickers are exercised under.
    m_w->optBuMode(2)->setChecked(true);
    bringForward(*m_w, 1);
    const QString chosen
        = TestSupport::freshFolder(QStringLiteral("sync")) + QStringLiteral("/a/b");
    WidgetDialogs::setFolderAnswer([&](const QString&, const QString&) { return chosen; });
    QTest::mouseClick(m_w->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(m_w->findChild<QLineEdit*>(box)->text(), chosen + QLatin1Char('/'));
    QVERIFY(QDir(chosen).exists());
    // A cancel keeps the text, slash included.
    WidgetDialogs::setFolderAnswer([](const QString&, const QString&) { return QString(); });
    QTest::mouseClick(m_w->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(m_w->findChild<QLineEdit*>(box)->text(), chosen + QLatin1Char('/'));
}

void tst_frmMain_BackUp_Options::programPickers()
{
    QStringList titles;
    WidgetDialogs::setOpenFileAnswer([&](const QString& title, const QString&) {
        titles << title;
        // Only this first answer records titles, so one entry is expected at the end.
        return QStringLiteral("/usr/bin/true");
    });
    bringForward(*m_w, 2);
    QTest::mouseClick(m_w->cmdSelectPathBefore, Qt::LeftButton);
    QCOMPARE(m_w->txtPathBefore->text(), QStringLiteral("/usr/bin/true"));
    m_w->txtPathAfter->setText(QStringLiteral("/bin/after"));
    // An empty answer leaves the after box as set and the before box untouched.
    WidgetDialogs::setOpenFileAnswer([&](const QString&, const QString&) { return QString(); });
    QTest::mouseClick(m_w->cmdSelectPathAfter, Qt::LeftButton);
    QCOMPARE(m_w->txtPathAfter->text(), QStringLiteral("/bin/after"));
    QCOMPARE(m_w->txtPathBefore->text(), QStringLiteral("/usr/bin/true"));
    QCOMPARE(titles, QStringList {LangText(307)});
}

// Each "/" typed stays; a trailing one goes when the box is left, the root stays whole.
void tst_frmMain_BackUp_Options::destinationPathKeepsWhatIsTyped()
{
    bringForward(*m_w, 3);
    m_w->txtPathBackUp->clear();
    // Each key passes through the text-change handler, and the trailing slash survives typing.
    QTest::keyClicks(m_w->txtPathBackUp, QStringLiteral("/home/me/backups/"));
    QCOMPARE(m_w->txtPathBackUp->text(), QStringLiteral("/home/me/backups/"));
    leave(m_w->txtPathBackUp);
    QCOMPARE(m_w->txtPathBackUp->text(), QStringLiteral("/home/me/backups"));
    // The root "/" is not cut to empty on leave.
    m_w->txtPathBackUp->setText(QStringLiteral("/"));
    leave(m_w->txtPathBackUp);
    QCOMPARE(m_w->txtPathBackUp->text(), QStringLiteral("/"));
}

void tst_frmMain_BackUp_Options::setupButtonsSwitchThePages()
{
    bringForward(*m_w, 3);
    (void)setChkValue(m_w->chkFTP, 1);
    (void)setChkValue(m_w->chkMedia, 0);
    // The FTP setup button hides Frame3 and shows Frame10, and the media button switches them
    // back.
    QTest::mouseClick(m_w->cmdSetupFTP, Qt::LeftButton);
    QVERIFY(m_w->Frame3->isHidden());
    QVERIFY(!m_w->Frame10->isHidden());
    QTest::mouseClick(m_w->cmdSetupMedia, Qt::LeftButton);
    QVERIFY(!m_w->Frame3->isHidden());
    QVERIFY(m_w->Frame10->isHidden());
    // The media setup button also ticks media again.
    QCOMPARE(chkValue(m_w->chkMedia), 1);
    QVERIFY(!m_w->Frame11->isHidden()); // the shutdown utility's frame is left alone
}

// QTEST_MAIN creates the application and runs every private slot; the moc include supplies the
// meta-object code for the Q_OBJECT class declared in this file.
QTEST_MAIN(tst_frmMain_BackUp_Options)
#include "tst_frmMain_BackUp_Options.moc"
