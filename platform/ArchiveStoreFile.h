#pragma once

#include <QString>

// The file of the archive attribute store as the processes that use it share it: each holds its
// lock, shared, while it has the store open, so that a damaged store is moved aside only while
// no other process uses it, and nothing such a process writes is left in a file moved away
// under it.
namespace ArchiveStoreFile {

class UseLock
{
    Q_DISABLE_COPY(UseLock)
public:
    UseLock() = default;
    ~UseLock() { release(); }
    // Shared, for as long as the store is open; waits a little for a process that is moving the
    // store aside right now. False when the lock cannot be had: the store is used all the same.
    bool share(const QString& store);
    void release();

private:
    int m_fd = -1;
};

// Moves the store, with its log and shared memory, aside under a name that tells when
// ("archive.db.damaged-DATE-TIME"), provided no other process holds it open; nothing of it is
// deleted. The new name in *aside; false with the reason in *why (" and ..." as it follows the
// store's name).
[[nodiscard]] bool moveAside(const QString& store, QString* aside, QString* why);

} // namespace ArchiveStoreFile
