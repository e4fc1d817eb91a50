/*
 * Drives the restore window frmRestore through Qt Test against real archives. initTestCase builds
 * one source tree, backs it up twice with the program's own binary (plain and encrypted), copies
 * the encrypted archive under an upper-case extension and zips the tree with and without folder
 * entries; each test then opens a window on one of these folders or on an archive it makes itself.
 * Tests search through txtFileSearch and cmdSearch_Click, choose rows with selectRows, restore
 * with restoreTo and then read back files, grid cells, labels and message boxes. MessageBoxSeam is
 * shared state: init empties its scripted answers and its record of shown boxes before each test,
 * and a test scripts answers in the order its boxes come up or installs a presenter that both
 * answers and observes. Rows that need a link or folder owned by another user are skipped unless
 * the test runs as root.
 */
#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFormLayout>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QStatusBar>
#include <QToolBar>

#include "DecryptedCopy.h"
#include "Globals.h"
#include "MessageBox.h"
#include "Paths.h"
#include "ProfileFile.h"
#include "QEV_ErrorLog.h"
#include "QEV_Language.h"
#include "RestoreGrid.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "StopSignals.h"
#include "QEV_GetSystemInfos.h"
#include "SystemInfo.h"
#include "TestSupport.h"
#include "WidgetDialogs.h"
#include "ZipArchive.h"
#include "clsBlowfish.h"
#include "frmMain_BackUp.h"
#include "frmRestore.h"

using namespace TestSupport;

namespace {

// Used both as the password the program's encrypted run is given and as the password of every
// RestoreContext, so encrypted archives open unless a test types another one into
// txtEncryptPassword.
const QString kPassword = QStringLiteral("secret");
// Compared as the whole text of a box, so the window's wording must match it exactly, character
// for character.
const QString kDecryptionError = QStringLiteral("Decryption error - please check the password");

// Files whose names hold blanks, non-ASCII letters and differ only in case; odd seconds as
// times, which only an exact time stamp keeps.
const Tree kFiles{{QStringLiteral("Docs/Report1.doc"), "report, upper case"},
                  {QStringLiteral("docs/report1.doc"), "report, lower case"},
                  {QStringLiteral("My Files/Bericht für März.txt"), "Grüße\n"},
                  {QStringLiteral("README"), "no dot in this name"},
                  {QStringLiteral("notes.txt"), QByteArray(70000, 'n')}};

// Gives each file of the tree its own modification time: the first in the tree's iteration order
// gets 1'400'000'001 seconds since the epoch, the next 1'400'000'008, then 1'400'000'015, and so
// on. A file that cannot be opened keeps its current time and the test does not fail here.
void stampTimes(const QString& root, const Tree& tree)
{
    qint64 stamp = 1'400'000'001;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it, stamp += 7) {
        QFile f(root + QLatin1Char('/') + it.key());
        // setFileTime needs an open file; ReadWrite opens it without truncating, so the content
        // written by makeTree stays as it was.
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(QDateTime::fromSecsSinceEpoch(stamp), QFileDevice::FileModificationTime);
    }
}

// Texts of every box MessageBoxSeam recorded since its last clearShown, in the order the boxes
// were shown.
QStringList shownTexts()
{
    QStringList texts;
    for (const MsgRequest& r : MessageBoxSeam::shown())
        texts.append(r.text);
    return texts;
}

// What each box said, by its part that does not name folders or counts: the question and the
// summary's first line.
QStringList shownHeads()
{
    // Heads let a test compare the sequence of boxes without the folders and counts inside them.
    // For example "1 file goes below /x, each at the path it has in its archive.\n\nOverwrite
    // existing files ?" becomes the question, while a summary "Head\n\nRestored below /x: 1 of 1."
    // becomes "Head".
    QStringList heads;
    for (const QString& text : shownTexts())
        heads.append(text.endsWith(QStringLiteral("Overwrite existing files ?"))
                         ? QStringLiteral("Overwrite existing files ?")
                         : text.section(QStringLiteral("\n"), 0, 0));
    return heads;
}

// The overwrite question as shownHeads reports it; every test that restores expects it as the
// first head.
const QString kQuestion = QStringLiteral("Overwrite existing files ?");

// A ZIP archive made by Python's zipfile: the body writes to the open archive z.
void pythonZip(const QString& archive, const QString& body, const QStringList& more = {})
{
    // The script creates the archive named by argv[1] with deflate as its default; the body may
    // use sys, zipfile, stat and z, and the strings in `more` reach it as argv[2] onwards.
    // Warnings are silenced because zipfile warns when the same entry name is written twice.
    const QString script = QStringLiteral("import sys, zipfile, stat, warnings\n"
                                          "warnings.simplefilter('ignore')\n"
                                          "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n")
        + body + QStringLiteral("\nz.close()\n");
    // A failing QCOMPARE here returns from this helper only; the failure is still recorded against
    // the running test.
    QCOMPARE(runTool(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral("-c"), script, archive} + more),
             0);
}

// Reads a cell's display text through the model index; columns are given by RestoreGrid's column
// values.
QString cell(const frmRestore& w, int row, int column)
{
    return w.grid()->index(row, column).data().toString();
}

// Sorted so that the comparison does not depend on the order in which the search filled the grid.
QStringList storedNames(const frmRestore& w)
{
    QStringList names;
    for (int r = 0; r < w.grid()->rowCount(); ++r)
        names.append(w.grid()->hit(r).storedName);
    names.sort();
    return names;
}

// Takes the list by value, so the caller's list keeps its own order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Makes row `current` the grid's current row and selects up to row `other`.
void selectRows(frmRestore& w, int current, int other)
{
    // The current index is moved with NoUpdate so that it selects nothing by itself; the range
    // selection then covers every column from 0 to Path and replaces any earlier selection. With
    // current 3 and other 1, rows 1 to 3 are selected and row 3 is current.
    QItemSelectionModel* model = w.FG3->selectionModel();
    model->setCurrentIndex(w.grid()->index(current, 1), QItemSelectionModel::NoUpdate);
    model->select(QItemSelection(w.grid()->index(qMin(current, other), 0),
                                 w.grid()->index(qMax(current, other), RestoreGrid::Path)),
                  QItemSelectionModel::ClearAndSelect);
}

// A run's source list holds no two folders whose names differ only in case, so the program's
// own archives lack the lower-case docs folder.
QStringList ownRunFiles()
{
    QStringList files = kFiles.keys();
    // removeAll matches the exact string, so only the lower-case entry goes and "Docs/Report1.doc"
    // stays: five names become four.
    files.removeAll(QStringLiteral("docs/report1.doc"));
    return files;
}

// Appends the target as a new Drive1 entry and selects it before the click, so the restore uses
// this folder even when the combo already holds others; each call adds one more entry.
void restoreTo(frmRestore& w, const QString& target)
{
    w.Drive1->addItem(target);
    w.Drive1->setCurrentIndex(w.Drive1->count() - 1);
    w.cmdRestore_Click();
}

} // namespace

// Keeps the folders that initTestCase builds once and that every test reads; tests restore only
// into folders they get from freshFolder, so these shared archives stay as built.
class tst_frmRestore : public QObject
{
    Q_OBJECT

    QString m_source;     // the files of kFiles
    QString m_runPlain;   // a folder with a plain archive of the program's own run
    QString m_runCry;     // a folder with an encrypted archive of the program's own run
    QString m_runCryUpper; // the same, its name ending in ".CRY"
    QString m_zipFolders; // Info-ZIP archive with folder entries
    QString m_zipFlat;    // Info-ZIP archive without folder entries
    // The temp folder every context hands the window; after a search and restore of an encrypted
    // archive the tests expect it to hold no files, hidden ones included.
    QString m_temp;

    // Starting state for a window on `folder`: m_temp as its temp folder and kPassword as its
    // password, the three remaining members left empty.
    RestoreContext context(const QString& folder) const
    {
        return {folder, m_temp, kPassword, {}, {}, {}};
    }

    // A window that has searched the folder for the pattern, case ignored.
    std::unique_ptr<frmRestore> searchIn(const QString& folder, const QString& pattern) const
    {
        // Kept on the heap because the caller gets the window back after the search and goes on
        // using it.
        auto w = std::make_unique<frmRestore>(context(folder));
        w->txtFileSearch->setText(pattern);
        w->chkCaseSensitive->setChecked(false);
        w->cmdSearch_Click();
        return w;
    }

    // One unattended run of the real program backing the source folder's files up.
    void backUpWithTheProgram(const QString& dest, bool encrypt)
    {
        // The settings are stored under the scope of the Standard profile, the same profile the
        // run is started with through /profile:Standard.
        const QString profile = SettingsKeys::profileScope(QStringLiteral("Standard"));
        const auto set = [&](const char* key, const QString& value) {
            SettingsStore::saveValue(profile, QStringLiteral("Settings"), QString::fromLatin1(key),
                                     value);
        };
        set("txtPathTemp", Paths::tempFolder());
        set("txtExclusions", QString());
        set("chkAppendArchive", QStringLiteral("0"));
        set("optNewOnly", QStringLiteral("0")); // every file, not only the changed ones
        set("optComplete", QStringLiteral("-1"));
        set("chkResetArchiveBit", QStringLiteral("0"));
        set("chkEncrypt", encrypt ? QStringLiteral("1") : QStringLiteral("0"));
        set("chkRemeberPassword", QStringLiteral("1"));
        set("txtEncryptPassword", kPassword);
        // The values are written out before the child process starts, since that process reads the
        // store on its own and would not see values held only in this process.
        QVERIFY(SettingsStore::flush());
        QString error;
        // Three source lines: the top of m_source, My Files and Docs, each with "*.*". The
        // lower-case docs folder is not listed, which is why ownRunFiles leaves its file out.
        QVERIFY(ProfileFile::write(ProfileFile::path(QStringLiteral("Standard")),
                                   {{m_source + QStringLiteral("/*.*"), true},
                                    {m_source + QStringLiteral("/My Files/*.*"), true},
                                    {m_source + QStringLiteral("/Docs/*.*"), true}},
                                   &error));
        QProcess run;
        // Standard output and standard error are merged, so a failure message shows everything the
        // run printed.
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral(QUILLARO_BINARY),
                  {QStringLiteral("/run"), QStringLiteral("/profile:Standard"),
                   QStringLiteral("/dir:") + dest});
        // Two minutes per run; a run that is still going after that fails the test.
        QVERIFY(run.waitForFinished(120000));
        // Accepted only when the run exits with 0 and wrote something into dest; otherwise the
        // message holds the run's output and the names of the files left in the temp folder.
        QVERIFY2(run.exitCode() == 0 && !readTree(dest).isEmpty(),
                 qPrintable(QString::fromUtf8(run.readAll()) + readTree(Paths::tempFolder()).keys().join(u' ')));
        SettingsStore::reset();
    }

    // Runs zip inside m_source with "." as the input, so entry names are relative to the source
    // folder, e.g. "My Files/Bericht für März.txt". With -qr zip also stores folder entries; the
    // added D of -qrD leaves them out.
    void infoZip(const QString& archive, const QStringList& options)
    {
        QCOMPARE(runTool(QStringLiteral("zip"), options + QStringList{archive, QStringLiteral(".")},
                         nullptr, m_source),
                 0);
    }

    // The source file an entry came from: the program stores full paths, Info-ZIP relative ones.
    QString sourceOf(const QString& stored) const
    {
        // The program stores full paths without the leading slash. With m_source "/tmp/s", a
        // stored "tmp/s/notes.txt" gives "/tmp/s/notes.txt", while zip's "notes.txt" gives
        // "/tmp/s/notes.txt" by the second branch.
        if (stored.startsWith(m_source.mid(1)))
            return QLatin1Char('/') + stored;
        return m_source + QLatin1Char('/') + stored;
    }

private slots:
    // Order matters here: the language file is loaded before any window shows texts, and the
    // source tree is built and stamped before either run or zip reads it, so every archive carries
    // the same times.
    void initTestCase()
    {
        QVERIFY(Paths::prepareFolders());
        // LangText in the tests compares against texts from this file, so the expected heads are
        // the English ones.
        QVERIFY(LoadLanguageFile(sourceCommonFolder() + QStringLiteral("/language/english.lng")));
        AppName = QStringLiteral("Quillaro");
        g_User = UserFromLogon(SystemInfo::logonName());
        m_source = freshFolder(QStringLiteral("source"));
        makeTree(m_source, kFiles);
        stampTimes(m_source, kFiles);
        m_runPlain = freshFolder(QStringLiteral("run-plain"));
        m_runCry = freshFolder(QStringLiteral("run-cry"));
        backUpWithTheProgram(m_runPlain, false);
        backUpWithTheProgram(m_runCry, true);
        // The encrypted run must leave exactly one *.cry file; otherwise the message lists both
        // run folders and the error log.
        QVERIFY2(QDir(m_runCry).entryList({QStringLiteral("*.cry")}, QDir::Files).size() == 1,
                 qPrintable(readTree(m_runCry).keys().join(u' ') + QLatin1Char('|')
                            + readTree(m_runPlain).keys().join(u' ') + QLatin1Char('|')
                            + QString::fromUtf8(readFile(ErrorLogPath()))));
        m_runCryUpper = freshFolder(QStringLiteral("run-cry-upper"));
        // first() is taken only after the check above has found exactly one such file;
        // completeBaseName keeps everything before the last dot.
        const QFileInfo cry = QDir(m_runCry).entryInfoList({QStringLiteral("*.cry")}).first();
        // A copy and not a rename, so m_runCry keeps its lower-case archive for the rows that use
        // it.
        QVERIFY(QFile::copy(cry.filePath(), m_runCryUpper + QLatin1Char('/')
                                                + cry.completeBaseName() + QStringLiteral(".CRY")));
        m_zipFolders = freshFolder(QStringLiteral("zip-folders"));
        infoZip(m_zipFolders + QStringLiteral("/with folders.zip"), {QStringLiteral("-qr")});
        m_zipFlat = freshFolder(QStringLiteral("zip-flat"));
        // The upper-case ".ZIP" ending lets the tests show that the extension is matched in any
        // case; namePatterns expects "flat.ZIP" as each row's archive.
        infoZip(m_zipFlat + QStringLiteral("/flat.ZIP"), {QStringLiteral("-qrD")});
        m_temp = freshFolder(QStringLiteral("temp"));
    }

    // Runs before every test function and every data row; answers left over from a test that ended
    // early would otherwise answer the next test's boxes, and its shown boxes would be counted
    // there.
    void init()
    {
        MessageBoxSeam::clearScript();
        MessageBoxSeam::clearShown();
    }

    // Each row pairs an archive folder with the source-relative names that its archive should
    // hold: four for the program's own runs, all five for the zip archives.
    void searchAndRestoreEveryKindOfArchive_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("own run") << m_runPlain << ownRunFiles();
        QTest::newRow("own run, encrypted") << m_runCry << ownRunFiles();
        QTest::newRow("own run, encrypted, upper case") << m_runCryUpper << ownRunFiles();
        QTest::newRow("zip with folder entries") << m_zipFolders << kFiles.keys();
        QTest::newRow("zip without folder entries") << m_zipFlat << kFiles.keys();
    }

    void searchAndRestoreEveryKindOfArchive()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, files);
        frmRestore w(context(folder));
        // The window lists its archives when it opens; here that is the "all" entry and the single
        // archive.
        QCOMPARE(w.List3->count(), 2); // the "all" entry and the archive
        // "*" rather than "*.*", so that README, whose name has no dot, is found as well.
        w.txtFileSearch->setText(QStringLiteral("*"));
        w.chkCaseSensitive->setChecked(false);
        w.cmdSearch_Click();
        QStringList found;
        // Each stored name is mapped back to its source file, so that full-path entries of the
        // runs and relative entries of zip can be compared alike.
        for (int r = 0; r < w.grid()->rowCount(); ++r)
            found.append(sourceOf(w.grid()->hit(r).storedName));
        QStringList sources;
        for (const QString& name : files)
            sources.append(m_source + QLatin1Char('/') + name);
        QCOMPARE(sorted(found), sorted(sources));
        // The searched-files label counts entries searched, e.g. 4 for a run and 5 for a zip.
        QCOMPARE(w.lblSearchedFiles->text(), QString::number(files.size()));
        QCOMPARE(w.lblFoundArchives->text(), QStringLiteral("1"));
        QCOMPARE(w.lblSearchedArchives->text(), QStringLiteral("1"));

        const QString target = freshFolder(QStringLiteral("target"));
        // The last row is current and every row is selected, so the restore takes all of them.
        selectRows(w, w.grid()->rowCount() - 1, 0);
        // Answers in the order the boxes come: Yes to the overwrite question, then Ok to the
        // summary.
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        restoreTo(w, target);
        QCOMPARE(shownHeads(), (QStringList{kQuestion, LangText(186)}));
        QVERIFY(shownTexts().first().contains(QStringLiteral(" below ") + target));
        QVERIFY(shownTexts().last().contains(
            QStringLiteral("Restored below %1: %2 of %2.").arg(target).arg(w.grid()->rowCount())));
        for (int r = 0; r < w.grid()->rowCount(); ++r) {
            const QString stored = w.grid()->hit(r).storedName;
            const QString back = target + QLatin1Char('/') + stored;
            QCOMPARE(readFile(back), readFile(sourceOf(stored)));
            // Comparing times checks that the stamps set by stampTimes come back exactly, for the
            // program's archives as well as for zip's.
            QCOMPARE(QFileInfo(back).lastModified(), QFileInfo(sourceOf(stored)).lastModified());
        }
        // Hidden files are listed too, so that no decrypted copy left behind under a dot name
        // escapes the check.
        QCOMPARE(QDir(m_temp).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void namePatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QStringList>("found");
        const QString upper = QStringLiteral("Docs/Report1.doc");
        const QString lower = QStringLiteral("docs/report1.doc");
        const QString german = QStringLiteral("My Files/Bericht für März.txt");
        const QString notes = QStringLiteral("notes.txt");
        // "*.*" needs a dot in the name, so README is not found while the other four are.
        QTest::newRow("*.* wants a dot") << QStringLiteral("*.*") << false
                                         << QStringList{upper, lower, german, notes};
        QTest::newRow("* takes all") << QStringLiteral("*") << false
                                     << QStringList{upper, lower, german, notes,
                                                    QStringLiteral("README")};
        QTest::newRow("case ignored") << QStringLiteral("Report*.doc") << false
                                      << QStringList{upper, lower};
        QTest::newRow("case counts") << QStringLiteral("Report*.doc") << true << QStringList{upper};
        // With case ignored, "?" takes the single letter ü and "[aä]" a list holding a non-ASCII
        // letter; the pattern matches the file name alone, without "My Files/".
        QTest::newRow("non-ASCII, ? and a list")
            << QStringLiteral("bericht f?r m[aä]rz.txt") << false << QStringList{german};
        // "#" stands for one digit and takes the "1" of both report files.
        QTest::newRow("digit") << QStringLiteral("report#.doc") << false << QStringList{upper, lower};
        // A pattern of blanks only finds nothing at all.
        QTest::newRow("blanks only") << QStringLiteral("  ") << false << QStringList();
    }

    void namePatterns()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, caseSensitive);
        QFETCH(QStringList, found);
        frmRestore w(context(m_zipFlat));
        w.txtFileSearch->setText(pattern);
        w.chkCaseSensitive->setChecked(caseSensitive);
        w.cmdSearch_Click();
        QCOMPARE(storedNames(w), sorted(found));
        QCOMPARE(w.lblFoundFiles->text(), QString::number(found.size()));
        // The found-archives label reads 0 when no row was found and 1 otherwise, since m_zipFlat
        // holds one archive.
        QCOMPARE(w.lblFoundArchives->text(), found.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
        for (int r = 0; r < w.grid()->rowCount(); ++r) {
            const QString stored = w.grid()->hit(r).storedName;
            // Shown as stored: Docs/Report1.doc and docs/report1.doc are two files.
            QCOMPARE(cell(w, r, RestoreGrid::Path), stored);
            QCOMPARE(cell(w, r, RestoreGrid::FileName), RestoreGrid::fileNameOf(stored));
            QCOMPARE(cell(w, r, RestoreGrid::Archive), QStringLiteral("flat.ZIP"));
            // The size column shows the uncompressed size, e.g. 70000 for notes.txt.
            QCOMPARE(cell(w, r, RestoreGrid::FileSize),
                     QString::number(kFiles.value(stored).size()));
        }
    }

    // An unclosed "[" makes the pattern invalid: exactly one box naming it so, the pattern written
    // to the error log and no rows. A pattern that is valid but matches nothing shows no box at
    // all.
    void malformedPatternIsToldApartFromNoMatch()
    {
        frmRestore w(context(m_zipFlat));
        w.txtFileSearch->setText(QStringLiteral("report[12.doc"));
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        w.cmdSearch_Click();
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QVERIFY(MessageBoxSeam::shown().first().text.contains(QStringLiteral("no valid pattern")));
        QVERIFY(readFile(ErrorLogPath()).contains("report[12.doc"));
        QCOMPARE(w.grid()->rowCount(), 0);
    }

    void searchesOnlyTheChosenArchives()
    {
        const QString folder = freshFolder(QStringLiteral("three"));
        for (const char* name : {"a.zip", "b.zip", "c.zip"})
            infoZip(folder + QLatin1Char('/') + QString::fromLatin1(name), {QStringLiteral("-qrD")});
        // A file without an archive extension is not listed: four entries, the "all" entry and
        // a.zip, b.zip and c.zip.
        writeFile(folder + QStringLiteral("/notes.txt"), "not an archive");
        frmRestore w(context(folder));
        QCOMPARE(w.List3->count(), 4);
        w.List3->clearSelection();
        // Item 3 is c.zip; only that archive yields a row, while the searched-archives label reads
        // 3.
        w.List3->item(3)->setSelected(true);
        w.txtFileSearch->setText(QStringLiteral("readme"));
        w.cmdSearch_Click();
        QCOMPARE(w.lblSearchedArchives->text(), QStringLiteral("3"));
        QCOMPARE(w.grid()->rowCount(), 1);
        QCOMPARE(cell(w, 0, RestoreGrid::Archive), QStringLiteral("c.zip"));
        w.List3->clearSelection();
        w.List3->item(0)->setSelected(true);
        // With the "all" entry and b.zip both selected, each archive is searched once: three rows,
        // not four.
        w.List3->item(2)->setSelected(true);
        w.cmdSearch_Click();
        QCOMPARE(w.grid()->rowCount(), 3); // every archive once
        w.List3->clearSelection();
        // With nothing selected in the list, the search finds no rows.
        w.cmdSearch_Click();
        QCOMPARE(w.grid()->rowCount(), 0);
    }

    // The wrong password gives one box and no rows; the same window then searches with the right
    // one. The password is changed again after that search, so the restore has to use the box's
    // current text, and it fails.
    void wrongPasswordIsADecryptionFailure()
    {
        frmRestore w(context(m_runCry));
        w.txtEncryptPassword->setText(QStringLiteral("wrong"));
        w.txtFileSearch->setText(QStringLiteral("*"));
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        w.cmdSearch_Click();
        QCOMPARE(shownTexts(), QStringList{kDecryptionError});
        QCOMPARE(w.grid()->rowCount(), 0);

        w.txtEncryptPassword->setText(kPassword);
        MessageBoxSeam::clearShown();
        w.cmdSearch_Click();
        // The second search uses the right password and finds the four files of the run.
        QCOMPARE(w.grid()->rowCount(), int(ownRunFiles().size()));
        w.txtEncryptPassword->setText(QStringLiteral("wrong"));
        const QString target = freshFolder(QStringLiteral("target"));
        selectRows(w, 0, w.grid()->rowCount() - 1);
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        // Three answers: Yes to the question, Ok to the decryption error, and Ok to the summary.
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        restoreTo(w, target);
        // Told once for the archive, and the restore ends as failed.
        QCOMPARE(shownHeads(), (QStringList{kQuestion, kDecryptionError, LangText(185)}));
        // Nothing is written to the target and nothing stays in the temp folder.
        QCOMPARE(readTree(target), Tree());
        QCOMPARE(QDir(m_temp).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void encryptedArchivesNeedATempFolder()
    {
        RestoreContext noTemp = context(m_runCry);
        // Without a temp folder an encrypted archive cannot be searched: one box with text 321 and
        // no rows.
        noTemp.tempFolder.clear();
        frmRestore w(noTemp);
        w.txtFileSearch->setText(QStringLiteral("*"));
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        w.cmdSearch_Click();
        QCOMPARE(shownTexts(), QStringList{LangText(321)});
        QCOMPARE(w.grid()->rowCount(), 0);
        // The root path that an empty folder plus this file name would give must not be written.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/_BackUp_temp.zip")));
    }

    void restoreOfAnEncryptedArchiveNeedsTheTempFolder()
    {
        const QString temp = freshFolder(QStringLiteral("temp-gone"));
        RestoreContext gone = context(m_runCry);
        gone.tempFolder = temp;
        frmRestore w(gone);
        w.txtFileSearch->setText(QStringLiteral("*"));
        w.cmdSearch_Click();
        QCOMPARE(w.grid()->rowCount(), int(ownRunFiles().size()));
        // The temp folder exists at the search and is removed before the restore, which then
        // reports text 321, ends with text 185, writes nothing and does not make the folder again.
        QVERIFY(QDir(temp).removeRecursively());
        const QString target = freshFolder(QStringLiteral("target"));
        selectRows(w, 0, 1);
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        restoreTo(w, target);
        QCOMPARE(shownHeads(), (QStringList{kQuestion, LangText(321), LangText(185)}));
        QCOMPARE(readTree(target), Tree());
        QVERIFY(!QFileInfo::exists(temp));
    }

    void folderDialogChoosesTheArchiveFolder()
    {
        frmRestore w(context(m_zipFlat));
        QString prompt;
        // A dialog stub that records the prompt and returns an empty string, as a cancelled dialog
        // would; the path stays as it was.
        WidgetDialogs::setFolderAnswer([&prompt](const QString& text, const QString&) {
            prompt = text;
            return QString();
        });
        QTest::mouseClick(w.cmdSearchPath, Qt::LeftButton);
        QCOMPARE(prompt, QStringLiteral("Select a Folder where the ZIP archives are located"));
        QCOMPARE(w.txtPathSearch->text(), m_zipFlat); // cancelled: nothing changes
        // The second stub chooses m_runPlain: the path box takes it and the archive list is filled
        // again for that folder.
        WidgetDialogs::setFolderAnswer([this](const QString&, const QString&) { return m_runPlain; });
        QTest::mouseClick(w.cmdSearchPath, Qt::LeftButton);
        // The stub is cleared so that later tests open no stubbed dialog.
        WidgetDialogs::setFolderAnswer({});
        QCOMPARE(w.txtPathSearch->text(), m_runPlain);
        QCOMPARE(w.List3->count(), 2);
    }

    void decryptedCopyIsPrivateAndGoes()
    {
        const QString cry = QDir(m_runCry).entryInfoList({QStringLiteral("*.cry")}).first().filePath();
        const QString path = m_temp + QStringLiteral("/_BackUp_copy.zip");
        const QString elsewhere = freshFolder(QStringLiteral("elsewhere")) + QStringLiteral("/x");
        writeFile(elsewhere, "untouched");
        // A link planted at the copy's path and pointing at a file elsewhere: the copy must take
        // the link's place and leave that file unchanged.
        QVERIFY(QFile::link(elsewhere, path)); // a planted link is replaced, not written through
        {
            // Scoped so that the copy's destructor runs before the check that the file is gone.
            DecryptedCopy copy;
            QVERIFY(copy.make(cry, path, kPassword));
            struct stat st { };
            // lstat and not stat, so that a link still standing at the path would be seen as a
            // link and not as its target.
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
            QVERIFY(S_ISREG(st.st_mode));
            // Only the owner may read or write the decrypted copy.
            QCOMPARE(st.st_mode & 0777, 0600u);
            QCOMPARE(readFile(elsewhere), QByteArray("untouched"));
            ZipArchive zip;
            QVERIFY(zip.OpenReadOnly(path));
            // The decrypted copy opens as a ZIP archive holding the four files of the run.
            QCOMPARE(zip.Files().Count(), int(ownRunFiles().size()));
        }
        QVERIFY(!QFileInfo::exists(path));
        DecryptedCopy failed;
        // A wrong password makes make return false, and after remove nothing stands at the path.
        QVERIFY(!failed.make(cry, path, QStringLiteral("wrong")));
        failed.remove();
        QVERIFY(!QFileInfo::exists(path));
    }

    // Two rows differ only in case. Answering No keeps a file that is already there, and that test
    // goes by the exact stored name: "Docs/Report1.doc" is kept as "mine" while
    // "docs/report1.doc", a different path, is restored.
    void keptFilesAreTestedByTheirStoredName()
    {
        frmRestore w(context(m_zipFlat));
        w.txtFileSearch->setText(QStringLiteral("report1.doc"));
        w.chkCaseSensitive->setChecked(false);
        w.cmdSearch_Click();
        QCOMPARE(w.grid()->rowCount(), 2);
        const QString target = freshFolder(QStringLiteral("target"));
        writeFile(target + QStringLiteral("/Docs/Report1.doc"), "mine");
        selectRows(w, 0, 1);
        MessageBoxSeam::scriptAnswer(MsgResult::No);
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        restoreTo(w, target);
        // Text 187 heads the summary when files were kept and none failed.
        QCOMPARE(shownHeads().last(), LangText(187));
        QVERIFY(shownTexts().last().contains(QStringLiteral("Kept as they were (already there): 1.")));
        QCOMPARE(readFile(target + QStringLiteral("/Docs/Report1.doc")), QByteArray("mine"));
        QCOMPARE(readFile(target + QStringLiteral("/docs/report1.doc")), kFiles.value(QStringLiteral("docs/report1.doc")));
    }

    void restoreRunsFromTheCurrentRowToTheOtherEnd()
    {
        frmRestore w(context(m_zipFlat));
        w.txtFileSearch->setText(QStringLiteral("*"));
        w.cmdSearch_Click();
        QCOMPARE(w.grid()->rowCount(), 5);
        const QString target = freshFolder(QStringLiteral("target"));
        // Current row 3, other end row 1: rows 1 to 3 are restored, as the expected list built
        // below from those rows shows.
        selectRows(w, 3, 1);
        // While the restore runs, up to its final message, no command of the toolbar is open.
        QStringList enabled;
        // The presenter records the open toolbar commands each time a box comes up, then answers
        // Yes to a Yes/No box and Ok to any other.
        MessageBoxSeam::setPresenter([&w, &enabled](const MsgRequest& box) {
            for (const char* key : {"search", "cancel", "restore"})
                if (w.tbTools->findChild<QAction*>(QString::fromLatin1(key))->isEnabled())
                    enabled.append(QString::fromLatin1(key));
            return box.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
        });
        restoreTo(w, target);
        // The presenter is removed so that later tests use scripted answers again.
        MessageBoxSeam::setPresenter({});
        // Open at the question, which comes first; none at the final message.
        QCOMPARE(enabled, (QStringList{QStringLiteral("search"), QStringLiteral("restore")}));
        // Once the restore has ended, searching is open again.
        QVERIFY(w.tbTools->findChild<QAction*>(QStringLiteral("search"))->isEnabled());
        QStringList expected;
        for (int r = 1; r <= 3; ++r)
            expected.append(w.grid()->hit(r).storedName);
        QCOMPARE(sorted(readTree(target).keys()), sorted(expected));
    }

    // The grid names its columns from the start, for a reader too; the restore still waits for a
    // search.
    void restoreBeforeASearchDoesNothing()
    {
        frmRestore w(context(m_zipFlat));
        // Without a search there are no rows, so the click shows no box; the headers already carry
        // their captions.
        w.cmdRestore_Click();
        QVERIFY(MessageBoxSeam::shown().isEmpty());
        // Columns from FileName up to ColumnCount, compared with RestoreGrid's own captions.
        for (int column = RestoreGrid::FileName; column < RestoreGrid::ColumnCount; ++column)
            QCOMPARE(w.grid()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                     RestoreGrid::caption(column));
    }

    void hostileNamesWriteNothingOutside_data()
    {
        QTest::addColumn<QString>("name");
        // A link planted in the target by another user, to the outside folder.
        QTest::addColumn<QString>("link");
        // "../evil.txt" would land one level above the target, in outside/target.
        QTest::newRow("parent") << QStringLiteral("../evil.txt") << QString();
        // Read with backslashes as separators, "a\..\..\evil.txt" leads from target/inner through
        // a, back to inner and up to outside/target.
        QTest::newRow("inner parent, backslashes") << QStringLiteral("a\\..\\..\\evil.txt") << QString();
        // An absolute name that would land at the root of the file system.
        QTest::newRow("absolute") << QStringLiteral("/evil.txt") << QString();
        // The link is made as target/inner/docs and points at the outside folder, so the entry
        // would land there.
        QTest::newRow("through another user's link") << QStringLiteral("docs/evil.txt")
                                                     << QStringLiteral("docs");
    }

    void hostileNamesWriteNothingOutside()
    {
        QFETCH(QString, name);
        QFETCH(QString, link);
        // Handing a link to another owner with lchown needs root, so that row is skipped for other
        // users.
        if (!link.isEmpty() && ::geteuid() != 0)
            QSKIP("a link of another user needs root to make");
        const QString folder = freshFolder(QStringLiteral("hostile"));
        // The named entry is written first and good.txt after it; each archive has one entry to
        // refuse and one to restore.
        const QString script = QStringLiteral("import sys, zipfile\n"
                                              "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                              "z.writestr(zipfile.ZipInfo(sys.argv[2]), b'evil')\n"
                                              "z.writestr(zipfile.ZipInfo('good.txt'), b'good')\n"
                                              "z.close()\n");
        QCOMPARE(runTool(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"), script, folder + QStringLiteral("/h.zip"), name}),
                 0);
        const QString outside = freshFolder(QStringLiteral("outside"));
        // The target lies two levels below outside, so that every ".." of the rows still stays
        // below outside, where the walk below looks for files.
        const QString target = outside + QStringLiteral("/target/inner");
        QDir().mkpath(target);
        if (!link.isEmpty()) {
            const QString planted = target + QLatin1Char('/') + link;
            QVERIFY(QFile::link(outside, planted));
            // The link itself, not what it points to, goes to uid and gid 65534, which are not the
            // test's own.
            QCOMPARE(::lchown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
        }
        frmRestore w(context(folder));
        w.txtFileSearch->setText(QStringLiteral("*"));
        w.cmdSearch_Click();
        QCOMPARE(w.grid()->rowCount(), 2);
        selectRows(w, 0, 1);
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        restoreTo(w, target);
        QCOMPARE(shownHeads(), (QStringList{kQuestion, LangText(185)}));
        QVERIFY(shownTexts().last().contains(
            QStringLiteral("There was a problem restoring 1 (see the error log): evil.txt")));
        QCOMPARE(readFile(target + QStringLiteral("/good.txt")), QByteArray("good"));
        // Nothing but the good file was written anywhere below the outside folder.
        QDirIterator it(outside, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files.append(it.next());
        // good.txt is the one file found anywhere below outside.
        QCOMPARE(files, QStringList{target + QStringLiteral("/good.txt")});
        QVERIFY(!QFileInfo::exists(QStringLiteral("/evil.txt")));
    }

    // The owner restores into a shared sticky folder where another user planted a link to the
    // owner's private folder, or made a folder (0777) of theirs on the way. Nothing lands where
    // that user could change it, the owner's files stay as they were, and what was left out is
    // named with its cause.
    void othersLinksAndFoldersTakeNothing_data()
    {
        QTest::addColumn<QString>("theirFolder"); // made 0777 by another user
        QTest::addColumn<QString>("link");        // a link, to the owner's private folder
        QTest::addColumn<QString>("linkTo");      // or to this one below the shared folder
        QTest::addColumn<bool>("theirLink");      // owned by another user
        QTest::addColumn<QString>("chosen");      // below the base; "/" restores full paths
        QTest::addColumn<Tree>("shared");         // what the shared folder then holds
        QTest::addColumn<Tree>("mine");           // what the private folder then holds
        QTest::addColumn<QStringList>("leftOut");
        QTest::addColumn<QString>("cause");       // in the error log
        // The private folder as it is when nothing was written to it: its notes.txt still holds
        // "newer".
        const Tree untouched{{QStringLiteral("notes.txt"), "newer"}};
        const QStringList all{QStringLiteral("notes.txt"), QStringLiteral("secret.txt"),
                              QStringLiteral("c.txt")};
        // The two entries below docs, left out when docs is a folder of another user.
        const QStringList inDocs{QStringLiteral("secret.txt"), QStringLiteral("c.txt")};
        // Keys ending in "/" stand for empty folders: notes.txt restored beside another user's
        // docs folder, which stays empty.
        const Tree besideTheirs{{QStringLiteral("target/notes.txt"), "archived"},
                                {QStringLiteral("target/docs/"), ""}};
        const QString theirLinkCause = QStringLiteral("a link not made by you or root");
        const QString theirFolderCause = QStringLiteral("another user can change the folder");
        // The chosen folder is itself another user's link to the private folder: nothing is
        // restored and the private folder keeps its content.
        QTest::newRow("another user's link at the chosen folder")
            << QString() << QStringLiteral("restore-here") << QString() << true
            << QStringLiteral("shared/restore-here") << Tree() << untouched << all
            << theirLinkCause;
        // The link stands inside another user's 0777 folder; the cause that is logged is the
        // folder, not the link.
        QTest::newRow("another user's link in their 0777 folder")
            << QStringLiteral("theirs") << QStringLiteral("theirs/restore-here") << QString() << true
            << QStringLiteral("shared/theirs/restore-here") << Tree() << untouched << all
            << theirFolderCause;
        // The chosen folder does not exist yet inside another user's folder; it is not made, so
        // the shared folder holds only the empty theirs/.
        QTest::newRow("the chosen folder in another user's 0777 folder")
            << QStringLiteral("theirs") << QString() << QString() << false
            << QStringLiteral("shared/theirs/new")
            << Tree{{QStringLiteral("theirs/"), ""}} << untouched << all << theirFolderCause;
        // Only the docs folder on the way belongs to another user: notes.txt is restored and the
        // two entries below docs are left out.
        QTest::newRow("another user's 0777 folder on the way")
            << QStringLiteral("target/docs") << QString() << QString() << false
            << QStringLiteral("shared/target") << besideTheirs << untouched << inDocs
            << theirFolderCause;
        // Restoring full paths below "/" reaches the same folders through the prefix the archive
        // names carry, and so gives the same result.
        QTest::newRow("to / through another user's 0777 folder")
            << QStringLiteral("target/docs") << QString() << QString() << false
            << QStringLiteral("/")
            << besideTheirs << untouched << inDocs << theirFolderCause;
        // A link owned by the user is followed: all three files land in the private folder and
        // nothing is logged.
        QTest::newRow("the user's own link at the chosen folder is followed")
            << QString() << QStringLiteral("restore-here") << QString() << false
            << QStringLiteral("shared/restore-here") << Tree()
            << Tree{{QStringLiteral("notes.txt"), "archived"},
                    {QStringLiteral("docs/secret.txt"), "secret"},
                    {QStringLiteral("docs/sub/c.txt"), "c"}}
            << QStringList() << QString();
        // The user's own link points below another user's folder; nothing is restored through it.
        QTest::newRow("the user's own link into a folder below another user's")
            << QStringLiteral("theirs") << QStringLiteral("restore-here")
            << QStringLiteral("theirs/kept") << false << QStringLiteral("shared/restore-here")
            << Tree{{QStringLiteral("restore-here/"), ""}, {QStringLiteral("theirs/kept/"), ""}}
            << untouched << all
            << theirFolderCause;
    }

    void othersLinksAndFoldersTakeNothing()
    {
        QFETCH(QString, theirFolder);
        QFETCH(QString, link);
        QFETCH(QString, linkTo);
        QFETCH(bool, theirLink);
        QFETCH(QString, chosen);
        QFETCH(Tree, shared);
        QFETCH(Tree, mine);
        QFETCH(QStringList, leftOut);
        QFETCH(QString, cause);
        // Making a folder or link owned by another user needs root; other users skip these rows.
        if ((theirLink || !theirFolder.isEmpty()) && ::geteuid() != 0)
            QSKIP("a link or folder of another user needs root to make");
        const QString base = freshFolder(QStringLiteral("shared-restore"));
        const QString sharedFolder = base + QStringLiteral("/shared");
        const QString privateFolder = base + QStringLiteral("/private");
        makeTree(privateFolder, {{QStringLiteral("notes.txt"), "newer"}});
        // The private folder is 0700, so that only its owner can reach it.
        QVERIFY(QFile::setPermissions(privateFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ExeOwner));
        QVERIFY(QDir().mkpath(sharedFolder));
        // 01777 makes the shared folder writable by all with the sticky bit set.
        QCOMPARE(::chmod(QFile::encodeName(sharedFolder).constData(), 01777), 0);
        if (!theirFolder.isEmpty()) {
            const QByteArray theirs = QFile::encodeName(sharedFolder + QLatin1Char('/') + theirFolder);
            QVERIFY(QDir().mkpath(QFile::decodeName(theirs)));
            // The other user's folder is owned by 65534 and is made 0777, so that user, or anyone,
            // can change what lies in it.
            QCOMPARE(::chown(theirs.constData(), 65534, 65534), 0);
            QCOMPARE(::chmod(theirs.constData(), 0777), 0);
        }
        if (!link.isEmpty()) {
            const QByteArray planted = QFile::encodeName(sharedFolder + QLatin1Char('/') + link);
            const QString pointee = linkTo.isEmpty() ? privateFolder
                                                     : sharedFolder + QLatin1Char('/') + linkTo;
            // mkpath makes the folder the link points to, e.g. theirs/kept below another user's
            // folder.
            QVERIFY(QDir().mkpath(pointee));
            QCOMPARE(::symlink(QFile::encodeName(pointee).constData(), planted.constData()), 0);
            if (theirLink)
                QCOMPARE(::lchown(planted.constData(), 65534, 65534), 0);
        }
        // For "/" the archive names carry the shared folder without its leading slash, plus
        // "/target/": with a shared folder "/b/shared", "b/shared/target/notes.txt" is restored to
        // "/b/shared/target/notes.txt". Otherwise the names are plain.
        const QString prefix = chosen == QStringLiteral("/") ? sharedFolder.mid(1)
                                                                   + QStringLiteral("/target/")
                                                             : QString();
        const QString target = chosen == QStringLiteral("/") ? chosen
                                                             : base + QLatin1Char('/') + chosen;
        const QString folder = freshFolder(QStringLiteral("shared-restore-zip"));
        // The prefix reaches the script as argv[2]; it is empty unless full paths are restored.
        pythonZip(folder + QStringLiteral("/s.zip"),
                  QStringLiteral("p = sys.argv[2]\n"
                                 "z.writestr(p + 'notes.txt', b'archived')\n"
                                 "z.writestr(p + 'docs/secret.txt', b'secret')\n"
                                 "z.writestr(p + 'docs/sub/c.txt', b'c')"),
                  {prefix});
        const auto w = searchIn(folder, QStringLiteral("*"));
        QCOMPARE(w->grid()->rowCount(), 3);
        selectRows(*w, 0, 2);
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        // The log is read before the restore, so that only the lines this restore adds are
        // checked.
        const QByteArray logBefore = readFile(ErrorLogPath());
        restoreTo(*w, target);
        QCOMPARE(readTree(privateFolder), mine);
        QCOMPARE(readTree(sharedFolder), shared);
        // The summary head is text 185 when any file was left out and 186 when none was.
        QCOMPARE(shownHeads(), (QStringList{kQuestion, LangText(leftOut.isEmpty() ? 186 : 185)}));
        const QString summary = shownTexts().last();
        QVERIFY2(summary.contains(QStringLiteral("Restored below %1: %2 of 3.")
                                      .arg(target)
                                      .arg(3 - leftOut.size())),
                 qPrintable(summary));
        // "Nothing was restored" appears only when all three entries were left out.
        QCOMPARE(summary.contains(QStringLiteral("Nothing was restored: ")), leftOut.size() == 3);
        for (const QString& name : leftOut)
            QVERIFY2(summary.contains(name), qPrintable(summary));
        const QString logged = QString::fromUtf8(readFile(ErrorLogPath()).mid(logBefore.size()));
        // With no cause expected, the restore must add nothing to the error log.
        QVERIFY2(cause.isEmpty() ? logged.isEmpty() : logged.contains(cause), qPrintable(logged));
    }

    // Only the file's row is restored: the folder made for it still gets the mode its own entry
    // stores, so the names in a private folder stay private.
    void aFolderMadeForAFileTakesItsEntrysMode()
    {
        const QString folder = freshFolder(QStringLiteral("folder-mode"));
        // A folder entry priv/ made on Unix (create_system 3), whose external_attr holds the
        // MS-DOS directory bit 0x10 and, in its upper 16 bits, the Unix mode of a folder with
        // 0700; then a file inside it.
        pythonZip(folder + QStringLiteral("/m.zip"),
                  QStringLiteral("info = zipfile.ZipInfo('priv/')\n"
                                 "info.create_system = 3\n"
                                 "info.external_attr = 0x10 | ((stat.S_IFDIR | 0o700) << 16)\n"
                                 "z.writestr(info, b'')\n"
                                 "z.writestr('priv/x.txt', b'x')"));
        // Only x.txt matches, so the row of the folder entry is not restored.
        const auto w = searchIn(folder, QStringLiteral("x.txt"));
        QCOMPARE(w->grid()->rowCount(), 1);
        const QString target = freshFolder(QStringLiteral("folder-mode-target"));
        selectRows(*w, 0, 0);
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        restoreTo(*w, target);
        QCOMPARE(readFile(target + QStringLiteral("/priv/x.txt")), QByteArray("x"));
        // The User flags of Qt describe the current user, who owns the folder, so owner-only
        // access shows as both Owner and User flags: the folder is 0700.
        QCOMPARE(QFileInfo(target + QStringLiteral("/priv")).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                     | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    }

    void typingAFolderCreatesNothing()
    {
        const QString base = freshFolder(QStringLiteral("typing"));
        // The window opens on a folder that does not exist, does not make it, and lists only one
        // entry, text 243.
        frmRestore w(context(base + QStringLiteral("/missing")));
        QVERIFY(!QFileInfo::exists(base + QStringLiteral("/missing")));
        QCOMPARE(w.List3->count(), 1);
        w.txtPathSearch->clear();
        // keyClicks types one character at a time, each a new path for the window to look at; none
        // of these paths is made.
        QTest::keyClicks(w.txtPathSearch, base + QStringLiteral("/new"));
        QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(w.List3->count(), 1);
        QCOMPARE(w.List3->item(0)->text(), LangText(243));
        // A path of blanks gives an empty list, without even text 243.
        w.txtPathSearch->setText(QStringLiteral("   "));
        QCOMPARE(w.List3->count(), 0);
        // The list follows once the folder is there; any case of the extension counts.
        writeFile(base + QStringLiteral("/new/B.CRY"), "x");
        writeFile(base + QStringLiteral("/new/a.zip"), "x");
        writeFile(base + QStringLiteral("/new/.hidden.zip"), "x");
        w.txtPathSearch->setText(base + QStringLiteral("/new"));
        QCOMPARE(w.List3->count(), 3);
        QCOMPARE(w.List3->item(1)->text(), QStringLiteral("B.CRY"));
        QVERIFY(w.List3->item(0)->isSelected());
    }

    void settingsOutliveTheWindow()
    {
        {
            frmRestore w(context(m_zipFlat));
            // A window on its first use starts with "*.*", case ignored and the context's
            // password.
            QCOMPARE(w.txtFileSearch->text(), QStringLiteral("*.*"));
            QVERIFY(!w.chkCaseSensitive->isChecked());
            QCOMPARE(w.txtEncryptPassword->text(), kPassword);
            w.txtFileSearch->setText(QStringLiteral("*.doc"));
            w.chkCaseSensitive->setChecked(true);
            w.show();
            // Closed through the toolbar's exitsearch action; the window must be shown for that,
            // and QTRY waits until it is hidden.
            w.tbTools->findChild<QAction*>(QStringLiteral("exitsearch"))->trigger();
            QTRY_VERIFY(!w.isVisible());
        }
        // A second window reads back the pattern and case choice of the first.
        frmRestore again(context(m_zipFlat));
        QCOMPARE(again.txtFileSearch->text(), QStringLiteral("*.doc"));
        QVERIFY(again.chkCaseSensitive->isChecked());
    }

    void closingWhileSearchingCancelsAndClosesOnce()
    {
        const QString folder = freshFolder(QStringLiteral("busy"));
        for (const char* name : {"a.zip", "b.zip", "c.zip"})
            infoZip(folder + QLatin1Char('/') + QString::fromLatin1(name), {QStringLiteral("-qrD")});
        frmRestore w(context(folder));
        w.txtFileSearch->setText(QStringLiteral("*"));
        w.show();
        int finished = 0;
        // Counts how often the dialog finishes; closing while busy must finish it exactly once.
        connect(&w, &QDialog::finished, this, [&finished] { ++finished; });
        // Served while the first archive is searched: a second search, then a close.
        QTimer::singleShot(0, &w, [&w] {
            QVERIFY(w.isBusy());
            w.cmdSearch_Click();
            w.close();
            QVERIFY(w.isVisible());
        });
        w.cmdSearch_Click();
        // The cancel took effect within the first archive or right after it.
        QCOMPARE(w.lblSearchedArchives->text(), QStringLiteral("1"));
        QVERIFY(w.grid()->rowCount() <= int(kFiles.size()));
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(finished, 1);
        QVERIFY(!w.isBusy());
    }

    void rowsKeepTheArchiveTheyWereFoundIn()
    {
        const QString a = freshFolder(QStringLiteral("folder-a"));
        const QString b = freshFolder(QStringLiteral("folder-b"));
        pythonZip(a + QStringLiteral("/same.zip"), QStringLiteral("z.writestr('f.txt', b'from A')"));
        pythonZip(b + QStringLiteral("/same.zip"), QStringLiteral("z.writestr('f.txt', b'from B')"));
        const auto w = searchIn(a, QStringLiteral("f.txt"));
        QCOMPARE(w->grid()->rowCount(), 1);
        // The path is changed after the search; each row keeps the archive it was found in, so the
        // restore brings back A's file.
        w->txtPathSearch->setText(b); // typed after the search: the rows still come from A
        const QString target = freshFolder(QStringLiteral("target"));
        selectRows(*w, 0, 0);
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        restoreTo(*w, target);
        QCOMPARE(readTree(target), (Tree{{QStringLiteral("f.txt"), "from A"}}));
        QCOMPARE(shownHeads().last(), LangText(186));
    }

    // One entry with a byte flipped, two of one name, and an archive that is no archive.
    void everyReadableEntryIsListedAndADamagedOneFailsByName()
    {
        const QString folder = freshFolder(QStringLiteral("partly"));
        // Twenty files, file07 stored uncompressed so that a flipped byte in its data leaves the
        // stream readable and only its CRC fails; twice.txt is written twice.
        pythonZip(folder + QStringLiteral("/partly.zip"),
                  QStringLiteral("for i in range(20):\n"
                                 "    z.writestr('docs/file%02d.txt' % i, b'content %d ' % i * 500,\n"
                                 "               zipfile.ZIP_STORED if i == 7 else zipfile.ZIP_DEFLATED)\n"
                                 "z.writestr('twice.txt', b'first')\n"
                                 "z.writestr('twice.txt', b'second')"));
        QByteArray bytes = readFile(folder + QStringLiteral("/partly.zip"));
        // The first place the name occurs is the entry's local header, and its data follows the
        // name. With the 15-character name, 40 bytes on lands 25 bytes into file07's 5000 bytes of
        // stored data.
        const qsizetype at = bytes.indexOf("docs/file07.txt") + 40;
        // XOR with 0x55 changes the byte, whatever its value was.
        bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
        writeFile(folder + QStringLiteral("/partly.zip"), bytes);
        // 3000 bytes of 'x': a file with a ZIP ending that is no archive.
        writeFile(folder + QStringLiteral("/broken.zip"), QByteArray(3000, 'x'));
        QString out;
        // unzip's test run is expected to return 2 and to name file07.txt, so the damage is known
        // to sit in that entry before the window sees it.
        QCOMPARE(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), folder + QStringLiteral("/partly.zip")}, &out), 2);
        QVERIFY2(out.contains(QStringLiteral("file07.txt")), qPrintable(out));

        const auto w = searchIn(folder, QStringLiteral("*.txt"));
        // All entries of the readable archive are rows: 20 files and both twice.txt, 22 in all;
        // broken.zip adds none and is named in the note.
        QCOMPARE(w->grid()->rowCount(), 22);
        QVERIFY(w->lblSearchNote->isVisibleTo(w.get()));
        QVERIFY2(w->lblSearchNote->text().contains(QStringLiteral("1 archive could not be read at all: "))
                     && w->lblSearchNote->text().contains(QStringLiteral("broken.zip")),
                 qPrintable(w->lblSearchNote->text()));
        const QString target = freshFolder(QStringLiteral("target"));
        selectRows(*w, 0, w->grid()->rowCount() - 1);
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        restoreTo(*w, target);
        // Only one row fails, and the summary names it by its file name.
        QCOMPARE(shownHeads(), (QStringList{kQuestion, LangText(185)}));
        QVERIFY2(shownTexts().last().contains(
                     QStringLiteral("There was a problem restoring 1 (see the error log): file07.txt")),
                 qPrintable(shownTexts().last()));
        const QByteArray log = readFile(ErrorLogPath());
        // The log names the entry's full stored name and the CRC failure.
        QVERIFY(log.contains("docs/file07.txt") && log.contains("CRC"));
        const Tree back = readTree(target);
        QCOMPARE(back.size(), 20); // 19 good files and the later of the two
        QVERIFY(!back.contains(QStringLiteral("docs/file07.txt")));
        QCOMPARE(back.value(QStringLiteral("docs/file08.txt")), QByteArray("content 8 ").repeated(500));
        // Of the two twice.txt entries, the content of the second is the one left in the target.
        QCOMPARE(back.value(QStringLiteral("twice.txt")), QByteArray("second"));
    }

    void theWindowSaysWhenNothingIsFound_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("found");
        // A pattern without a wildcard must match the whole name, so "größe" does not find
        // "Größe.txt".
        QTest::newRow("no wildcard, no such name") << QStringLiteral("größe") << 0;
        // With case ignored, the letters ö and ß match whatever their case.
        QTest::newRow("no wildcard, other case") << QStringLiteral("größe.txt") << 1;
        // Upper-case non-ASCII letters in a wildcard pattern still match "Größe.txt".
        QTest::newRow("wildcard") << QStringLiteral("*ÖßE*") << 1;
        QTest::newRow("wildcard, nothing") << QStringLiteral("*.pdf") << 0;
    }

    void theWindowSaysWhenNothingIsFound()
    {
        QFETCH(QString, pattern);
        QFETCH(int, found);
        const QString source = freshFolder(QStringLiteral("umlauts"));
        makeTree(source, {{QStringLiteral("Größe.txt"), "size"}});
        const QString folder = freshFolder(QStringLiteral("umlaut-zip"));
        QCOMPARE(runTool(QStringLiteral("zip"), {QStringLiteral("-q"), folder + QStringLiteral("/u.zip"),
                                                  QStringLiteral("Größe.txt")},
                         nullptr, source),
                 0);
        const auto w = searchIn(folder, pattern);
        QCOMPARE(w->grid()->rowCount(), found);
        // The note is shown only when nothing was found, and it quotes the pattern and the number
        // of archives searched.
        QCOMPARE(w->lblSearchNote->isVisibleTo(w.get()), found == 0);
        if (found == 0)
            QCOMPARE(w->lblSearchNote->text(),
                     QStringLiteral("No file name matches \"%1\" in 1 archive.").arg(pattern));
        else
            QCOMPARE(cell(*w, 0, RestoreGrid::FileName), QStringLiteral("Größe.txt"));
        // Whether or not something is found, the search shows no box.
        QVERIFY(MessageBoxSeam::shown().isEmpty());
    }

    void emptyFoldersAreRowsAndComeBack()
    {
        const QString source = freshFolder(QStringLiteral("with-empty"));
        // Keys ending in "/" make empty folders: empty/ and full/inner empty/.
        makeTree(source, {{QStringLiteral("full/a.txt"), "a"}, {QStringLiteral("empty/"), {}},
                          {QStringLiteral("full/inner empty/"), {}}});
        const QString folder = freshFolder(QStringLiteral("empty-zip"));
        QCOMPARE(runTool(QStringLiteral("zip"), {QStringLiteral("-qr"), folder + QStringLiteral("/e.zip"),
                                                  QStringLiteral(".")},
                         nullptr, source),
                 0);
        const auto w = searchIn(folder, QStringLiteral("*"));
        // The empty folders are rows, while full/, which holds a file, is not.
        QCOMPARE(storedNames(*w), (QStringList{QStringLiteral("empty/"), QStringLiteral("full/a.txt"),
                                              QStringLiteral("full/inner empty/")}));
        QCOMPARE(w->lblSearchedFiles->text(), QStringLiteral("3"));
        const QString target = freshFolder(QStringLiteral("target"));
        selectRows(*w, 0, 2);
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        restoreTo(*w, target);
        // The restore makes the empty folders again beside the file.
        QCOMPARE(readTree(target), (Tree{{QStringLiteral("empty/"), {}}, {QStringLiteral("full/a.txt"), "a"},
                                         {QStringLiteral("full/inner empty/"), {}}}));
        // Found by the folder's own name.
        w->txtFileSearch->setText(QStringLiteral("inner*"));
        w->cmdSearch_Click();
        QCOMPARE(storedNames(*w), QStringList{QStringLiteral("full/inner empty/")});
    }

    void returnInThePatternBoxSearches()
    {
        frmRestore w(context(m_zipFlat));
        int dialogs = 0;
        // Counts folder dialogs; Return in the pattern box must search, not press the folder
        // button, and must not close the window.
        WidgetDialogs::setFolderAnswer([&dialogs](const QString&, const QString&) {
            ++dialogs;
            return QString();
        });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.txtFileSearch->setFocus();
        w.txtFileSearch->setText(QStringLiteral("readme"));
        w.chkCaseSensitive->setChecked(false);
        QTest::keyClick(w.txtFileSearch, Qt::Key_Return);
        WidgetDialogs::setFolderAnswer({});
        QCOMPARE(dialogs, 0);
        QCOMPARE(storedNames(w), QStringList{QStringLiteral("README")});
        QVERIFY(w.isVisible());
    }

    // From the keyboard alone: Return searches, Tab reaches the grid and leaves it for the
    // restore command, Return on the current row restores it, Ctrl+Return does from any box.
    void theKeyboardSearchesAndRestores()
    {
        const QString target = freshFolder(QStringLiteral("by-keys"));
        frmRestore w(context(m_zipFlat));
        // Drive1 takes typed text, so the target is set without the list.
        w.Drive1->setCurrentText(target);
        w.chkCaseSensitive->setChecked(false);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The pattern box has focus when the window becomes active.
        QCOMPARE(QApplication::focusWidget(), w.txtFileSearch); // where a search begins
        w.txtFileSearch->setText(QStringLiteral("readme"));
        QTest::keyClick(w.txtFileSearch, Qt::Key_Return);
        QCOMPARE(storedNames(w), QStringList{QStringLiteral("README")});
        QVERIFY(w.sbStatusBar->currentMessage().contains(QStringLiteral("1 file found")));
        // Tab is pressed until the grid has focus, at most 20 times, so a focus chain that never
        // reaches it fails the test instead of looping.
        for (int presses = 0; QApplication::focusWidget() != w.FG3 && presses < 20; ++presses)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.FG3);
        QVERIFY(w.FG3->selectionModel()->isRowSelected(0)); // the row the keys act on is shown
        // No keeps existing files; README is not there yet, so it is still restored, and Ok
        // answers the summary.
        MessageBoxSeam::scriptAnswer(MsgResult::No);
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        QTest::keyClick(w.FG3, Qt::Key_Return);
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/README")));
        QVERIFY(w.sbStatusBar->currentMessage().contains(QStringLiteral("1 of 1")));
        // Tab leaves the grid for the restore command of the toolbar.
        QTest::keyClick(w.FG3, Qt::Key_Tab);
        QWidget* command = w.tbTools->widgetForAction(
            w.tbTools->findChild<QAction*>(QStringLiteral("restore")));
        QCOMPARE(QApplication::focusWidget(), command);
        // README is removed before each further restore, so that every restore must write it
        // again.
        QVERIFY(QFile::remove(target + QStringLiteral("/README")));
        MessageBoxSeam::scriptAnswer(MsgResult::No);
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        // Space on the toolbar's restore button starts a restore.
        QTest::keyClick(command, Qt::Key_Space);
        QVERIFY(QFile::remove(target + QStringLiteral("/README")));
        MessageBoxSeam::scriptAnswer(MsgResult::No);
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        w.txtFileSearch->setFocus();
        // Ctrl+Return in the pattern box restores, as the comment above the test says for any box.
        QTest::keyClick(w.txtFileSearch, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/README")));
    }

    void theGridTakesTheWindowsHeight()
    {
        frmRestore w(context(m_zipFlat));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QList<int> heights;
        for (int height : {700, 1000}) {
            // QTRY waits for the window manager to apply the size, and processEvents lets the
            // layout place the grid before it is measured.
            w.resize(900, height);
            QTRY_COMPARE(w.height(), height);
            QApplication::processEvents();
            heights.append(w.FG3->height());
        }
        // Every pixel the window grows goes to the grid, which shows most of the window.
        QCOMPARE(heights.last() - heights.first(), 300);
        QVERIFY2(heights.first() >= 700 / 2, qPrintable(QString::number(heights.first())));
    }

    void restoresBelowAFolderOfTheUsersChoice()
    {
        frmRestore w(context(m_zipFolders));
        // The restore target starts at "/", and the folder dialog starts from there as well.
        QCOMPARE(w.Drive1->currentText(), QStringLiteral("/"));
        // The chosen folder does not exist yet; the restore makes it.
        const QString chosen = freshFolder(QStringLiteral("chosen")) + QStringLiteral("/new folder");
        QString start;
        WidgetDialogs::setFolderAnswer([&](const QString&, const QString& from) {
            start = from;
            return chosen;
        });
        QTest::mouseClick(w.cmdRestorePath, Qt::LeftButton);
        WidgetDialogs::setFolderAnswer({});
        QCOMPARE(start, QStringLiteral("/"));
        QCOMPARE(w.Drive1->currentText(), chosen);
        w.txtFileSearch->setText(QStringLiteral("Bericht*"));
        w.cmdSearch_Click();
        QCOMPARE(w.grid()->rowCount(), 1);
        selectRows(w, 0, 0);
        // Only the question is scripted; No keeps existing files, and the chosen folder is new and
        // empty.
        MessageBoxSeam::scriptAnswer(MsgResult::No);
        w.cmdRestore_Click();
        const QString stored = QStringLiteral("My Files/Bericht für März.txt");
        QCOMPARE(readTree(chosen), (Tree{{stored, kFiles.value(stored)}}));
        QCOMPARE(shownTexts().first(),
                 QStringLiteral("1 file goes below %1, each at the path it has in its archive.\n\n"
                                "Overwrite existing files ?")
                     .arg(chosen));
        QCOMPARE(shownTexts().last(),
                 LangText(187) + QStringLiteral("\n\nRestored below %1: 1 of 1.").arg(chosen));
        // A folder that is no full path is asked for again, before anything is written.
        MessageBoxSeam::clearShown();
        // A relative path gives one box asking for the folder, and no "relative" folder is made in
        // the working folder.
        w.Drive1->setCurrentText(QStringLiteral("relative/place"));
        w.cmdRestore_Click();
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QVERIFY(shownTexts().first().startsWith(QStringLiteral("Choose the folder to restore to")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("relative")));
    }

    // ~/Documents moved to another disk: restoring in place writes through the user's link.
    void inPlaceRestoreFollowsTheUsersLinkedFolder()
    {
        const QString root = freshFolder(QStringLiteral("in-place"));
        const QString moved = freshFolder(QStringLiteral("data-docs"));
        makeTree(root, {{QStringLiteral("home/user/keep.txt"), "keep"}});
        // home/user/Documents is a link made by the test's own user to a folder elsewhere.
        QVERIFY(QFile::link(moved, root + QStringLiteral("/home/user/Documents")));
        const QString folder = freshFolder(QStringLiteral("in-place-zip"));
        pythonZip(folder + QStringLiteral("/p.zip"),
                  QStringLiteral("z.writestr('home/user/Documents/letter.txt', b'dear')"));
        const auto w = searchIn(folder, QStringLiteral("letter.txt"));
        QCOMPARE(w->grid()->rowCount(), 1);
        selectRows(*w, 0, 0);
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        restoreTo(*w, root);
        QCOMPARE(shownHeads().last(), LangText(186));
        // The file lands in the folder the link points to, and the link stays a link rather than
        // being replaced by a folder.
        QCOMPARE(readTree(moved), (Tree{{QStringLiteral("letter.txt"), "dear"}}));
        QVERIFY(QFileInfo(root + QStringLiteral("/home/user/Documents")).isSymLink());
    }

    // Rows that all fail (a file stands where their folder goes): counted and named in one
    // summary, no box each.
    void failuresAreToldInOneSummary()
    {
        const QString folder = freshFolder(QStringLiteral("big"));
        // Fifteen entries of 10240 bytes each, all below sub/.
        pythonZip(folder + QStringLiteral("/big.zip"),
                  QStringLiteral("for i in range(15):\n"
                                 "    z.writestr('sub/f%02d.bin' % i, bytes(range(256)) * 40)"));
        const auto w = searchIn(folder, QStringLiteral("*.bin"));
        QCOMPARE(w->grid()->rowCount(), 15);
        const QString target = freshFolder(QStringLiteral("target"));
        // A file named sub stands where the entries' folder must go, so every row fails.
        writeFile(target + QStringLiteral("/sub"), "in the way");
        selectRows(*w, 0, 14);
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        // The log lines already holding cmdRestore_Click are counted, so that only those of this
        // restore are checked.
        const qsizetype logBefore = readFile(ErrorLogPath()).count("cmdRestore_Click");
        restoreTo(*w, target);
        QCOMPARE(shownHeads(), (QStringList{kQuestion, LangText(185)}));
        const QString summary = shownTexts().last();
        // The summary names the first ten rows, f00.bin to f09.bin, and then counts the remaining
        // 15 - 10 = 5.
        QVERIFY2(summary.contains(QStringLiteral("Restored below %1: 0 of 15.").arg(target))
                     && summary.contains(QStringLiteral("There was a problem restoring 15 (see the "
                                                        "error log): f00.bin, f01.bin"))
                     && summary.contains(QStringLiteral("f09.bin, and 5 more")),
                 qPrintable(summary));
        // One log line per failed row: 15.
        QCOMPARE(readFile(ErrorLogPath()).count("cmdRestore_Click") - logBefore, 15);
        QCOMPARE(readTree(target), (Tree{{QStringLiteral("sub"), "in the way"}}));
    }

    // Cancelled once the first file is whole, while others are being written on other cores:
    // what was restored is whole and counted, nothing half written is left.
    void aRestoreCanBeCancelled()
    {
        const QString folder = freshFolder(QStringLiteral("long"));
        const QString source = freshFolder(QStringLiteral("long-source"));
        // Each of the 24 parts is 2 << 20 random bytes written as hex, so 4 << 20 bytes; the same
        // data goes into the source folder for comparing.
        pythonZip(folder + QStringLiteral("/long.zip"),
                  QStringLiteral(
                      "import random, os\n"
                      "for i in range(24):\n"
                      "    data = random.Random(i).randbytes(2 << 20).hex().encode()\n"
                      "    open(os.path.join(sys.argv[2], 'part%02d.txt' % i), 'wb').write(data)\n"
                      "    z.writestr('part%02d.txt' % i, data)"),
                  {source});
        const auto w = searchIn(folder, QStringLiteral("*"));
        QCOMPARE(w->grid()->rowCount(), 24);
        const QString target = freshFolder(QStringLiteral("target"));
        selectRows(*w, 0, 23);
        bool cancelOpen = false;
        QTimer watch;
        // Polls every millisecond; the presenter starts it only when the question is answered, so
        // polling happens during the restore itself.
        watch.setInterval(1);
        // Two files under their own names: restored whole.
        connect(&watch, &QTimer::timeout, w.get(), [&] {
            int full = 0;
            // QDir::Files without QDir::Hidden leaves out names that start with a dot, so only
            // files under their own names are counted, and only when they reach 4 << 20 bytes.
            for (const QFileInfo& file : QDir(target).entryInfoList(QDir::Files))
                full += file.size() == 4 << 20 ? 1 : 0;
            if (full < 2)
                return;
            QAction* cancel = w->tbTools->findChild<QAction*>(QStringLiteral("cancel"));
            // The cancel command must be open while the restore runs.
            cancelOpen = cancel->isEnabled();
            cancel->trigger();
            watch.stop();
        });
        MessageBoxSeam::setPresenter([&](const MsgRequest& box) {
            if (box.buttons == MsgButtons::YesNo)
                watch.start();
            return box.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
        });
        restoreTo(*w, target);
        MessageBoxSeam::setPresenter({});
        QVERIFY(cancelOpen);
        const Tree back = readTree(target);
        // At least one file came back whole and not all 24.
        QVERIFY2(back.size() >= 1 && back.size() < 24, qPrintable(QString::number(back.size())));
        // Each file in the target equals its source, so nothing half written stands under an
        // entry's name.
        for (auto it = back.cbegin(); it != back.cend(); ++it)
            QVERIFY2(it.value() == readFile(source + QLatin1Char('/') + it.key()),
                     qPrintable(it.key()));
        QVERIFY2(
            shownTexts().last().contains(
                QStringLiteral("Restored below %1: %2 of 24.").arg(target).arg(back.size()))
                && shownTexts().last().startsWith(QStringLiteral("The restore was cancelled.")),
            qPrintable(shownTexts().last()));
        // After the cancel the window is idle again and the cancel command is closed.
        QVERIFY(!w->isBusy());
        QVERIFY(!w->tbTools->findChild<QAction*>(QStringLiteral("cancel"))->isEnabled());
    }

    // What a screen reader hears for each box and button: a name of its own, never one that
    // another control of the window has, and for a box its caption's words.
    void everyBoxAndButtonHasTheNameOfItsCaption()
    {
        frmRestore w(context(m_zipFlat));
        w.show(); // the toolbar lays its buttons out when shown
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QMap<QString, QString> owners;
        QStringList faults;
        QList<QWidget*> controls;
        for (QWidget* control : w.findChildren<QWidget*>()) {
            // Only visible line edits, buttons, combo boxes and list widgets are checked; at least
            // 12 of them must be there.
            if (control->isVisibleTo(&w)
                && (qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractButton*>(control)
                    || qobject_cast<QComboBox*>(control) || qobject_cast<QListWidget*>(control)))
                controls.append(control);
        }
        QVERIFY(controls.size() >= 12);
        for (QWidget* control : controls) {
            // A button without a name of its own is read by its caption.
            QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(control);
            // A control's own accessible name counts first; a button without one is read by the
            // name the accessibility interface builds from its caption.
            const QString name = !control->accessibleName().isEmpty() || !qobject_cast<QAbstractButton*>(control)
                ? control->accessibleName()
                : reader->text(QAccessible::Name);
            // The object name, or the class name when it has none, names the control in a fault.
            const QString shown = control->objectName().isEmpty()
                ? QString::fromLatin1(control->metaObject()->className())
                : control->objectName();
            // The typed part of an editable box is that box to a reader.
            if (auto* box = qobject_cast<QComboBox*>(control->parentWidget()); box && qobject_cast<QLineEdit*>(control)) {
                if (name != box->accessibleName())
                    faults << QStringLiteral("%1 is not named as its box").arg(shown);
                continue;
            }
            // An empty name, or "..." as on a browse button, counts as no name.
            if (name.trimmed().isEmpty() || name == QStringLiteral("..."))
                faults << QStringLiteral("no name: ") + shown;
            else if (owners.contains(name))
                faults << QStringLiteral("\"%1\" twice: %2 and %3").arg(name, owners.value(name), shown);
            // Recorded even after a fault, so a third control with the same name is reported too.
            owners.insert(name, shown);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        // A caption above a row of box and button names the box.
        for (const QFormLayout* layout : w.findChildren<QFormLayout*>()) {
            for (int row = 0; row < layout->rowCount(); ++row) {
                QLayoutItem* caption = layout->itemAt(row, QFormLayout::LabelRole);
                QLayoutItem* field = layout->itemAt(row, QFormLayout::FieldRole);
                auto* label = caption ? qobject_cast<QLabel*>(caption->widget()) : nullptr;
                if (!label || label->text().isEmpty() || !field)
                    continue;
                // A field that is a layout, such as a box followed by a button, is checked through
                // its first widget.
                QWidget* box = field->widget() ? field->widget() : field->layout()->itemAt(0)->widget();
                QCOMPARE(label->buddy(), box); // the reader's "labelled by"
                // The box's name is the caption without " :" and with its blanks simplified.
                QCOMPARE(box->accessibleName(), label->text().remove(QStringLiteral(" :")).simplified());
            }
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(w.txtPathSearch)->text(QAccessible::Name),
                 QStringLiteral("Archive directory"));
    }

    void mainWindowStepsAsideForTheRestoreWindow()
    {
        frmMain_BackUp main;
        // The global is set to the main window for this test and reset at its end, so later tests
        // hold no pointer to a destroyed window.
        g_frmMain = &main;
        main.show();
        main.txtPathBackUp->setText(m_zipFlat);
        main.txtEncryptPassword->setText(QStringLiteral("from the profile"));
        main.txtNews->setText(QStringLiteral("Backup finished"));
        bool seen = false;
        // The restore window runs modally from the action, so this zero timer fires inside its
        // event loop, checks what it took over from the main window and then closes it.
        QTimer::singleShot(0, &main, [&] {
            auto* restore = qobject_cast<frmRestore*>(QApplication::activeModalWidget());
            QVERIFY(restore);
            seen = true;
            QVERIFY(!main.isVisible());
            QCOMPARE(restore->txtPathSearch->text(), m_zipFlat);
            QCOMPARE(restore->txtEncryptPassword->text(), QStringLiteral("from the profile"));
            QCOMPARE(restore->List3->count(), 2);
            // Its bottom line tells its own work, not the main window's last words.
            QVERIFY(restore->sbStatusBar->currentMessage() != QStringLiteral("Backup finished"));
            restore->close();
        });
        // trigger returns only once the restore window is closed; the main window is then shown
        // again.
        main.tbTools->findChild<QAction*>(QStringLiteral("Restore"))->trigger();
        QVERIFY(seen);
        QVERIFY(main.isVisible());
        g_frmMain = nullptr;
    }

    // A signal that asks the program to end (a shutdown's SIGTERM) in the middle of a large
    // entry cancels the restore: the file half written is taken away, nothing stands under the
    // entry's name, and the program's windows close.
    void aStopSignalDuringARestoreLeavesNoHalfFile()
    {
        const QString folder = freshFolder(QStringLiteral("stopped"));
        // 512 MiB of zero bytes, so that writing the one entry lasts across many polls of the
        // watch timer.
        pythonZip(folder + QStringLiteral("/big.zip"), QStringLiteral("z.writestr('big.bin', bytes(512 << 20))"));
        const QString target = freshFolder(QStringLiteral("stopped-target"));
        frmMain_BackUp main;
        g_frmMain = &main;
        main.show();
        main.txtPathBackUp->setText(folder);
        // Turns a stop signal into stopBySignal on the main window; received reports which signal
        // came.
        const StopSignals stops([&main](int signal) { main.stopBySignal(StopSignals::name(signal)); });
        bool raised = false;
        QTimer watch;
        watch.setInterval(1);
        // Once the file, under whatever name, holds its first bytes.
        connect(&watch, &QTimer::timeout, &main, [&] {
            // The file counts under its own name or as a hidden ".big.bin.part…" file, once either
            // holds bytes.
            const QFileInfoList written = QDir(target).entryInfoList(
                {QStringLiteral("big.bin"), QStringLiteral(".big.bin.part*")}, QDir::Files | QDir::Hidden);
            if (written.isEmpty() || written.first().size() == 0)
                return;
            watch.stop();
            raised = true;
            ::raise(SIGTERM);
        });
        MessageBoxSeam::setPresenter([&](const MsgRequest& box) {
            if (box.buttons == MsgButtons::YesNo)
                watch.start();
            return box.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
        });
        // Runs inside the restore window's modal loop: search, select the one row, restore.
        QTimer::singleShot(0, &main, [&] {
            auto* restore = qobject_cast<frmRestore*>(QApplication::activeModalWidget());
            QVERIFY(restore);
            restore->txtFileSearch->setText(QStringLiteral("big.bin"));
            restore->cmdSearch_Click();
            QCOMPARE(restore->grid()->rowCount(), 1);
            selectRows(*restore, 0, 0);
            // A window that went on after the signal is closed, so that the test ends.
            QTimer::singleShot(20000, restore, [restore] { restore->close(); });
            restoreTo(*restore, target);
        });
        main.tbTools->findChild<QAction*>(QStringLiteral("Restore"))->trigger();
        MessageBoxSeam::setPresenter({});
        QVERIFY(raised);
        QCOMPARE(stops.received(), SIGTERM);
        QTRY_VERIFY(!main.isVisible());
        // Neither big.bin nor a part file, hidden or not, is left in the target.
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        g_frmMain = nullptr;
    }
};

// Creates the application object the widgets need and runs the private slots in the order they are
// declared, each data row on its own.
QTEST_MAIN(tst_frmRestore)
#include "tst_frmRestore.moc"
