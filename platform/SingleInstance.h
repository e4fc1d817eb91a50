#pragma once

#include <memory>

#include <QString>

class QLockFile;

// Keeps the program to one running instance per base folder.
class SingleInstance
{
    Q_DISABLE_COPY(SingleInstance)
public:
    SingleInstance();
    ~SingleInstance();

    // True when this process now holds the instance lock; false when another instance does,
    // or when the lock cannot be made at all (failure() then says why).
    [[nodiscard]] bool tryAcquire();
    // The lock file and the system's reason it cannot be made; empty otherwise.
    [[nodiscard]] QString failure() const { return m_failure; }

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_failure;
};
