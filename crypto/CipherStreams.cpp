/*
 * Provides the file ends of an enciphering pass. CipherSource reads a regular file either as raw
 * bytes or as hexadecimal text decoded two digits per byte. CipherSink writes raw or hex-encoded
 * bytes into a working file beside the target, and commit renames that file over the target.
 * Failures come back as a CipherError holding an ErrNo number and a text. A sink that is not
 * committed, after a failure or on destruction, closes and unlinks its working file, so the target
 * is touched only by the final rename.
 */
#include "CipherStreams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "PrivateFile.h"
#include "QEV_ErrorLog.h"
#include "UserMask.h"

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Why a file cannot be opened for writing: its folder missing or not ours to write.
int openFailureNumber(const QString& path)
{
    // A missing parent folder gives PathNotFound; otherwise PermissionDenied.
    return QFileInfo(path).absoluteDir().exists() ? ErrNo::PermissionDenied : ErrNo::PathNotFound;
}

} // namespace

// Writes two upper-case digits per byte, high nibble first, so 0x3F becomes "3F"; the output is
// resized once up front.
void appendHex(QByteArray& out, const char* data, qint64 length)
{
    static const char digits[] = "0123456789ABCDEF";
    const qsizetype start = out.size();
    out.resize(start + 2 * length);
    char* to = out.data() + start;
    for (qint64 i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        *to++ = digits[byte >> 4];
        *to++ = digits[byte & 0x0F];
    }
}

bool decodeHex(const char* text, qint64 length, QByteArray& out)
{
    // With odd length the last digit alone becomes a byte's value; "ABC" gives 0xAB then 0x0C.
    out.resize((length + 1) / 2);
    char* to = out.data();
    for (qint64 i = 0; i < length; i += 2) {
        int value = hexDigit(text[i]);
        if (value < 0)
            return false;
        if (i + 1 < length) {
            const int low = hexDigit(text[i + 1]);
            if (low < 0)
                return false;
            value = value * 16 + low;
        }
        *to++ = static_cast<char>(value);
    }
    return true;
}

bool CipherSource::open(const QString& path, bool inHex, CipherError& error)
{
    // Only regular files are read: a FIFO or a device would block or never end.
    if (!QFileInfo(path).isFile()) {
        error = {ErrNo::FileNotFound, QStringLiteral("File not found: ") + path};
        return false;
    }
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        error = {ErrNo::PermissionDenied, m_file.errorString() + QStringLiteral(": ") + path};
        return false;
    }
    m_hex = inHex;
    // In hex mode the size counts decoded bytes; 7 digits count as 4.
    m_size = inHex ? (m_file.size() + 1) / 2 : m_file.size();
    return true;
}

bool CipherSource::read(char* data, qint64 length, CipherError& error)
{
    if (!m_hex)
        return readRaw(data, length, error);
    // Asks for twice as many digits as bytes, limited to what is left; with 3 digits left and 2
    // bytes wanted, the last digit decodes alone.
    const qint64 digits = qMin(2 * length, m_file.size() - m_file.pos());
    m_hexBuffer.resize(digits);
    if (!readRaw(m_hexBuffer.data(), digits, error))
        return false;
    QByteArray bytes;
    // Any non-hex character, or fewer bytes than asked, is reported as TypeMismatch.
    if (!decodeHex(m_hexBuffer.constData(), digits, bytes) || bytes.size() != length) {
        error = {ErrNo::TypeMismatch,
                 QStringLiteral("Not a hexadecimal text: ") + m_file.fileName()};
        return false;
    }
    memcpy(data, bytes.constData(), static_cast<size_t>(length));
    return true;
}

bool CipherSource::readRaw(char* data, qint64 length, CipherError& error)
{
    qint64 done = 0;
    while (done < length) {
        // Loops because a read may return fewer bytes than asked.
        const qint64 got = m_file.read(data + done, length - done);
        if (got <= 0) {
            // A file that shrinks while it is read is as unreadable as a failing disk.
            error = {ErrNo::DeviceIO,
                     (got < 0 ? m_file.errorString() : QStringLiteral("Unexpected end of file"))
                         + QStringLiteral(": ") + m_file.fileName()};
            return false;
        }
        done += got;
    }
    return true;
}

// Discarding here removes the working file of any sink destroyed without a successful commit.
CipherSink::~CipherSink() { discard(); }

bool CipherSink::open(const QString& path, bool inHex, CipherError& error)
{
    m_path = path;
    m_hex = inHex;
    // A folder in the target's place is never replaced.
    if (QFileInfo(path).isDir()) {
        error = {ErrNo::PermissionDenied, QStringLiteral("A folder is in the way: ") + path};
        return false;
    }
    QString working;
    // openBeside gives the descriptor and fills in the working file's path.
    const PrivateFile::Opened opened = PrivateFile::openBeside(path, &working);
    if (!opened.ok()) {
        error = {openFailureNumber(path), opened.error};
        return false;
    }
    m_fd = opened.fd;
    // Kept as encoded bytes for the later rename and unlink calls.
    m_working = QFile::encodeName(working);
    // The file it replaces keeps its mode (a private copy stays private).
    struct stat target { };
    const mode_t mask = UserMask::current();
    // An existing target's permission bits, setuid and sticky included, carry over. A new file
    // gets 0666 minus the user's mask, so mask 022 gives 0644; the fchmod result is not checked.
    const bool replaces = ::stat(QFile::encodeName(path).constData(), &target) == 0;
    (void)::fchmod(m_fd, replaces ? (target.st_mode & 07777) : (0666 & ~mask));
    return true;
}

bool CipherSink::write(const char* data, qint64 length, CipherError& error)
{
    if (!m_hex)
        return writeRaw(data, length, error);
    // Cleared so each call writes only this chunk's digits.
    m_hexBuffer.clear();
    appendHex(m_hexBuffer, data, length);
    return writeRaw(m_hexBuffer.constData(), m_hexBuffer.size(), error);
}

bool CipherSink::writeRaw(const char* data, qint64 length, CipherError& error)
{
    while (length > 0) {
        const ssize_t done = ::write(m_fd, data, size_t(length));
        // An interrupted write is retried. A write of zero bytes counts as failure, so the loop
        // cannot spin.
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return fail(error);
        data += done;
        length -= done;
    }
    return true;
}

bool CipherSink::commit(CipherError& error)
{
    // m_fd is cleared before closing, so a later discard does not close the descriptor again.
    const int fd = m_fd;
    m_fd = -1;
    // A failed close or rename goes to fail, which unlinks the working file. On success m_working
    // is emptied, so the destructor's discard leaves the renamed file alone.
    if (::close(fd) != 0 || ::rename(m_working.constData(), QFile::encodeName(m_path).constData()) != 0)
        return fail(error);
    m_working.clear();
    return true;
}

bool CipherSink::fail(CipherError& error)
{
    // errno is read before discard can change it, and a zero errno becomes EIO, so the message
    // always names a cause.
    error = {ErrNo::DeviceIO, QStringLiteral("Could not write (")
                                  + QString::fromLocal8Bit(std::strerror(errno ? errno : EIO))
                                  + QStringLiteral("): ") + m_path};
    discard();
    return false;
}

void CipherSink::discard()
{
    // After it runs, the descriptor is -1 and the name empty, so calling it again does nothing.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_working.isEmpty())
        ::unlink(m_working.constData());
    m_working.clear();
}
