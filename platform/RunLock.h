#pragma once

#include <functional>
#include <memory>

#include <QString>

class FileLock;

// Keeps two runs of one profile from overlapping, whichever process starts them: a run holds
// the lock of its profile while it runs. The system lets go of the lock of a process that died,
// so what such a process left, whole or cut short, is taken over.
class RunLock
{
    Q_DISABLE_COPY(RunLock)
public:
    explicit RunLock(const QString& profile);
    ~RunLock();

    // A load's clean-up holds the lock only for a moment, so a run waits that long for it.
    static constexpr int kBriefHoldMs = 5000;

    // True when this object now holds the profile's lock; false when another process still
    // holds it after waitMs, or at once when the lock cannot be taken at all (failure() then
    // says why).
    [[nodiscard]] bool tryAcquire(int waitMs = 0);
    // Why the last try could not take the lock at all: the lock folder and the system's reason;
    // empty when the lock was taken or another run holds it.
    [[nodiscard]] QString failure() const;
    // What stood at the lock's path instead of a lock file, so that the lock was taken beside
    // it; each time only what was not told before, empty when nothing was found.
    [[nodiscard]] QString takeBlockedPath();

private:
    std::unique_ptr<FileLock> m_lock;
    qsizetype m_told = 0;
};

// Keeps two runs from writing one disc drive at once, whichever process, user or home starts
// them: a run holds the lock of its drive from reading the disc until its session is written.
// The drive is named by its address; "stdio:" addresses by the file they write. The lock is
// the system's file lock on the device node, or on the image file itself, whatever name reaches
// it.
class DriveLock
{
    Q_DISABLE_COPY(DriveLock)
public:
    explicit DriveLock(const QString& address);
    ~DriveLock();

    // Tries for the lock until it is held, waitMs have passed, pause() (run between tries,
    // about a quarter of a second each) returns false, or it cannot be taken at all (failure()
    // then says why).
    [[nodiscard]] bool acquire(int waitMs, const std::function<bool()>& pause);
    [[nodiscard]] bool isHeld() const;
    [[nodiscard]] QString failure() const;

private:
    std::unique_ptr<FileLock> m_lock;
};
