#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>

// The file-system work of the folder synchronisation, on POSIX calls: one directory read per
// folder and copies that never leave a half-written target behind.
namespace SyncFileOps {

enum class EntryKind {
    File,   // a regular file, or a symlink to one (read through)
    Folder, // a real folder; a symlink to a folder is never followed
    Other,  // FIFO, socket, device, dangling or folder symlink: never opened
    // A file or real folder whose name is not valid UTF-8: it cannot be named to be copied.
    // Its name is written with the invalid bytes as \xNN.
    UndecodableFile,
    UndecodableFolder,
};

struct FolderEntry
{
    QString name;
    EntryKind kind = EntryKind::Other;
    qint64 size = 0;
    qint64 mtimeNs = 0;    // modification time, ns since the epoch
    bool readOnly = false; // the owner lacks write permission
};

// A failed step: its text and the error number the error log uses.
struct Failure
{
    QString description;
    int number = 0;
    bool nameTaken = false; // a copy that must not replace found its target there
};

enum class Placing {
    Replace,   // the copy takes the target's place
    NoReplace, // the copy fails (nameTaken) when a file of the target's name exists
    // A new target is written under its own name and removed again when the copy fails; an
    // existing one is replaced as with Replace. Spares a rename per file where no earlier copy
    // can be lost.
    InPlaceWhenNew,
};

// The entries of a folder in the file system's order.
[[nodiscard]] std::optional<QList<FolderEntry>> listFolder(const QString& folder, Failure* failure);

// Copies source to target through a temporary file beside the target that is renamed over it,
// so a read-only or half-replaced target never survives; keeps the source's permissions and
// modification time. Gives the bytes copied. NoReplace never puts the copy over a file that
// took the name meanwhile, atomically where the file system allows; InPlaceWhenNew writes a
// target that is not there yet directly.
// temporary names the file beside the target the copy is written to first; by default one
// that folder listings of the synchronisation pass over.
// moved is told after each piece how many bytes were copied so far.
// The source is read to the size it had when it was opened, however it grows meanwhile. A source
// that changed while it was read (its size, its time, or another file in its place) is copied
// once more, as it is then; when it changed again, the copy holds what that read gave and
// *changed, when given, says what changed (else it is left empty).
using Moved = std::function<void(qint64)>;
[[nodiscard]] std::optional<qint64> copyFile(const QString& source, const QString& target,
                                             Failure* failure, Placing placing = Placing::Replace,
                                             const QString& temporary = {}, const Moved& moved = {},
                                             QString* changed = nullptr);
// A name for a copy under way that tells what it will be: the target's own name, "." and six
// letters or digits; empty where that would be too long for a file name.
[[nodiscard]] QString temporaryNamedAfter(const QString& target);

// Whether the name is that of a copy under way (or left by a crash) beside its target.
[[nodiscard]] bool isTemporaryName(const QString& name);

// Creates the folder (its parent must exist); an existing folder is fine.
[[nodiscard]] bool makeFolder(const QString& folder, Failure* failure);

enum class PairRelation { Apart, Same, Nested };
// How two folders lie to each other after symlinks are resolved; a path that does not exist
// yet is resolved through its nearest existing parent.
[[nodiscard]] PairRelation relation(const QString& first, const QString& second);

} // namespace SyncFileOps
