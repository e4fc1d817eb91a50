#pragma once

#include <functional>

#include <QStringList>

// Cuts a file into numbered pieces (name.1, name.2, ...) of partSize bytes in destDir and
// writes the joiner name.sh beside them, a POSIX sh script that joins them back into name.
// The source is only read, up to the size it had when it was opened. Pieces of an earlier split
// of the same name are removed first.
// True when all pieces and the joiner were written; on failure nothing of this split stays.
// *written receives the pieces and the joiner, in that order.
[[nodiscard]] bool SplitFiles(const QString& sSource, const QString& sDestDir, qint32 lPartSize,
                              QStringList* written = nullptr);

// What a caller does while a split goes on. keepGoing is asked between reads of at most 1 MiB;
// written is handed each piece as soon as it is whole, and last the joiner, so that a piece can
// be taken away before the next is made. Either returning false ends the split, which then
// fails.
// changed is told, once the source was read to its end, what changed of it while it was read:
// its pieces then join to what was read, which may be no state the file was ever in.
struct SplitHooks {
    std::function<bool()> keepGoing;
    std::function<bool(const QString& file)> written;
    std::function<void(const QString& what)> changed;
    // Told when a piece or the joiner cannot be made at all in destDir (reported with the
    // system's reason): no later piece could be either. A piece made and then not written whole
    // (a full drive) is no such failure.
    std::function<void()> unmade;
};
[[nodiscard]] bool SplitFiles(const QString& sSource, const QString& sDestDir, qint32 lPartSize,
                              QStringList* written, const SplitHooks& hooks);

// The folder below splitRoot that mirrors the source's own folder, so that the pieces of
// two files of the same name from different folders never share a folder or an entry name.
[[nodiscard]] QString SplitFolder(const QString& splitRoot, const QString& sSource);

// The name of the folder in the temp folder that split files are cut into: "splitfile", or,
// where that name is taken, "splitfile1", "splitfile2", ...
[[nodiscard]] QString SplitRootName(int n);
[[nodiscard]] bool IsSplitRootName(const QString& name);

// The path up to and including its last "/" (empty when it has none).
[[nodiscard]] QString DetermineDirectory(const QString& path);
// The text after the last "/" (the whole path when it has none).
[[nodiscard]] QString DetermineFilename(const QString& path);

// The joiner script for the source name and n pieces.
[[nodiscard]] QByteArray JoinerScript(const QString& name, int pieces);
