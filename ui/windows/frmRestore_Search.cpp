/*
 * Searches the chosen archives of a folder for entries whose file name matches a pattern and lists
 * them in the grid. cmdSearch_Click checks the inputs and takes the chosen list lines. For each
 * archive, searchArchive opens it through openForSearch, which decrypts an encrypted one to a
 * temporary copy first, and searchEntries matches its entries. A SearchState lives for one search
 * and carries the counters, the decrypted copy and the unreadable archives. pumpWhileSearching
 * serves window messages at intervals; that is where a cancel sets cancelSearch for the loops to
 * see.
 */
#include <optional>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QSet>
#include <QStatusBar>

#include "DecryptedCopy.h"
#include "Events.h"
#include "Globals.h"
#include "MessageBox.h"
#include "QEV_ErrorLog.h"
#include "QEV_Language.h"
#include "RestoreGrid.h"
#include "Wildcard.h"
#include "ZipArchive.h"
#include "frmRestore.h"

namespace {

QString searchLabel() { return FormularLabel("cmdSearch_Click", "frmRestore"); }

// The extension must follow a dot, in any case: "Week.ZIP" matches "zip", "backupzip" does not.
bool isArchiveName(const QString& name, const char* extension)
{
    return name.endsWith(QLatin1Char('.') + QString::fromLatin1(extension), Qt::CaseInsensitive);
}

void checkFailed(const QString& text, MsgIcon icon)
{
    MsgBox(text, MsgButtons::Ok, icon, QStringLiteral("Error"));
}

// Backslashes become slashes so names stored with either separator compare alike with the folder
// set.
QString normalised(const QString& name) { return QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')); }

// The folders that hold an entry: a stored folder outside this set is empty and is found like
// a file, since restoring its files would not bring it back.
QSet<QString> filledFolders(const ZipFiles& files)
{
    // Every folder prefix of every entry is taken, up to and including its slash:
    // "docs/2020/a.txt" adds "docs/" and "docs/2020/".
    QSet<QString> filled;
    for (int j = 0; j < files.Count(); ++j) {
        const QString name = normalised(files.Item(j).Name());
        // A slash that ends the name is not cut at, so a folder entry such as "docs/" does not
        // fill itself; it counts as filled only when another entry lies below it.
        for (qsizetype cut = name.indexOf(QLatin1Char('/')); cut >= 0 && cut + 1 < name.size();
             cut = name.indexOf(QLatin1Char('/'), cut + 1))
            filled.insert(name.left(cut + 1));
    }
    return filled;
}

QString plural(qint64 count, const char* one, const char* many)
{
    return QString::number(count) + QLatin1Char(' ')
        + QString::fromLatin1(count == 1 ? one : many);
}

} // namespace

// One search's values, made in cmdSearch_Click and gone when it returns.
struct frmRestore::SearchState
{
    QString folder;
    QString pattern;
    bool caseSensitive = false;
    QString archive; // the archive being searched, as listed
    qint64 searchedFiles = 0;
    qint64 foundFiles = 0;
    qint64 foundArchives = 0;
    qint64 searchedArchives = 0;
    QStringList unreadable; // archives that could not be read at all, with the reason
    // Set after the first refusal, so the box about the temp folder shows once a search while each
    // encrypted archive is still logged.
    bool tempFolderRefused = false;
    QElapsedTimer sincePump;
    // One copy for the whole search, used by each encrypted archive in turn and removed after the
    // loop.
    DecryptedCopy copy;
};

// The checks run in order; the first that fails shows its box and stops the search.
bool frmRestore::searchChecksPass()
{
    const QString lineBreak = QStringLiteral("\n");
    if (txtPathSearch->text().isEmpty()) {
        checkFailed(QStringLiteral("No ZIP archive directory defined !") + lineBreak
                        + QStringLiteral("Please retry"),
                    MsgIcon::Information);
        return false;
    }
    if (txtFileSearch->text().isEmpty()) {
        checkFailed(QStringLiteral("No search name defined !") + lineBreak
                        + QStringLiteral("Please retry"),
                    MsgIcon::Information);
        return false;
    }
    // A malformed pattern would match nothing, which reads as "not in the archives".
    if (!IsWellFormedPattern(txtFileSearch->text())) {
        ReportError(searchLabel(), ErrNo::InvalidCall,
                    QStringLiteral("malformed search pattern: ") + txtFileSearch->text());
        checkFailed(QStringLiteral("The search name is no valid pattern (a \"[\" is not closed) !")
                        + lineBreak + QStringLiteral("Please retry"),
                    MsgIcon::Information);
        return false;
    }
    // Only files directly in the folder are looked at; a folder that does not exist gives an empty
    // list and so the "no archives" box.
    const QStringList files = QDir(txtPathSearch->text()).entryList(QDir::Files);
    for (const QString& name : files)
        if (isArchiveName(name, "zip") || isArchiveName(name, "cry"))
            return true;
    checkFailed(QStringLiteral("There are no ZIP archives in the seleted directory !") + lineBreak
                    + QStringLiteral("Please try again."),
                MsgIcon::Critical);
    return false;
}

void frmRestore::cmdSearch_Click()
{
    if (m_busy)
        return;
    lblSearchedFiles->setText(QStringLiteral("0"));
    lblFoundFiles->setText(QStringLiteral("0"));
    lblFoundArchives->setText(QStringLiteral("0"));
    // Cleared before anything else so a cancel left over from the last search or restore does not
    // stop this one.
    cancelSearch = false;
    if (!searchChecksPass())
        return;
    SearchState s;
    s.folder = txtPathSearch->text();
    s.caseSensitive = chkCaseSensitive->isChecked();
    // The pattern is lowered once here; searchEntries lowers each file name to match it.
    s.pattern = s.caseSensitive ? txtFileSearch->text() : txtFileSearch->text().toLower();
    // The list may change while messages are served: the archives are taken now.
    QList<QPair<int, QString>> chosen;
    const bool all = List3->count() > 0 && List3->item(0)->isSelected();
    for (int i = 1; i < List3->count(); ++i)
        if (all || List3->item(i)->isSelected())
            chosen.append({i, List3->item(i)->text()});
    startWork(QStringLiteral("findfile"));
    lblSearchNote->hide();
    m_grid->startSearch();
    Zip = std::make_unique<ZipArchive>();
    // The bar's value is the list line plus one, so the archive on the last line, count - 1, fills
    // it; lines not chosen are jumped over.
    ProgressBar3->setMaximum(List3->count());
    s.sincePump.start();
    for (const auto& [line, name] : chosen) {
        if (cancelSearch)
            break;
        ProgressBar3->setValue(line + 1);
        s.archive = name;
        searchArchive(s, line);
    }
    s.copy.remove();
    // Hits added since the last pump reach the grid only with this flush.
    m_grid->flush();
    showSearchCounters(s);
    showSearchNote(s);
    Zip.reset();
    endWork();
}

bool frmRestore::openForSearch(SearchState& s, const QString& name)
{
    QString path = s.folder + QLatin1Char('/') + name;
    // Every encrypted archive of a search is decrypted to the same file name under the temp
    // folder, one after another.
    if (isEncryptedArchive(name)) {
        if (!temporaryFolderUsable()) {
            ReportError(searchLabel(), ErrNo::PathNotFound,
                        QStringLiteral("no usable temp folder to decrypt ") + path);
            if (!s.tempFolderRefused)
                checkFailed(LangText(321), MsgIcon::Critical);
            s.tempFolderRefused = true;
            return false;
        }
        playClip(QStringLiteral("extract1"));
        if (!s.copy.make(path, m_context.tempFolder + QStringLiteral("/_BackUp_temp.zip"),
                         txtEncryptPassword->text())) {
            // A failed decryption has its own box and is not listed among the unreadable archives.
            showDecryptionError();
            return false;
        }
        path = s.copy.path();
        playClip(QStringLiteral("findfile"));
    }
    QString error;
    if (Zip->OpenReadOnly(path, &error))
        return true;
    ReportError(searchLabel(), ErrNo::DeviceIO, error);
    // Told by the archive's listed name: the file opened may be its decrypted copy.
    s.unreadable.append(QString(error).replace(path, name));
    return false;
}

void frmRestore::searchArchive(SearchState& s, int line)
{
    // An archive that cannot be opened is not counted as searched.
    if (!openForSearch(s, s.archive))
        return;
    lblSearchedArchives->setText(QString::number(line));
    ++s.searchedArchives;
    // The first match in this archive then counts it once in foundArchives.
    firstHitInArchive = true;
    searchEntries(s);
    QString error;
    // A close error is logged but the search goes on with the next archive.
    if (!Zip->Close(&error))
        ReportError(searchLabel(), ErrNo::DeviceIO, error);
    // Forced, so the grid and counters update after each archive however quickly it went.
    pumpWhileSearching(s, true);
}

void frmRestore::searchEntries(SearchState& s)
{
    const ZipFiles& files = Zip->Files();
    const int count = files.Count();
    // Built only when the archive holds a folder entry, and then once for all its entries.
    std::optional<QSet<QString>> filled;
    for (int j = 0; j < count; ++j) {
        const ZipEntry entry = files.Item(j);
        if (entry.isFolder()) {
            if (!filled)
                filled = filledFolders(files);
            if (filled->contains(normalised(entry.Name())))
                continue; // its files are entries of their own
        }
        ++s.searchedFiles;
        const QString fileName = RestoreGrid::fileNameOf(entry.Name());
        if (Like(s.caseSensitive ? fileName : fileName.toLower(), s.pattern)) {
            // The index j is kept with the hit: the restore takes the entry by that index and
            // checks its name still agrees.
            m_grid->add({entry.Name(), entry.ModificationDate(), entry.UncompressedSize(),
                         s.archive, j, s.folder});
            ++s.foundFiles;
            if (firstHitInArchive)
                ++s.foundArchives;
            firstHitInArchive = false;
        }
        // The pump may serve a click on Cancel, so cancelSearch is checked right after it and the
        // rest of the archive is left.
        pumpWhileSearching(s, false);
        if (cancelSearch)
            return;
    }
}

void frmRestore::showSearchCounters(const SearchState& s)
{
    lblSearchedFiles->setText(QString::number(s.searchedFiles));
    lblFoundFiles->setText(QString::number(s.foundFiles));
    lblFoundArchives->setText(QString::number(s.foundArchives));
}

// Said on the window, not in a box: a search that found nothing, one cancelled, and archives
// that could not be read, so that "not there" and "not readable" look different.
void frmRestore::showSearchNote(const SearchState& s)
{
    QStringList lines;
    // A cancelled search says so in place of the "no match" line, since archives left unsearched
    // may hold matches; the unreadable line is added either way.
    if (cancelSearch)
        lines.append(QStringLiteral("The search was cancelled."));
    else if (s.foundFiles == 0)
        lines.append(QStringLiteral("No file name matches \"") + txtFileSearch->text()
                     + QStringLiteral("\" in ") + plural(s.searchedArchives, "archive", "archives")
                     + QLatin1Char('.'));
    if (!s.unreadable.isEmpty())
        lines.append(plural(s.unreadable.size(), "archive", "archives")
                     + QStringLiteral(" could not be read at all: ")
                     + s.unreadable.join(QStringLiteral("; ")));
    lblSearchNote->setText(lines.join(QLatin1Char('\n')));
    lblSearchNote->setVisible(!lines.isEmpty());
    sbStatusBar->showMessage(
        (cancelSearch ? QStringLiteral("Search cancelled: ") : QStringLiteral("Search done: "))
        + plural(s.foundFiles, "file", "files") + QStringLiteral(" found in ")
        + plural(s.searchedArchives, "archive", "archives") + QLatin1Char('.'));
}

void frmRestore::pumpWhileSearching(SearchState& s, bool force)
{
    // Without force, a call within kPumpMs of the last serving does nothing.
    if (!force && s.sincePump.elapsed() < kPumpMs)
        return;
    m_grid->flush();
    showSearchCounters(s);
    DoEvents();
    // The timer restarts after the messages are served, so the time they took does not shorten the
    // next wait.
    s.sincePump.restart();
}
