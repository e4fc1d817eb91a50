#include <string_view>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include "Globals.h"
#include "MessageBox.h"
#include "Paths.h"
#include "ProfileFile.h"
#include "ProfileFixture.h"
#include "QEV_ErrorLog.h"
#include "QEV_Language.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "WebFetch.h"
#include "WidgetDialogs.h"
#include "frmMain_BackUp.h"

namespace {

// Every profile file of the program folder and every stored option of the profiles named.
using Stored = QMap<QString, QString>;

Stored storedProfiles(const QStringList& names)
{
    Stored stored;
    const QDir folder(Paths::programFolder());
    for (const QString& file : folder.entryList({QStringLiteral("*.pfl")}, QDir::Files))
        stored.insert(file, QString::fromUtf8(TestSupport::readFile(folder.filePath(file))));
    for (const QString& name : names) {
        for (const SettingKey& key : SettingsKeys::profileKeys())
            stored.insert(name + QLatin1Char(' ') + key.key,
                          SettingsStore::getValue(SettingsKeys::profileScope(name),
                                                  QStringLiteral("Settings"), key.key,
                                                  QStringLiteral("(none)")));
    }
    return stored;
}

// What changed between the two, the file and options of the profile allowed to change left out.
QStringList changedBeyond(const Stored& before, const Stored& after, const QString& allowed)
{
    QSet<QString> keys(before.keyBegin(), before.keyEnd());
    keys.unite(QSet<QString>(after.keyBegin(), after.keyEnd()));
    QStringList changed;
    for (const QString& key : keys) {
        const bool mayChange = !allowed.isEmpty()
                               && (key.startsWith(allowed + QLatin1Char(' '))
                                   || key == allowed + QStringLiteral(".pfl"));
        if (!mayChange && before.value(key) != after.value(key))
            changed << key;
    }
    changed.sort();
    return changed;
}

QString storedOption(const QString& profile, const char* key)
{
    return SettingsStore::getValue(SettingsKeys::profileScope(profile), QStringLiteral("Settings"),
                                   QString::fromLatin1(key), QStringLiteral("(none)"));
}

QString startProfile()
{
    return SettingsStore::getValue(SettingsKeys::userScope(), QStringLiteral("Settings"),
                                   QStringLiteral("ProfileText"), QString());
}

// How the user moves from the sources to the " Backup" tab.
enum class TabChange { Mouse, Keys };

// What a save cannot write: the settings store or the profile's selection file.
enum class Blocked { Store, ProfileFile };

// A folder in the file's place: no one, root neither, can write the file there, and the store
// keeps what it read.
void putFolderInPlaceOf(const QString& file)
{
    QFile::remove(file);
    QVERIFY(QDir().mkpath(file + QStringLiteral("/in the way")));
}

} // namespace

Q_DECLARE_METATYPE(TabChange)
Q_DECLARE_METATYPE(Blocked)

// The profile the window shows is the one a save the user does not name goes to, whichever
// road leads there: tab changes, the profile box by mouse and keys, a typed name, Save, closing,
// Exit and a run's start, driven with real input events and checked against every profile's
// file and stored options.
class tst_frmMain_BackUp_Profiles : public QObject
{
    Q_OBJECT

private:
    frmMain_BackUp* m_w = nullptr;
    QString m_blocked; // the file a folder stands in the place of
    const QStringList m_profiles = {QStringLiteral("Standard"), QStringLiteral("Office"),
                                    QStringLiteral("Photos"), QStringLiteral("Holidays")};

    void open()
    {
        delete m_w;
        m_w = new frmMain_BackUp;
        g_frmMain = m_w;
        m_w->Form_Load();
        m_w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_w));
    }
    void closeWindow()
    {
        m_w->close();
        delete m_w;
        m_w = nullptr;
    }
    void clickToolButton(const char* key)
    {
        auto* action = m_w->tbTools->findChild<QAction*>(QString::fromLatin1(key),
                                                         Qt::FindDirectChildrenOnly);
        QVERIFY(action);
        QTest::mouseClick(m_w->tbTools->widgetForAction(action), Qt::LeftButton);
    }
    void saveAs(const QString& answer)
    {
        WidgetDialogs::setTextAnswer(
            [answer](const QString&, const QString&, const QString&) { return answer; });
        clickToolButton("SaveAs");
        WidgetDialogs::setTextAnswer({});
    }
    void clickInto(QWidget* widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton);
        QTRY_VERIFY(widget->hasFocus());
    }
    // The profile set up on screen: one folder of one file, and a destination of its own.
    QString setUp(const QString& name)
    {
        const QString src = TestSupport::freshFolder(name + QStringLiteral("-src"));
        TestSupport::writeFile(src + QStringLiteral("/") + name + QStringLiteral(".txt"), "1");
        m_w->List1->clear();
        m_w->AddSub(src, false, false);
        m_w->txtPathBackUp->setText(TestSupport::freshFolder(name + QStringLiteral("-dest")));
        m_w->txtPathTemp->setText(Paths::tempFolder());
        return src;
    }
    // Photos and Office saved, each with its own row and destination; the window shows Office.
    void storeOfficeAndPhotos()
    {
        open();
        setUp(QStringLiteral("Photos"));
        saveAs(QStringLiteral("Photos"));
        setUp(QStringLiteral("Office"));
        saveAs(QStringLiteral("Office"));
        QCOMPARE(m_w->cmbProfiles->currentText(), QStringLiteral("Office"));
    }
    void showBackupTab(TabChange how)
    {
        m_w->SSTab1->setCurrentIndex(1);
        clickInto(m_w->List1->viewport());
        QTRY_VERIFY(m_w->List1->hasFocus());
        if (how == TabChange::Mouse) {
            QTabBar* tabs = m_w->SSTab1->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        } else {
            QTest::keyClick(m_w->List1, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        }
        QTRY_COMPARE(m_w->SSTab1->currentIndex(), 0);
    }
    // Opens the profile box's list by its arrow and clicks the name in it.
    void chooseInTheList(const QString& name)
    {
        clickInTheList(name);
        QCOMPARE(m_w->cmbProfiles->currentText(), name);
    }
    void clickInTheList(const QString& name)
    {
        QComboBox* box = m_w->cmbProfiles;
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = true;
        option.subControls = QStyle::SC_All;
        const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxArrow, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, arrow.center());
        QAbstractItemView* list = box->view();
        QTRY_VERIFY(list->isVisible());
        const QModelIndex item = box->model()->index(box->findText(name), 0);
        const QPoint at = list->visualRect(item).center();
        // The pointer moves onto the name before the click, as a hand does.
        QTest::mouseMove(list->viewport(), at - QPoint(0, 2));
        QTest::mouseMove(list->viewport(), at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(!list->isVisible());
    }
    void typeIntoBox(const QString& name)
    {
        clickInto(m_w->cmbProfiles->lineEdit());
        m_w->cmbProfiles->lineEdit()->selectAll();
        QTest::keyClicks(m_w->cmbProfiles->lineEdit(), name);
        QCOMPARE(m_w->cmbProfiles->currentText(), name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestSupport::prepareProgram());
        WebFetch::setFake([](const QString&) { return WebFetch::Result{}; });
    }
    void init()
    {
        TestSupport::clearProfiles();
        MessageBoxSeam::clearScript();
        MessageBoxSeam::clearShown();
    }
    void cleanup()
    {
        delete m_w;
        m_w = nullptr;
        g_frmMain = nullptr;
        if (!m_blocked.isEmpty())
            QDir(m_blocked).removeRecursively();
        m_blocked.clear();
    }

    // A fresh home: a row and a destination set up, a tab change, Save as "Office", then
    // "Standard" chosen in the box's list shows Standard's own set-up and leaves it stored as
    // it was.
    void choosingAnotherProfileShowsItsOwn_data()
    {
        QTest::addColumn<TabChange>("how");
        QTest::newRow("tab bar clicked") << TabChange::Mouse;
        QTest::newRow("Ctrl+Shift+Tab") << TabChange::Keys;
    }
    void choosingAnotherProfileShowsItsOwn()
    {
        QFETCH(TabChange, how);
        open();
        const QString standardDest = m_w->txtPathBackUp->text();
        const Stored standard = storedProfiles({QStringLiteral("Standard")});
        const QString src = setUp(QStringLiteral("Office"));
        const QString officeDest = m_w->txtPathBackUp->text();
        showBackupTab(how);
        saveAs(QStringLiteral("Office"));
        chooseInTheList(QStringLiteral("Standard"));

        QCOMPARE(m_w->List1->count(), 0);
        QCOMPARE(m_w->txtPathBackUp->text(), standardDest);
        QCOMPARE(changedBeyond(standard, storedProfiles({QStringLiteral("Standard")}),
                               QStringLiteral("Office")),
                 QStringList());
        // Closing stores Standard as it is shown: its own, without Office's row or destination.
        closeWindow();
        const Stored after = storedProfiles({QStringLiteral("Standard")});
        QVERIFY(!after.value(QStringLiteral("Standard.pfl")).contains(src));
        QVERIFY(storedOption(QStringLiteral("Standard"), "txtPathBackUp") != officeDest);
        QVERIFY(after.value(QStringLiteral("Office.pfl")).contains(src));
        QCOMPARE(storedOption(QStringLiteral("Office"), "txtPathBackUp"), officeDest);
        QCOMPARE(startProfile(), QStringLiteral("Standard"));
    }

    // The box's focus stores the profile shown when the user goes to the box, as before
    // choosing another; a tab change that lands the focus there stores nothing.
    void boxFocusSavesWhenTheUserGoesThere_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("saves");
        QTest::newRow("tab bar clicked") << QStringLiteral("tab bar") << false;
        QTest::newRow("Ctrl+Shift+Tab") << QStringLiteral("tab keys") << false;
        QTest::newRow("a click into the box") << QStringLiteral("click") << true;
        QTest::newRow("its Alt key") << QStringLiteral("mnemonic") << true;
        QTest::newRow("Shift+Tab") << QStringLiteral("backtab") << true;
    }
    void boxFocusSavesWhenTheUserGoesThere()
    {
        QFETCH(QString, how);
        QFETCH(bool, saves);
        storeOfficeAndPhotos();
        const QString edited = TestSupport::freshFolder(QStringLiteral("office-edited"));
        m_w->txtPathBackUp->setText(edited);
        const Stored before = storedProfiles(m_profiles);
        if (how.startsWith(QStringLiteral("tab"))) {
            showBackupTab(how == QStringLiteral("tab bar") ? TabChange::Mouse : TabChange::Keys);
        } else {
            m_w->SSTab1->setCurrentIndex(0);
            clickInto(m_w->txtProfile);
            if (how == QStringLiteral("click"))
                QTest::mouseClick(m_w->cmbProfiles->lineEdit(), Qt::LeftButton);
            else if (how == QStringLiteral("mnemonic"))
                QTest::keyClick(m_w, Qt::Key_P, Qt::AltModifier);
            else
                QTest::keyClick(m_w->txtProfile, Qt::Key_Backtab, Qt::ShiftModifier);
            QTRY_VERIFY(m_w->cmbProfiles->hasFocus());
        }
        const Stored after = storedProfiles(m_profiles);
        QCOMPARE(changedBeyond(before, after, saves ? QStringLiteral("Office") : QString()),
                 QStringList());
        QCOMPARE(storedOption(QStringLiteral("Office"), "txtPathBackUp") == edited, saves);
    }

    // A name typed into the box is no profile the window saves to: closing, Exit and a run's
    // start store the profile shown (Office, edited on screen) and leave every other as it was.
    void typedNameIsNotSavedTo_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("road");
        QTest::newRow("another profile's name, closing") << QStringLiteral("Photos") << "close";
        QTest::newRow("another profile's name, Exit") << QStringLiteral("Photos") << "Exit";
        QTest::newRow("another profile's name, Start") << QStringLiteral("Photos") << "Start";
        QTest::newRow("a new name, Tab, closing") << QStringLiteral("Holidays") << "Tab";
    }
    void typedNameIsNotSavedTo()
    {
        QFETCH(QString, typed);
        QFETCH(QString, road);
        storeOfficeAndPhotos();
        m_w->SSTab1->setCurrentIndex(0);
        const QString edited = TestSupport::freshFolder(QStringLiteral("office-edited"));
        m_w->txtPathBackUp->setText(edited);
        const Stored before = storedProfiles(m_profiles);
        typeIntoBox(typed);
        if (road == QStringLiteral("Start")) {
            clickToolButton("Start");
            QCOMPARE(QDir(edited).entryList({QStringLiteral("Office_BackUp_*.zip")}).size(), 1);
            QCOMPARE(QDir(edited).entryList({typed + QStringLiteral("*")}), QStringList());
        } else if (road == QStringLiteral("Exit")) {
            clickToolButton("Exit");
        } else if (road == QStringLiteral("Tab")) {
            QTest::keyClick(m_w->cmbProfiles->lineEdit(), Qt::Key_Tab);
            QTRY_VERIFY(!m_w->cmbProfiles->hasFocus());
            // A name not chosen is no profile: the box names the one shown again.
            QCOMPARE(m_w->cmbProfiles->currentText(), QStringLiteral("Office"));
        }
        if (m_w->isVisible())
            closeWindow();
        const Stored after = storedProfiles(m_profiles);
        QCOMPARE(changedBeyond(before, after, QStringLiteral("Office")), QStringList());
        QCOMPARE(storedOption(QStringLiteral("Office"), "txtPathBackUp"), edited);
        QCOMPARE(startProfile(), QStringLiteral("Office"));
        open();
        QCOMPARE(m_w->cmbProfiles->currentText(), QStringLiteral("Office"));
        QCOMPARE(m_w->txtPathBackUp->text(), edited);
    }

    // Save under the name of another stored profile asks first: No keeps that profile as it
    // was and the window on its own; Yes puts the set-up shown in its place.
    void saveOverAnotherProfileAsks_data()
    {
        QTest::addColumn<MsgResult>("answer");
        QTest::newRow("No") << MsgResult::No;
        QTest::newRow("Yes") << MsgResult::Yes;
    }
    void saveOverAnotherProfileAsks()
    {
        QFETCH(MsgResult, answer);
        storeOfficeAndPhotos();
        const QString officeRow = m_w->List1->item(0)->text();
        const QString edited = TestSupport::freshFolder(QStringLiteral("office-edited"));
        m_w->txtPathBackUp->setText(edited);
        const Stored before = storedProfiles(m_profiles);
        MessageBoxSeam::scriptAnswer(answer);
        saveAs(QStringLiteral("Photos"));
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QVERIFY(MessageBoxSeam::shown().first().text.startsWith(LangText(456)));
        QCOMPARE(MessageBoxSeam::shown().first().buttons, MsgButtons::YesNo);
        const bool replaced = answer == MsgResult::Yes;
        QCOMPARE(m_w->cmbProfiles->currentText(),
                 replaced ? QStringLiteral("Photos") : QStringLiteral("Office"));
        closeWindow();
        const Stored after = storedProfiles(m_profiles);
        // Closing stores the profile shown.
        QCOMPARE(changedBeyond(before, after, QString::fromLatin1(replaced ? "Photos" : "Office")),
                 QStringList());
        QCOMPARE(after.value(QStringLiteral("Photos.pfl")).contains(officeRow), replaced);
        QCOMPARE(storedOption(QStringLiteral("Photos"), "txtPathBackUp") == edited, replaced);
    }

    // A save the user did not ask for that cannot be written: closing, Exit, another profile
    // from the box's list and Start each show a box naming the file before anything is dropped.
    // Stay keeps the window, the profile and its edits on screen and the road not taken; go on
    // takes it without the edits. A stop signal asks nothing.
    void aSaveThatFailsIsToldBeforeTheEditsGo_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<Blocked>("blocked");
        QTest::addColumn<MsgResult>("answer");
        for (const char* road : {"close", "Exit", "list", "Start", "signal"}) {
            for (const Blocked blocked : {Blocked::Store, Blocked::ProfileFile}) {
                const char* what = blocked == Blocked::Store ? "store" : "profile file";
                if (road == std::string_view("signal")) { // no box, no answer
                    QTest::addRow("%s, %s", road, what)
                        << QString::fromLatin1(road) << blocked << MsgResult::No;
                    continue;
                }
                QTest::addRow("%s, %s, stay", road, what)
                    << QString::fromLatin1(road) << blocked << MsgResult::No;
                QTest::addRow("%s, %s, go on", road, what)
                    << QString::fromLatin1(road) << blocked << MsgResult::Yes;
            }
        }
    }
    void aSaveThatFailsIsToldBeforeTheEditsGo()
    {
        QFETCH(QString, road);
        QFETCH(Blocked, blocked);
        QFETCH(MsgResult, answer);
        storeOfficeAndPhotos();
        m_w->SSTab1->setCurrentIndex(0);
        const QString edited = TestSupport::freshFolder(QStringLiteral("office-edited"));
        setUp(QStringLiteral("Added")); // the list holds another row now
        const QString addedRow = m_w->List1->item(0)->text();
        m_w->txtPathBackUp->setText(edited);
        const Stored before = storedProfiles(m_profiles);
        m_blocked = blocked == Blocked::Store ? SettingsStore::settingsFile()
                                              : ProfileFile::path(QStringLiteral("Office"));
        const QByteArray blockedFile = TestSupport::readFile(m_blocked);
        putFolderInPlaceOf(m_blocked);
        MessageBoxSeam::clearShown();
        MessageBoxSeam::scriptAnswer(answer);
        if (road == QStringLiteral("close"))
            m_w->close();
        else if (road == QStringLiteral("Exit"))
            clickToolButton("Exit");
        else if (road == QStringLiteral("list"))
            clickInTheList(QStringLiteral("Photos"));
        else if (road == QStringLiteral("Start"))
            clickToolButton("Start");
        else
            m_w->stopBySignal(QStringLiteral("SIGTERM"));
        if (road == QStringLiteral("signal")) {
            // The system's end waits for no answer; the error log names what was not saved.
            QCOMPARE(MessageBoxSeam::shown().size(), 0);
            QVERIFY(!m_w->isVisible());
            QVERIFY(TestSupport::readFile(ErrorLogPath()).contains(m_blocked.toUtf8()));
            MessageBoxSeam::clearScript();
            return;
        }

        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        const MsgRequest box = MessageBoxSeam::shown().first();
        QVERIFY2(box.text.startsWith(LangText(534)), qPrintable(box.text));
        QVERIFY2(box.text.contains(m_blocked), qPrintable(box.text));
        QCOMPARE(box.buttons, MsgButtons::YesNo);
        QCOMPARE(box.captions, (QStringList{LangText(536), LangText(537)}));
        const QStringList archives = QDir(edited).entryList(
            {QStringLiteral("Office_BackUp_*.zip")});
        if (answer == MsgResult::No) {
            QVERIFY(m_w->isVisible());
            QCOMPARE(m_w->cmbProfiles->currentText(), QStringLiteral("Office"));
            QCOMPARE(m_w->loadedProfile(), QStringLiteral("Office"));
            QCOMPARE(m_w->txtPathBackUp->text(), edited);
            QCOMPARE(m_w->List1->count(), 1);
            QCOMPARE(m_w->List1->item(0)->text(), addedRow);
            QCOMPARE(archives, QStringList());
        } else if (road == QStringLiteral("list")) {
            QCOMPARE(m_w->loadedProfile(), QStringLiteral("Photos"));
        } else if (road == QStringLiteral("Start")) {
            QCOMPARE(archives.size(), 1);
            QVERIFY(m_w->RtbNews1->toPlainText().contains(LangText(452)));
        } else {
            QVERIFY(!m_w->isVisible());
        }
        // Nothing reached another profile, whatever the answer.
        QDir(m_blocked).removeRecursively();
        TestSupport::writeFile(m_blocked, blockedFile);
        SettingsStore::reset();
        QCOMPARE(changedBeyond(before, storedProfiles(m_profiles), QStringLiteral("Office")),
                 QStringList());
    }
};

QTEST_MAIN(tst_frmMain_BackUp_Profiles)
#include "tst_frmMain_BackUp_Profiles.moc"
