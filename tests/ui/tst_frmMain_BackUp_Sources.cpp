/*
 * Tests how the real window picks what to back up: the folder tree, the file list and the add,
 * tick and remove buttons, checked through the rows in List1, the status line, the shown boxes and
 * the error log. initTestCase builds one shared tree once. init gives each test a new loaded
 * window on the sources page, with an empty list and the folder exclusions "TEMP, CACHE", and
 * cleanup deletes it. Most tests pick a folder with TestSupport::chooseFolder before pressing a
 * button. Boxes are recorded or answered through MessageBoxSeam and never shown.
 */
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "FilterList.h"
#include "FormControls.h"
#include "Globals.h"
#include "MessageBox.h"
#include "QEV_ErrorLog.h"
#include "Paths.h"
#include "ProfileFile.h"
#include "QEV_Language.h"
#include "ListRows.h"
#include "ProfileFixture.h"
#include "TestSupport.h"
#include "frmMain_BackUp.h"

using TestSupport::listRows;
using TestSupport::makeTree;

namespace {

// QTest clicks at the middle of the widget when no position is given, which is where a button
// reacts.
void click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

} // namespace

// Choosing what to back up on the real window: the folder tree, the file list, the add buttons.
class tst_frmMain_BackUp_Sources : public QObject
{
    Q_OBJECT

private:
    // Root of the shared tree from initTestCase. Tests that need other folders make their own, so
    // this tree stays as built.
    QString m_root;
    // Made in init and deleted in cleanup, so each test starts from a fresh Form_Load.
    frmMain_BackUp* m_w = nullptr;

    // Types the folder exclusions and leaves the box, which reads them again.
    void typeDirExclusions(const QString& text)
    {
        // Focus has to enter the box first so that the later focus-out counts as leaving it. QTRY
        // waits because focus changes go through the event loop.
        m_w->txtDirExclusions->setFocus();
        QTRY_VERIFY(m_w->txtDirExclusions->hasFocus());
        m_w->txtDirExclusions->setText(text);
        // Moving focus to List1 is what makes the box read its text again. Without the wait,
        // DirExclusionList could still hold the old entries.
        m_w->List1->setFocus();
        QTRY_VERIFY(!m_w->txtDirExclusions->hasFocus());
    }
    QStringList rooted(const QStringList& rows) const
    {
        QStringList out;
        for (const QString& row : rows)
            out << QString(row).replace(QStringLiteral("R"), m_root);
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestSupport::prepareProgram());
        // Leaf and non-leaf excluded folders, a skipped one with its subtree, a link back up,
        // a hidden folder, the program's own archives and two names told apart by case.
        m_root = TestSupport::freshFolder(QStringLiteral("tree"));
        // Entries ending in "/" are empty folders. "Temp" and "cache" meet the exclusions "TEMP,
        // CACHE" only if case is ignored, while "Mixed" and "mixed" both show up as rows.
        makeTree(m_root, {{QStringLiteral("f1.txt"), "1"},
                          {QStringLiteral("f2.txt"), "2"},
                          {QStringLiteral(".hid.txt"), "h"},
                          {QStringLiteral("docs/a/deep.txt"), "d"},
                          {QStringLiteral("Temp/t.txt"), "t"},
                          {QStringLiteral("cache/inner/c.txt"), "c"},
                          {QStringLiteral("Recycled/r/x.txt"), "x"},
                          {QStringLiteral(".hidden/"), {}},
                          {QStringLiteral("Backup_old/sub/"), {}},
                          {QStringLiteral("lost+found/kept/"), {}},
                          {QStringLiteral("Mixed/"), {}},
                          {QStringLiteral("mixed/"), {}}});
        // The link "up" points back at the root. The expected subtree rows hold docs/a but no row
        // under "up", so the walk must not follow it.
        QVERIFY(QFile::link(QStringLiteral("../.."), m_root + QStringLiteral("/docs/a/up")));
    }

    void init()
    {
        m_w = new frmMain_BackUp;
        g_frmMain = m_w;
        m_w->Form_Load();
        // Page 1 holds the source controls.
        m_w->SSTab1->setCurrentIndex(1);
        m_w->activateWindow();
        // typeDirExclusions relies on focus changes, and those only take effect in the active
        // window.
        QTRY_VERIFY(m_w->isActiveWindow());
        m_w->List1->clear();
        typeDirExclusions(QStringLiteral("TEMP, CACHE"));
        // Two entries show the comma-separated text was split and read again on leaving the box.
        QCOMPARE(DirExclusionList.count(), 2);
        // Drops any box recorded while loading, so each test counts only its own.
        MessageBoxSeam::clearShown();
    }

    void cleanup()
    {
        delete m_w;
        m_w = nullptr;
        // Boxes from one test must not leak into the next one's counts.
        MessageBoxSeam::clearShown();
    }

    void addCommandsGiveExactlyTheseRows_data()
    {
        // The button's object name, found with findChild.
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("addNewSub");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QStringList>("rows");
        const QString all = QStringLiteral("+ R/*.*");
        const QStringList below = {QStringLiteral("+ R/Mixed/*.*"), QStringLiteral("+ R/docs/*.*"),
                                   QStringLiteral("+ R/docs/a/*.*"),
                                   QStringLiteral("+ R/mixed/*.*")};
        const QString autoAdd = QStringLiteral("+ ") + kAutoAddPrefix + QStringLiteral("R");
        QTest::newRow("folder") << "cmdDirPlus" << false << false << QStringList{all};
        // A single-folder add gives no auto-add row even when the box is ticked.
        QTest::newRow("folder, auto-add ticked")
            << "cmdDirPlus" << true << false << QStringList{all};
        // Temp, cache, Recycled, lost+found and Backup_old are all missing from the rows, and so
        // is anything reached through the link.
        QTest::newRow("subtree") << "cmdSubPlus" << false << false << QStringList{all} + below;
        QTest::newRow("subtree with auto-add row")
            << "cmdSubPlus" << true << false << QStringList{autoAdd, all} + below;
        // Only .hidden is added by the hidden-folders box. The other refused folders stay out.
        QTest::newRow("subtree with hidden folders")
            << "cmdSubPlus" << false << true
            << QStringList{all, QStringLiteral("+ R/.hidden/*.*")} + below;
        QTest::newRow("files") << "cmdFilesPlus" << false << false
                               << QStringList{QStringLiteral("+ R/f1.txt"),
                                              QStringLiteral("+ R/f2.txt")};
        // The hidden file sorts first, ahead of f1.txt and f2.txt.
        QTest::newRow("files with hidden ones")
            << "cmdFilesPlus" << true << true
            << QStringList{QStringLiteral("+ R/.hid.txt"), QStringLiteral("+ R/f1.txt"),
                           QStringLiteral("+ R/f2.txt")};
    }

    void addCommandsGiveExactlyTheseRows()
    {
        QFETCH(QString, button);
        QFETCH(bool, addNewSub);
        QFETCH(bool, hidden);
        QFETCH(QStringList, rows);
        m_w->chkAddNewSub->setChecked(addNewSub);
        m_w->chkHiddenFolders->setChecked(hidden);
        MessageBoxSeam::clearShown(); // ticking the auto-add box gives its one-time notice
        QVERIFY(TestSupport::chooseFolder(*m_w, m_root));
        // Highlights every shown file. Only cmdFilesPlus reads this highlighting.
        m_w->File1->selectAll();
        click(m_w->findChild<QPushButton*>(button));
        QCOMPARE(listRows(m_w->List1), rooted(rows));
        // The program's own archives are refused by name, not silently.
        if (button == QStringLiteral("cmdSubPlus"))
            QVERIFY2(m_w->txtNews->text().contains(m_root + QStringLiteral("/Backup_old/")),
                     qPrintable(m_w->txtNews->text()));
        // Even the archive folder's refusal must not open a box.
        QVERIFY(MessageBoxSeam::shown().isEmpty());
    }

    // A folder that appears above the highlighted one moves the tree under the mouse: the row
    // added is the folder highlighted as the button is pressed, and the status line names it.
    void addDirectoryTakesTheHighlightedFolder()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("moving"));
        makeTree(root, {{QStringLiteral("m/"), {}}, {QStringLiteral("t/"), {}}});
        QVERIFY(TestSupport::chooseFolder(*m_w, root + QStringLiteral("/t")));
        auto* model = qobject_cast<QFileSystemModel*>(m_w->FolderTreeview1->model());
        const QModelIndex parent = model->index(root);
        // QFileSystemModel fills its rows in the background, so the count has to be polled.
        QTRY_COMPARE(model->rowCount(parent), 2);
        // "a" sorts above "t", so t's row moves down while t stays highlighted.
        QVERIFY(QDir(root).mkdir(QStringLiteral("a")));
        QTRY_COMPARE(model->rowCount(parent), 3);
        const QString highlighted = model->filePath(m_w->FolderTreeview1->currentIndex());
        QCOMPARE(highlighted, root + QStringLiteral("/t"));
        click(m_w->cmdDirPlus);
        // The row comes from the highlighted folder, not from whatever row now sits where t used
        // to be.
        QCOMPARE(listRows(m_w->List1), QStringList{QStringLiteral("+ ") + highlighted + QStringLiteral("/*.*")});
        // The status line is text 421, a space and the folder added.
        QCOMPARE(m_w->txtNews->text(), LangText(421) + QLatin1Char(' ') + highlighted);

        // Another folder highlighted by the keyboard, the file list not yet following it.
        m_w->FolderTreeview1->selectionModel()->setCurrentIndex(model->index(root + QStringLiteral("/m")),
                                                                QItemSelectionModel::ClearAndSelect);
        // Only the tree's current index changes here. The add must still take /m and not the
        // folder the file list shows.
        click(m_w->cmdDirPlus);
        QCOMPARE(m_w->txtNews->text(), LangText(421) + QLatin1Char(' ') + root + QStringLiteral("/m"));
    }

    void refusedFoldersAddNothing_data()
    {
        QTest::addColumn<QString>("folder");
        // Whether the status line names the folder. Only the archive cases are reported.
        QTest::addColumn<bool>("named");
        QTest::newRow("leaf folder excluded") << "Temp" << false;
        QTest::newRow("folder with subfolders excluded") << "cache" << false;
        QTest::newRow("skipped name") << "Recycled" << false;
        QTest::newRow("archive folder") << "Backup_old" << true;
        QTest::newRow("below an archive folder") << "Backup_old/sub" << true;
    }

    void refusedFoldersAddNothing()
    {
        QFETCH(QString, folder);
        QFETCH(bool, named);
        QVERIFY(TestSupport::chooseFolder(*m_w, m_root + QLatin1Char('/') + folder));
        // Cleared so that the contains check sees only what these two clicks write.
        m_w->txtNews->clear();
        click(m_w->cmdSubPlus);
        // Both add commands are tried, and neither may add a row.
        click(m_w->cmdDirPlus);
        QCOMPARE(listRows(m_w->List1), QStringList());
        QCOMPARE(m_w->txtNews->text().contains(folder), named);
    }

    // Views of the running system are never backed up, asked for on their own or not.
    void systemFoldersAreNeverAdded_data()
    {
        QTest::addColumn<QString>("folder");
        // "/sys/" keeps its trailing slash to check that the refusal does not depend on it.
        for (const char* folder : {"/proc", "/sys/", "/dev", "/run"})
            QTest::newRow(folder) << QString::fromLatin1(folder);
    }

    void systemFoldersAreNeverAdded()
    {
        QFETCH(QString, folder);
        // Called directly, bypassing the tree, so the refusal is in AddItem itself.
        m_w->AddItem(false, false, folder, false);
        QCOMPARE(listRows(m_w->List1), QStringList());
    }

    // A subfolder whose name is not valid UTF-8 can be no row: adding the tree says so in a
    // box when the selection warning is on, else in the error log; its siblings are added.
    void undecodableSubfolderIsNamed_data()
    {
        QTest::addColumn<bool>("warning");
        QTest::newRow("selection warning on: a box") << true;
        QTest::newRow("selection warning off: the error log") << false;
    }

    void undecodableSubfolderIsNamed()
    {
        QFETCH(bool, warning);
        const QString root = TestSupport::freshFolder(QStringLiteral("badtree"));
        makeTree(root, {{QStringLiteral("ok/a.txt"), "a"}});
        // The raw bytes 0xE9 make the name invalid UTF-8. A QString path could not create it, so
        // mkdir takes the encoded bytes.
        QCOMPARE(::mkdir(QByteArray(QFile::encodeName(root) + "/Fotos \xe9t\xe9").constData(), 0700), 0);
        // Removed so the later contains check can only match text from this run.
        QFile::remove(ErrorLogPath());
        m_w->chkSelectionWarning->setChecked(warning);
        QVERIFY(TestSupport::chooseFolder(*m_w, root));
        MessageBoxSeam::clearShown();
        click(m_w->cmdSubPlus);
        QCOMPARE(listRows(m_w->List1), (QStringList{QStringLiteral("+ ") + root + QStringLiteral("/*.*"),
                                                    QStringLiteral("+ ") + root + QStringLiteral("/ok/*.*")}));
        // The bad bytes appear escaped as \xE9, and the folder path ends in "/".
        const QString named = root + QStringLiteral("/Fotos \\xE9t\\xE9/");
        // The name goes to exactly one place: a box when the warning is on, else the log.
        QCOMPARE(MessageBoxSeam::shown().size(), warning ? 1 : 0);
        if (warning)
            QVERIFY(MessageBoxSeam::shown().first().text.startsWith(LangText(381))
                    && MessageBoxSeam::shown().first().text.contains(named));
        QCOMPARE(QString::fromUtf8(TestSupport::readFile(ErrorLogPath())).contains(named), !warning);
    }

    void duplicatesAreNamedOnlyWhenAsked()
    {
        QVERIFY(TestSupport::chooseFolder(*m_w, m_root));
        m_w->chkSelectionWarning->setChecked(true);
        click(m_w->cmdDirPlus);
        // Unticks row 0, so the second add finds a duplicate of an unticked row. The expected "- "
        // prefix shows it stays unticked.
        setListSelected(m_w->List1, 0, false);
        click(m_w->cmdDirPlus);
        QCOMPARE(listRows(m_w->List1), rooted({QStringLiteral("- R/*.*")}));
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        // The box text is text 203, a blank line, then the duplicate path.
        QCOMPARE(MessageBoxSeam::shown().first().text,
                 LangText(203) + QStringLiteral("\n\n") + m_root + QStringLiteral("/*.*"));
        MessageBoxSeam::clearShown();
        m_w->chkSelectionWarning->setChecked(false);
        click(m_w->cmdDirPlus);
        QVERIFY(MessageBoxSeam::shown().isEmpty());
        // With the warning off the duplicate is still refused, just without a box.
        QCOMPARE(m_w->List1->count(), 1);
    }

    void selectUnselectAndRemove()
    {
        QVERIFY(TestSupport::chooseFolder(*m_w, m_root));
        click(m_w->cmdSubPlus);
        const int rows = m_w->List1->count();
        // Unticks every row, so only rows 1 and 3 are ticked after the next two calls.
        click(m_w->cmdUnselect);
        setListSelected(m_w->List1, 1, true);
        setListSelected(m_w->List1, 3, true);
        const QString kept = m_w->List1->item(2)->text();
        // With nothing highlighted, cmdExclude removes the ticked rows, but only after the
        // scripted Yes.
        m_w->List1->clearSelection();
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        click(m_w->cmdExclude);
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QCOMPARE(m_w->List1->count(), rows - 2);
        // The old row 2 moves up to index 1 once rows 1 and 3 are gone.
        QCOMPARE(m_w->List1->item(1)->text(), kept);
        // A removed row can be added again: the index follows removals.
        click(m_w->cmdSubPlus);
        QCOMPARE(m_w->List1->count(), rows);
        click(m_w->cmdSelect);
        for (int i = 0; i < m_w->List1->count(); ++i)
            QVERIFY(listSelected(m_w->List1, i));
    }

    // A tick means "back this up": the command takes the rows the user highlighted, and the
    // ticked ones (every new row is ticked) only after a question.
    void removeTakesTheHighlightedRows()
    {
        QVERIFY(TestSupport::chooseFolder(*m_w, m_root));
        click(m_w->cmdSubPlus);
        const QStringList rows = listRows(m_w->List1);
        QVERIFY(rows.size() > 3);
        m_w->List1->clearSelection();
        const QRect second = m_w->List1->visualItemRect(m_w->List1->item(1));
        // Clicks highlight row 1, and the Ctrl click adds row 3, which is separate from the ticks
        // set below.
        QTest::mouseClick(m_w->List1->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseClick(m_w->List1->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          m_w->List1->visualItemRect(m_w->List1->item(3)).center());
        // Every row is ticked, yet only the two highlighted rows may go.
        for (int i = 0; i < m_w->List1->count(); ++i)
            setListSelected(m_w->List1, i, true);
        click(m_w->cmdExclude);
        QVERIFY(MessageBoxSeam::shown().isEmpty());
        // Text 440 followed by the count of rows removed.
        QCOMPARE(m_w->txtNews->text(), LangText(440) + QStringLiteral(" 2"));
        QStringList left = rows;
        // The higher index is removed first so that index 1 still points at the right row.
        left.removeAt(3);
        left.removeAt(1);
        QCOMPARE(listRows(m_w->List1), left);

        // Nothing highlighted: the ticked rows go only when the user says yes.
        m_w->List1->clearSelection();
        MessageBoxSeam::scriptAnswer(MsgResult::No);
        click(m_w->cmdExclude);
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QCOMPARE(MessageBoxSeam::shown().first().buttons, MsgButtons::YesNo);
        QCOMPARE(listRows(m_w->List1), left);
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        click(m_w->cmdExclude);
        // Every remaining row was ticked, so Yes empties the list.
        QCOMPARE(m_w->List1->count(), 0);
    }

    void doubleClickAddsTheFile()
    {
        QVERIFY(TestSupport::chooseFolder(*m_w, m_root));
        // The last file row is f2.txt, the row the double click should add.
        m_w->File1->setCurrentRow(m_w->File1->count() - 1);
        const QRect place = m_w->File1->visualItemRect(m_w->File1->currentItem());
        // A double click is a press, a release and a second press that the system marks.
        QTest::mouseClick(m_w->File1->viewport(), Qt::LeftButton, {}, place.center());
        QTest::mouseDClick(m_w->File1->viewport(), Qt::LeftButton, {}, place.center());
        QCOMPARE(listRows(m_w->List1), rooted({QStringLiteral("+ R/f2.txt")}));
    }

    // Rows added, renamed, removed or cleared by any code are known to the duplicate test.
    void duplicateTestFollowsEveryChange()
    {
        const int first = listAddItem(m_w->List1, QStringLiteral("/a/*.*"));
        listAddItem(m_w->List1, QStringLiteral("/b/*.*"));
        // VerificaDup gives the row index of an exact match, or -1 when there is none.
        QCOMPARE(m_w->VerificaDup(QStringLiteral("/b/*.*")), 1);
        QCOMPARE(m_w->VerificaDup(QStringLiteral("/B/*.*")), -1);
        // Renaming through the item must update the index: the old text is gone and the new one is
        // found at row 0.
        m_w->List1->item(first)->setText(QStringLiteral("/c/*.*"));
        QCOMPARE(m_w->VerificaDup(QStringLiteral("/a/*.*")), -1);
        QCOMPARE(m_w->VerificaDup(QStringLiteral("/c/*.*")), 0);
        delete m_w->List1->takeItem(0);
        QCOMPARE(m_w->VerificaDup(QStringLiteral("/c/*.*")), -1);
        QCOMPARE(m_w->VerificaDup(QStringLiteral("/b/*.*")), 0);
        m_w->List1->clear();
        QCOMPARE(m_w->VerificaDup(QStringLiteral("/b/*.*")), -1);
    }

    void lineBreakInAPathIsRefusedWithAMessage()
    {
        const QString odd = TestSupport::freshFolder(QStringLiteral("odd"));
        // One folder name contains a line break. Its sibling "fine" is a plain folder.
        makeTree(odd, {{QStringLiteral("two\nlines/"), {}}, {QStringLiteral("fine/"), {}}});
        QVERIFY(TestSupport::chooseFolder(*m_w, odd));
        click(m_w->cmdSubPlus);
        QCOMPARE(listRows(m_w->List1),
            (QStringList{QStringLiteral("+ ") + odd + QStringLiteral("/*.*"),
                QStringLiteral("+ ") + odd + QStringLiteral("/fine/*.*")}));
        // The refused name is reported in one box that includes the name with its line break.
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QVERIFY(MessageBoxSeam::shown().first().text.contains(QStringLiteral("two\nlines")));
    }
};

// Builds the application and runs the private slots in order. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_frmMain_BackUp_Sources)
#include "tst_frmMain_BackUp_Sources.moc"
