#pragma once

#include <functional>

#include <QString>

// What a file was when a backup opened it (its size, its modification time, the file itself), to
// tell how much of it to read and, once it was read, whether it changed meanwhile: what was read
// of a file that changed while it was read may be no state the file was ever in.
class ReadCheck
{
public:
    ReadCheck() = default;

    // The most a file that tells no size (procfs, sysfs and the like) is read for: beyond it, its
    // content has no end that a backup could wait for.
    static constexpr qint64 kMostWithoutSize = 64 * 1024 * 1024;

    // Takes the state of the file open at the descriptor (path names it for the look after) and
    // gives the bytes every reader reads of it: its size now, however it grows while it is read,
    // so that a file written to without end never keeps a run going. A file that tells no size
    // is read to its end once to learn it, then from its start again. -1 with errno set when the
    // file cannot be looked at or read, or (EFBIG) holds more than kMostWithoutSize.
    [[nodiscard]] qint64 take(int fd, const QString& path);
    // Reads up to length bytes from the descriptor; fewer only at its end, -1 with errno set on
    // an error.
    [[nodiscard]] static qint64 readFully(int fd, char* data, qint64 length);
    // Empty when the file is as it was taken and gave bytesRead, its whole size; else what
    // changed, in words for the error log. A file that tells no size (those below /proc) is
    // judged by its time alone.
    [[nodiscard]] QString changed(int fd, qint64 bytesRead) const;

    // Test seam: told, on the thread that reads it, how many bytes of a file a backup has read so
    // far: 0 as the read begins (take), then after each piece, so that a test can change the file
    // in the middle of its read.
    // Nothing is told unless a test set it; it is set and cleared while no file is read.
    using Watch = std::function<void(const QString& path, qint64 bytesRead)>;
    static void setWatch(Watch watch);
    static void told(const QString& path, qint64 bytesRead);

private:
    QString m_path;
    qint64 m_size = 0;
    qint64 m_mtimeNs = 0;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};
