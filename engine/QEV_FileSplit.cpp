#include "QEV_FileSplit.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "Globals.h"
#include "PrivateFile.h"
#include "QEV_ErrorLog.h"
#include "QEV_File_Dir.h"
#include "ReadCheck.h"

namespace {

const char* const kModule = "QEV_FileSplit";
// Small enough that a read takes a few hundredths of a second even on a slow disk.
constexpr qint64 kCopyChunk = 1024 * 1024;

QString label() { return ModulLabel("SplitFiles", kModule); }

bool fail(int number, const QString& message)
{
    ReportError(label(), number, message);
    return false;
}

// A word for sh that no name can break out of.
QString shellQuote(const QString& word)
{
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString pieceName(const QString& name, int k)
{
    return name + QLatin1Char('.') + QString::number(k);
}

bool isPieceOf(const QString& entry, const QString& name)
{
    if (!entry.startsWith(name + QLatin1Char('.')))
        return false;
    const QString number = entry.mid(name.size() + 1);
    if (number.isEmpty())
        return false;
    for (const QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Pieces of an earlier split beyond this one's count would otherwise join the archive.
void removeStalePieces(const QString& folder, const QString& name)
{
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (isPieceOf(entry, name) || entry == name + QStringLiteral(".sh"))
            QFile::remove(folder + QLatin1Char('/') + entry);
    }
}

// One split under way: the source, where its pieces go, and what the caller does meanwhile.
struct Split {
    QFile& source;
    QString folder;
    QString name;
    qint64 partSize;
    const SplitHooks& hooks;
    std::vector<char> buffer;
    bool stopped = false; // the caller ended it: nothing to report
    ReadCheck check{}; // the source as it was opened
    qint64 size = 0; // what is read of it: its size then, however it grows
    qint64 read = 0;
};

bool askToGoOn(Split& split)
{
    split.stopped = split.hooks.keepGoing && !split.hooks.keepGoing();
    return !split.stopped;
}

bool handOver(Split& split, const QString& file)
{
    split.stopped = split.hooks.written && !split.hooks.written(file);
    return !split.stopped;
}

bool unmade(const Split& split, const QString& path, const QString& why)
{
    if (split.hooks.unmade)
        split.hooks.unmade();
    return fail(ErrNo::PathFileAccess,
                QStringLiteral("cannot create ") + path + QStringLiteral(": ") + why);
}

// Opens a new private file of the split for writing: pieces hold the file's content, plain
// also in an enciphered run.
bool makeFile(const Split& split, const QString& path, QFile* out)
{
    const PrivateFile::Opened opened = PrivateFile::open(path);
    // Unbuffered, so that a write that fails gives the system's reason.
    if (opened.ok()
        && out->open(opened.fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                     QFileDevice::AutoCloseHandle))
        return true;
    if (opened.ok())
        ::close(opened.fd);
    return unmade(split, path, opened.ok() ? out->errorString() : opened.error);
}

bool notWritten(const QString& path, const QString& why)
{
    return fail(ErrNo::DiskFull,
                QStringLiteral("cannot write ") + path + QStringLiteral(": ") + why);
}

// A short write is tried again for the rest: the try that writes nothing gives the reason.
bool writeAll(QFile& file, const char* data, qint64 size)
{
    for (qint64 done = 0; done < size;) {
        const qint64 wrote = file.write(data + done, size - done);
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

// Copies up to partSize bytes of the source into a new piece; *copied gets the count.
bool writePiece(Split& split, const QString& path, qint64* copied)
{
    QFile piece;
    if (!makeFile(split, path, &piece))
        return false;
    *copied = 0;
    while (*copied < split.partSize) {
        if (!askToGoOn(split))
            return false;
        const qint64 want = qMin(qMin<qint64>(split.partSize - *copied, split.size - split.read),
                                 static_cast<qint64>(split.buffer.size()));
        if (want == 0)
            break;
        const qint64 got = split.source.read(split.buffer.data(), want);
        if (got < 0)
            return fail(ErrNo::DeviceIO,
                        QStringLiteral("cannot read ") + split.source.fileName()
                            + QStringLiteral(": ") + split.source.errorString());
        if (got == 0)
            break;
        split.read += got;
        ReadCheck::told(split.source.fileName(), split.read);
        if (!writeAll(piece, split.buffer.data(), got))
            return notWritten(path, piece.errorString());
        *copied += got;
    }
    return piece.flush() || notWritten(path, piece.errorString());
}

bool writePieces(Split& split, QStringList* pieces)
{
    for (int k = 1;; ++k) {
        const QString path = split.folder + QLatin1Char('/') + pieceName(split.name, k);
        qint64 copied = 0;
        const bool ok = writePiece(split, path, &copied);
        if (ok && copied == 0) {
            QFile::remove(path); // the source ended exactly at a piece boundary
            return true;
        }
        pieces->append(path);
        if (!ok || !handOver(split, path))
            return false;
        if (copied < split.partSize)
            return true;
    }
}

bool writeJoiner(const Split& split, const QString& path, int pieces)
{
    // Held first, so that a name that cannot be made is told from a drive that is full.
    const PrivateFile::Opened claimed = PrivateFile::claim(path);
    if (!claimed.ok())
        return unmade(split, path, claimed.error);
    const PrivateFile::Opened written = PrivateFile::write(path, JoinerScript(split.name, pieces));
    if (!written.ok())
        return notWritten(path, written.error);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return true;
}

} // namespace

QByteArray JoinerScript(const QString& name, int pieces)
{
    const QString quoted = shellQuote(name);
    QStringList lines
        = {QStringLiteral("#!/bin/sh"), QStringLiteral("set -e"),
           QStringLiteral("cd \"$(dirname -- \"$0\")\""), QStringLiteral("echo 'Joining Files...'"),
           QStringLiteral("rm -f -- ") + quoted};
    if (pieces > 1) {
        QString join = QStringLiteral("cat --");
        for (int k = 2; k <= pieces; ++k)
            join += QLatin1Char(' ') + shellQuote(pieceName(name, k));
        lines << join + QStringLiteral(" >> ") + shellQuote(pieceName(name, 1));
        for (int k = 2; k <= pieces; ++k)
            lines << QStringLiteral("rm -f -- ") + shellQuote(pieceName(name, k));
    }
    // An empty source has no piece to rename; its joiner still gives the empty file.
    if (pieces > 0)
        lines << QStringLiteral("mv -- ") + shellQuote(pieceName(name, 1)) + QLatin1Char(' ')
                + quoted;
    else
        lines << QStringLiteral(": > ") + quoted;
    lines << QStringLiteral("rm -f -- ") + shellQuote(name + QStringLiteral(".sh"));
    lines << QStringLiteral("echo 'Done!'");
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

QString SplitRootName(int n)
{
    return QStringLiteral("splitfile") + (n == 0 ? QString() : QString::number(n));
}

bool IsSplitRootName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^splitfile([1-9][0-9]*)?$"));
    return pattern.match(name).hasMatch();
}

QString DetermineDirectory(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString DetermineFilename(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString SplitFolder(const QString& splitRoot, const QString& sSource)
{
    const QString folder = QFileInfo(sSource).absolutePath();
    return QDir::cleanPath(splitRoot + QLatin1Char('/') + folder);
}

bool SplitFiles(const QString& sSource, const QString& sDestDir, qint32 lPartSize,
                QStringList* written)
{
    return SplitFiles(sSource, sDestDir, lPartSize, written, SplitHooks{});
}

bool SplitFiles(const QString& sSource, const QString& sDestDir, qint32 lPartSize,
                QStringList* written, const SplitHooks& hooks)
{
    if (written)
        written->clear();
    if (lPartSize <= 0)
        return fail(ErrNo::InvalidCall,
                    QStringLiteral("piece size must be above 0: %1").arg(lPartSize));
    const QString name = DetermineFilename(sSource);
    QFile source(sSource);
    if (name.isEmpty() || !QFileInfo(sSource).isFile())
        return fail(ErrNo::FileNotFound, QStringLiteral("no file to split: ") + sSource);
    if (!source.open(QIODevice::ReadOnly))
        return fail(ErrNo::PermissionDenied,
                    QStringLiteral("cannot read ") + sSource + QStringLiteral(": ")
                        + source.errorString());
    CreateDirectoryStruct(sDestDir);
    Split split{source, QDir::cleanPath(sDestDir), name, lPartSize, hooks,
                std::vector<char>(static_cast<size_t>(qMin<qint64>(lPartSize, kCopyChunk)))};
    split.size = split.check.take(source.handle(), sSource);
    if (split.size < 0)
        return fail(ErrNo::DeviceIO,
                    QStringLiteral("cannot read ") + sSource + QStringLiteral(": ")
                        + QString::fromLocal8Bit(std::strerror(errno)));
    removeStalePieces(split.folder, name);
    QStringList files;
    const QString joiner = split.folder + QLatin1Char('/') + name + QStringLiteral(".sh");
    bool ok = writePieces(split, &files)
        && writeJoiner(split, joiner, static_cast<int>(files.size()));
    if (ok && hooks.changed) {
        const QString changed = split.check.changed(source.handle(), split.read);
        if (!changed.isEmpty())
            hooks.changed(changed);
    }
    if (ok) {
        files.append(joiner);
        ok = handOver(split, joiner);
    }
    if (!ok) {
        for (const QString& f : std::as_const(files))
            QFile::remove(f);
        if (!split.stopped)
            WriteErrorLog(sSource, sDestDir, lPartSize);
        return false;
    }
    if (written)
        *written = files;
    return true;
}
