#pragma once

#include <QString>

// Working files in a folder that others may write too (a shared temp folder): each is made new,
// readable and writable by this user alone (files 0600, folders 0700), and never reached through
// a link. A name another user holds, or a link, is never opened: the caller takes another name.
namespace PrivateFile {

// Who holds a name: nobody, this user (a file or folder of its own, no link), or someone else
// (a link, anything of another user, or a pipe or device). Unreachable: the name cannot be
// looked at (too long, a plain file on its path, a folder that may not be searched), which
// no other name of that folder mends; error then says why.
enum class Holder { Nobody, Self, Other, Unreachable };
[[nodiscard]] Holder holderOf(const QString& path, QString* error = nullptr);

// What becomes of a file of this user already at the name.
enum class Existing { Replace, Append };

// A file opened for writing; fd is -1 when it was not, with foreign set when the name is held by
// someone else (another name may do) and error saying why (with the system's reason otherwise).
struct Opened
{
    int fd = -1;
    bool foreign = false;
    QString error;
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// Opens path for writing, made new (O_CREAT|O_EXCL|O_NOFOLLOW) and private; a file of this
// user at the name is emptied or appended to as asked, and made private.
[[nodiscard]] Opened open(const QString& path, Existing existing = Existing::Replace);
// The same, closed at once: the name is held by a private file for what writes it later.
[[nodiscard]] Opened claim(const QString& path, Existing existing = Existing::Replace);
// Makes a private folder, or takes a folder of this user that is there and makes it private.
[[nodiscard]] Opened makeFolder(const QString& path);
// Makes each folder of path below the folder below (which is there) as makeFolder does.
[[nodiscard]] Opened makeFolders(const QString& below, const QString& path);
// Opens a private file of a new name beside path (path, a dot and six letters or digits) for
// writing, and for reading back what was written where asked; made gives its name.
enum class Use { Write, WriteAndRead };
[[nodiscard]] Opened openBeside(const QString& path, QString* made, Use use = Use::Write);
// Writes content to a private file at path (replacing a file of this user there); a file that
// could not be written whole is removed.
[[nodiscard]] Opened write(const QString& path, const QByteArray& content);
// Writes a private copy of from at to (replacing a file of this user there).
[[nodiscard]] Opened copy(const QString& from, const QString& to);
// Removes a file of this user; a link or another user's file stays. The removal never follows
// a link.
bool removeOwn(const QString& path);

} // namespace PrivateFile
