#include "WalkPlan.h"

#include <QDir>
#include <QFileInfo>

#include "ArchiveNames.h"
#include "ProfileFile.h"
#include "QEV_FileSplit.h"
#include "QEV_File_Dir.h"
#include "SyncFileOps.h"

namespace {

const QString kSlash = QStringLiteral("/");

bool isFolderRow(const QString& text) { return text.endsWith(QLatin1Char('*')); }

// The folder of a row, with its trailing "/": that of a folder row, or the one a file lies in.
QString folderOf(const QString& text) { return text.left(text.lastIndexOf(QLatin1Char('/')) + 1); }

bool within(const QString& key, const QString& folder)
{
    return key == folder || folder == kSlash || key.startsWith(folder + kSlash);
}

QString parentKey(const QString& key)
{
    return key == kSlash ? key : key.left(qMax<qsizetype>(1, key.lastIndexOf(QLatin1Char('/'))));
}

QString joined(const QString& folder, const QString& rest)
{
    return folder == kSlash ? rest : folder + rest;
}

} // namespace

WalkPlan::WalkPlan(const RunOptions& options)
    : m_options(options)
{
    if (options.media && !options.cdRecorder && !options.pathBackUp.trimmed().isEmpty())
        m_dest = folderKey(options.pathBackUp);
    if (options.mode == BackupMode::ZipArchive && !options.pathTemp.trimmed().isEmpty())
        m_temp = folderKey(options.pathTemp);
    const QList<SourceRow>& rows = options.sources;
    // The key of each walked row's folder, looked up once.
    QStringList keys(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const SourceRow& row = rows.at(i);
        if (!row.selected)
            continue;
        if (row.text.startsWith(QStringLiteral("**"))) {
            const QString folder = ProfileRow{row.text}.autoAddFolder();
            if (row.text.startsWith(kAutoAddPrefix) && !folder.isEmpty())
                m_autoAdd.append(folderKey(folder));
            continue;
        }
        keys[i] = folderKey(folderOf(row.text));
        if (isFolderRow(row.text)) {
            m_withSubfolders.insert(parentKey(keys.at(i)));
            m_sourceSpellings.insert(keys.at(i));
            m_sourceSpellings.insert(QDir::cleanPath(folderOf(row.text)));
            m_walkedFolders.insert(keys.at(i));
        }
    }
    QSet<QString> seenFolders;
    QSet<QString> seenFiles;
    m_rows.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString& text = rows.at(i).text;
        const QString& key = keys.at(i);
        if (key.isEmpty()) {
            m_rows.append(Row::Walk); // not read in any case
        } else if (isFolderRow(text)) {
            const QString place = placeOfKey(key);
            m_rows.append(!place.isEmpty() ? Row::OwnOutput
                          : seenFolders.contains(key) ? Row::Duplicate
                                                      : Row::Walk);
            m_places.insert(i, place);
            seenFolders.insert(key);
        } else {
            const QString name = text.mid(folderOf(text).size());
            const QString file = joined(key, kSlash + name);
            QString place = placeOfKey(key);
            if (place.isEmpty() && mixedKey(key) && ownName(name))
                place = key;
            // A file row whose folder is walked as a whole is taken there; one that is not
            // there is named missing by its own row.
            const bool taken = m_walkedFolders.contains(key) && QFileInfo::exists(text);
            m_rows.append(!place.isEmpty() ? Row::OwnOutput
                          : seenFiles.contains(file) || taken ? Row::Duplicate
                                                              : Row::Walk);
            m_places.insert(i, place);
            seenFiles.insert(file);
        }
    }
}

QString WalkPlan::place(qsizetype index) const { return m_places.value(index); }

WalkPlan::Row WalkPlan::row(qsizetype index) const { return m_rows.value(index, Row::Walk); }

QString WalkPlan::folderKey(const QString& folder)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(folder) : real;
}

// With the folder structure kept, the copy of a source below folder F lies below the
// destination followed by F: a folder there is a copy when what follows the destination
// is a walked source folder or lies below one. The highest such folder names them all.
QString WalkPlan::copiesRoot(const QString& key) const
{
    if (m_dest.isEmpty() || key == m_dest || !within(key, m_dest))
        return {};
    QString root;
    for (QString rest = m_dest == kSlash ? key : key.mid(m_dest.size());; rest = parentKey(rest)) {
        if (m_sourceSpellings.contains(rest))
            root = joined(m_dest, rest);
        if (rest == kSlash)
            return root;
    }
}

// The folder in the temp folder that split files are cut into, when key lies in one.
QString WalkPlan::splitRootOf(const QString& key) const
{
    if (m_temp.isEmpty() || key == m_temp || !within(key, m_temp))
        return {};
    const QString first = key.mid(m_temp == kSlash ? 1 : m_temp.size() + 1).section(kSlash, 0, 0);
    return IsSplitRootName(first) ? joined(m_temp, kSlash + first) : QString();
}

QString WalkPlan::placeOfKey(const QString& key) const
{
    const QString split = splitRootOf(key);
    if (!split.isEmpty())
        return split;
    if (m_options.mode == BackupMode::FileCopy && m_options.inclSubDirStruct)
        return copiesRoot(key);
    return {};
}

bool WalkPlan::mixedKey(const QString& key) const
{
    if (m_options.mode == BackupMode::ZipArchive)
        return (!m_dest.isEmpty() && key == m_dest) || (!m_temp.isEmpty() && key == m_temp);
    // A flat file copy puts every copy straight into the destination.
    return m_options.mode == BackupMode::FileCopy && !m_options.inclSubDirStruct && !m_dest.isEmpty()
           && key == m_dest;
}

QString WalkPlan::mixedPlace(const QString& folder) const
{
    const QString key = folderKey(folder);
    return mixedKey(key) ? key : QString();
}

// An archive or log of the profile, or one being written: beside its final name under a
// name of six more characters, or as a copy under way.
bool WalkPlan::ownName(const QString& name) const
{
    if (m_options.mode != BackupMode::ZipArchive || SyncFileOps::isTemporaryName(name))
        return true;
    const auto archive = [this](const QString& n) { return IsArchiveFileName(n, m_options.profile); };
    constexpr int kBesideSuffix = 7; // "." and six characters
    return archive(name)
           || (name.size() > kBesideSuffix && name.at(name.size() - kBesideSuffix) == QLatin1Char('.')
               && archive(name.chopped(kBesideSuffix)));
}

QString WalkPlan::ownPlaceReason()
{
    return QStringLiteral("the run's own output: its archives, logs, working files and copies are not backed up");
}

bool WalkPlan::subfoldersAsked(const QString& folder) const
{
    const QString key = folderKey(folder);
    if (m_withSubfolders.contains(key))
        return true;
    for (const QString& autoAdd : m_autoAdd) {
        if (within(key, autoAdd))
            return true;
    }
    return false;
}
