#pragma once

#include <QString>
#include <QStringList>

// File attributes in the bits the program has always used. Read-only is the owner's missing
// write permission, hidden a name that begins with ".", system anything that is neither a
// regular file nor a folder. Linux has no archive attribute: the program keeps its own store
// (B/archive.db) of the files whose attribute was cleared, with their time and size.
namespace FileAttributes {

constexpr quint32 ReadOnly = 1;
constexpr quint32 Hidden = 2;
constexpr quint32 System = 4;
constexpr quint32 Directory = 16;
constexpr quint32 Archive = 32;
constexpr quint32 Normal = 128;

// What the one stat of a file told, handed along so that the later steps of a run (filters,
// room checks) need not ask the file system again. A mode of 0: the file could not be read.
struct FileStat
{
    quint32 mode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
};

// The bits of the path. False with a message when it does not exist or cannot be read. A file
// whose archive attribute the store cannot give has it set: it counts as changed, and the
// store's problem waits in takeStoreProblems. The stat the bits were taken from goes to *stat
// when one is given.
[[nodiscard]] bool get(const QString& path, quint32* attributes, QString* error,
                       FileStat* stat = nullptr);

// Sets the bits as the system call of that name does: read-only and archive take effect,
// hidden and system do nothing, directory and normal are ignored.
[[nodiscard]] bool set(const QString& path, quint32 attributes, QString* error);

// Sets or clears the archive attribute alone (the engine's call after a file was backed up).
[[nodiscard]] bool setArchive(const QString& path, bool archive, QString* error);

// Clears the archive attribute of many files at once; false when any stays set, with the files
// that failed, or the store's failure, in *error. A file whose attribute was found set during
// the run is recorded with the time and size it had then, the file the run read, not as it may
// have changed since.
[[nodiscard]] bool clearArchive(const QStringList& paths, QString* error);

// What kept the store from answering or from being used as it is, each cause once since the
// last call (ArchiveStore::takeProblems).
[[nodiscard]] QStringList takeStoreProblems();

// Held for the length of a run: the archive attributes the run asks for come from one reading
// of the store instead of a query per file (ArchiveStore::beginSnapshot), and a store that
// fails is asked no more in the run.
class RunSnapshot
{
    Q_DISABLE_COPY(RunSnapshot)
public:
    RunSnapshot();
    ~RunSnapshot();
};
} // namespace FileAttributes
