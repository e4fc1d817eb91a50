#pragma once

#include <functional>

#include <sys/types.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "WorkingName.h"

// Writing below a chosen folder without ever leaving it. Archives come from other machines and
// servers, so a stored name is never trusted: it must stay below the folder after "\" is read
// as "/" and "." parts are dropped. A symbolic link on the way, to the chosen folder too, is
// followed only when it is owned by the user or root and no restore made it, in this run or an
// earlier one: every link a restore makes is kept in a list in the program's Common folder.
// Every folder on the way, from the root down, is one no other user can change (the user's own,
// or root's that others cannot write or whose sticky bit keeps names to their owners), so
// nothing is restored where another user could move it away or put a forged one in its place.
namespace ExtractTarget {

// The stored name as a path below the folder ("/" between parts, no empty or "." part). Empty
// when the name is empty, absolute, or holds a ".." part.
[[nodiscard]] QString relativePath(const QString& storedName);

// True when something (a file, folder or link, even a dangling one) is at folder/relative,
// reached as a restore would write it.
[[nodiscard]] bool existsBelow(const QString& folder, const QString& relative);

// Why nothing may be restored below the folder (a link or a folder on its way that another user
// can change, or one that cannot be opened); empty when it may be used, its missing levels made.
[[nodiscard]] QString refusalOf(const QString& folder);

// The mode a folder the restore makes gets, by its path below the chosen folder, before the
// system takes the user's mask off; no function, or 0777 from it, for the usual mode.
using FolderModes = std::function<mode_t(const QString& relative)>;

// Creates the folder chain folder/relative, each folder it makes of the mode modes gives.
[[nodiscard]] bool makeFolders(const QString& folder, const QString& relative,
                               const FolderModes& modes, QString* error);

enum class LinkPlaced { Made, LeadsOutside, Failed };

// Makes the link folder/relative to target (replacing what is there), never to be followed by
// a later write. A target that really leads (after every link on its way) neither below the
// folder nor below a linked folder of the user that the link's place was reached through is
// LeadsOutside, and nothing is made.
[[nodiscard]] LinkPlaced makeLink(const QString& folder, const QString& relative,
                                  const QString& target, const FolderModes& modes, QString* error);

// The folder a restore writes below. The folder that took the last file is kept open, so that
// the files of one folder walk its levels once: a folder the walk found safe stays that folder,
// as nothing a restore writes can take the place of a folder.
class Target
{
    Q_DISABLE_COPY(Target)
public:
    explicit Target(const QString& folder)
        : m_folder(folder)
    {
    }
    ~Target();

    [[nodiscard]] const QString& folder() const { return m_folder; }
    // The open folder that holds the last part of relative, its missing levels created; -1 on
    // failure. Owned by the target.
    [[nodiscard]] int parentOf(const QStringList& parts, const FolderModes& modes, QString* error);
    // Removes what killed restores left of the file name in dir, the folder parentOf gave.
    void removeLeftoversOf(int dir, const QByteArray& name) { m_leftovers.removeOf(dir, name); }

private:
    QString m_folder;
    QStringList m_parentParts;
    int m_parent = -1;
    WorkingName::Leftovers m_leftovers;
};

// One file written in its place: under a hidden working name beside it (".name.part" and a
// number), renamed to its own name, over what was there, only at commit(), once whole. So neither
// a failure nor a stop, not even a kill, leaves half a file under the entry's name or where a good
// one stood. An uncommitted file is removed when the writer goes; what a killed one left is
// removed by the next writer of that name in the folder.
class FileWriter
{
    Q_DISABLE_COPY(FileWriter)
public:
    FileWriter() = default;
    ~FileWriter();

    // Creates the missing folders on the way (of the mode modes gives) and the file (mode 0600
    // while it is written).
    [[nodiscard]] bool open(Target& target, const QString& relative, const FolderModes& modes,
                            QString* error);
    [[nodiscard]] bool write(const char* data, qint64 length, QString* error);
    // Gives the file its mode and modification time, then puts it in place.
    [[nodiscard]] bool commit(mode_t mode, const QDateTime& modified, QString* error);

private:
    void discard();

    int m_dir = -1; // the target's
    int m_fd = -1;
    QByteArray m_name;
    QByteArray m_temp; // the working name
    bool m_written = false;
    QString m_shown;
};

} // namespace ExtractTarget
