#pragma once

#include <QByteArray>
#include <QByteArrayList>

// The hidden working names a restore writes a file under, beside its place, before the file
// takes its own name: ".", the name, ".part" and a number. The writer holds a lock on its
// working file while it is open; one that nobody holds any more was left by a restore that was
// killed, and the next restore into that folder removes it.
namespace WorkingName {

// A new working name for a file of that name (kind ".part" or ".link").
[[nodiscard]] QByteArray make(const QByteArray& name, const char* kind);

struct Created
{
    int fd = -1; // open for writing, locked while it stays open
    QByteArray name;
};

// Creates a new private working file for a file of that name in the folder dir, locked against
// the clean-up of other restores; fd -1 with errno set on failure.
[[nodiscard]] Created createLocked(int dir, const QByteArray& name);

// The working files a killed restore may have left in a folder: the names of their pattern,
// listed once; each is removed when a file of its name is written there.
class Leftovers
{
public:
    void list(int dir);
    // Removes the working files of that name that are plain files of the user, private, and
    // not held by a writer.
    void removeOf(int dir, const QByteArray& name);

private:
    QByteArrayList m_names;
};

} // namespace WorkingName
