#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "RunOptions.h"

// What the source walk of a ZIP or copy run does with each row, decided once before it
// starts. Rows are compared by the folder or file they name, not by their spelling ("..", ".",
// doubled "/", links), so a folder listed twice is walked once. The run's own output (the
// profile's archives and logs, its working files in the temp folder, the copies a file copy
// made) is never taken.
class WalkPlan
{
public:
    explicit WalkPlan(const RunOptions& options);

    enum class Row {
        Walk,      // read it
        Duplicate, // an earlier row, or a folder row, names the same source
        OwnOutput, // it lies wholly in the run's own output
    };
    [[nodiscard]] Row row(qsizetype index) const;
    // Where a row of the run's own output lies, for the error log.
    [[nodiscard]] QString place(qsizetype index) const;

    // Where the run's own files can lie beside the user's (the destination or temp folder
    // itself), the folder's place; then ownName() tells them apart. Empty elsewhere.
    [[nodiscard]] QString mixedPlace(const QString& folder) const;
    [[nodiscard]] bool ownName(const QString& name) const;
    // Why the place is the run's own, for the error log.
    [[nodiscard]] static QString ownPlaceReason();

    // Whether the user asked for the folder's subfolders too: an auto-add row covers it, or a
    // walked row names one of its subfolders. Only then is a subfolder that can be no row
    // (its name is not valid UTF-8) left out rather than simply not asked for.
    [[nodiscard]] bool subfoldersAsked(const QString& folder) const;

    // The folder as the file system knows it: links resolved, or cleaned when it is not there.
    [[nodiscard]] static QString folderKey(const QString& folder);

private:
    [[nodiscard]] QString copiesRoot(const QString& key) const;
    [[nodiscard]] QString placeOfKey(const QString& key) const;
    [[nodiscard]] QString splitRootOf(const QString& key) const;
    [[nodiscard]] bool mixedKey(const QString& key) const;

    const RunOptions& m_options;
    QList<Row> m_rows;
    QHash<qsizetype, QString> m_places;
    QString m_dest;   // key of the destination folder; empty when the run writes none
    QString m_temp;   // key of the temp folder (a ZIP run's working files)
    QSet<QString> m_walkedFolders;   // keys of the walked folder rows
    QSet<QString> m_withSubfolders;  // keys of folders a walked row lies directly in
    QSet<QString> m_sourceSpellings; // walked folders, keyed and as spelled: the copies' places
    QStringList m_autoAdd;           // keys of the selected auto-add folders
};
