/*
 * Encrypts and decrypts buffers, texts and files in the archive form: a 12-byte header (two 31-bit
 * filler words, then the data length, all little-endian), the data, and zero padding to 8-byte
 * blocks, chained block by block from a zero starting chain. Every public operation takes the busy
 * guard, applies its key, resets the chain and progress counters with startProgress, and then runs
 * its blocks through inSpans. inSpans cuts the work into spans so that progress is raised and the
 * window served between blocks. The file paths stream 1 MiB pieces through three rotating buffers,
 * with disk work on a second thread while the cipher runs.
 */
#include "clsBlowfish.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>

#include <QRandomGenerator>
#include <QtEndian>

#include "BlowfishTables.h"
#include "CipherStreams.h"
#include "Events.h"
#include "Globals.h"
#include "QEV_ErrorLog.h"
#include "QEV_File_Dir.h"

namespace {

// The platform's base number for errors an object defines.
constexpr int kObjectError = -2147221504;
// Two filler words and the 32-bit length field.
constexpr qint64 kHeaderSize = 12;
// The largest length the 32-bit length field holds.
constexpr qint64 kMaxDataLength = 0xFFFFFFFFLL;
// One piece of a file stream. It is a multiple of kEventSpan, so a span never crosses a piece
// boundary.
constexpr qint64 kChunkSize = 1 << 20;
// Serving the window once a block would cost more than the cipher itself.
constexpr qint64 kEventSpan = 1 << 16;

const char* const kClass = "clsBlowfish";

// The error texts are shared by the buffer and file paths, so both report the same way.
QString sizeDescriptorText()
{
    return QStringLiteral("Incorrect size descriptor in Blowfish decryption");
}
QString blockSizeText()
{
    return QStringLiteral("Incorrect size of Blowfish encrypted data");
}
QString tooLongText()
{
    return QStringLiteral("Data too long for Blowfish encryption");
}

// A function-local static shared by all objects: the test seam set through setFillerSource.
std::function<quint32()>& fillerSource()
{
    static std::function<quint32()> source;
    return source;
}

quint32 filler()
{
    // Masked to 31 bits, the same range bounded(0x80000000) gives the platform generator.
    if (fillerSource())
        return fillerSource()() & 0x7FFFFFFFU;
    return QRandomGenerator::global()->bounded(0x80000000U);
}

// Header, data and zero padding to whole blocks.
qint64 encryptedSize(qint64 length)
{
    // The header plus the data, rounded up to whole blocks: 5 bytes gives (5+12+7)/8*8 = 24, and 0
    // or 4 bytes give 16.
    return (length + kHeaderSize + 7) / 8 * 8;
}

// Anything else cannot be the archive form: at least the header block pair, whole blocks.
bool wholeBlocks(qint64 size)
{
    // 16 is the smallest archive: an empty buffer still yields two blocks.
    return size >= 16 && size % 8 == 0;
}

} // namespace

// Rejects any operation that starts while another runs on the same object, for instance one called
// from a Progress handler or while the window is served. The flag is cleared only by the scope
// that set it.
class clsBlowfish::BusyScope
{
    Q_DISABLE_COPY(BusyScope)
public:
    BusyScope(clsBlowfish& owner, const char* procedure) : m_owner(owner), m_entered(!owner.m_busy)
    {
        if (m_entered)
            m_owner.m_busy = true;
        else
            ReportError(KlassenmodulLabel(procedure, kClass), ErrNo::InvalidCall,
                        QStringLiteral("The cipher is already at work"));
    }
    ~BusyScope()
    {
        if (m_entered)
            m_owner.m_busy = false;
    }
    [[nodiscard]] bool entered() const { return m_entered; }

private:
    clsBlowfish& m_owner;
    bool m_entered;
};

clsBlowfish::clsBlowfish(QObject* parent)
    : QObject(parent), m_P(BlowfishTables::kInitialP), m_S(BlowfishTables::kInitialS)
{
}

// 12 header bytes plus at most 7 padding bytes.
qint64 clsBlowfish::LargestGrowth() { return kHeaderSize + 7; }

void clsBlowfish::setFillerSource(std::function<quint32()> source)
{
    fillerSource() = std::move(source);
}

// ---- buffers and texts

bool clsBlowfish::EncryptByte(QByteArray& byteArray, const QString& Key)
{
    BusyScope busy(*this, "EncryptByte");
    if (!busy.entered())
        return false;
    // The key is applied before the length check, so a rejected call still leaves the object
    // keyed.
    applyKey(Key);
    const qint64 length = byteArray.size();
    if (length > kMaxDataLength) {
        ReportError(KlassenmodulLabel("EncryptByte", kClass), ErrNo::Overflow, tooLongText());
        return false;
    }
    const qint64 size = encryptedSize(length);
    // The buffer is grown first, so the data can be shifted within it; memmove is needed because
    // source and target overlap.
    byteArray.resize(size);
    char* data = byteArray.data();
    memmove(data + kHeaderSize, data, static_cast<size_t>(length));
    memset(data + kHeaderSize + length, 0, static_cast<size_t>(size - kHeaderSize - length));
    memcpy(data, archiveHeader(length).constData(), kHeaderSize);
    // Also resets the chain to zero, which must happen before the first block.
    startProgress(size);
    encryptBlocks(data, size, 0);
    finishProgress();
    return true;
}

QString clsBlowfish::EncryptString(const QString& Text, const QString& Key, bool InHex)
{
    QByteArray bytes = Text.toUtf8();
    if (!EncryptByte(bytes, Key))
        return {};
    // fromLatin1 turns each byte into one character, so toLatin1 in DecryptString restores the
    // bytes exactly.
    return InHex ? ToHex(bytes) : QString::fromLatin1(bytes);
}

QString clsBlowfish::DecryptString(QString& Text, const QString& Key, bool InHex, bool* ok)
{
    if (ok)
        *ok = false;
    QByteArray bytes;
    if (InHex) {
        if (!FromHex(Text, bytes)) {
            ReportError(KlassenmodulLabel("DecryptString", kClass), ErrNo::TypeMismatch,
                        QStringLiteral("Not a hexadecimal text"));
            return {};
        }
        Text = QString::fromLatin1(bytes);
    } else {
        // One character a byte: anything beyond Latin-1 was never made by EncryptString.
        bytes = Text.toLatin1();
        // toLatin1 replaces any character it cannot hold, so a text that changes in the round trip
        // held a character above Latin-1.
        if (QString::fromLatin1(bytes) != Text) {
            ReportError(KlassenmodulLabel("DecryptString", kClass), ErrNo::TypeMismatch,
                        QStringLiteral("Not an encrypted text"));
            return {};
        }
    }
    if (!DecryptByte(bytes, Key))
        return {};
    DoEvents();
    if (ok)
        *ok = true;
    return QString::fromUtf8(bytes);
}

QString clsBlowfish::DecryptString(const QString& Text, const QString& Key, bool InHex, bool* ok)
{
    QString text = Text;
    return DecryptString(text, Key, InHex, ok);
}

bool clsBlowfish::DecryptByte(QByteArray& byteArray, const QString& Key)
{
    BusyScope busy(*this, "DecryptByte");
    if (!busy.entered())
        return false;
    applyKey(Key);
    const qint64 size = byteArray.size();
    // The length is checked before the buffer is touched, so a rejected buffer keeps its content.
    // A size that is not whole blocks is reported as such, and a length that does not fit the size
    // as a bad descriptor.
    const qint64 length = wholeBlocks(size) ? heldLength(byteArray.constData(), size) : -1;
    if (length < 0) {
        ReportError(KlassenmodulLabel("DecryptByte", kClass), kObjectError,
                    wholeBlocks(size) ? sizeDescriptorText() : blockSizeText());
        return false;
    }
    char* data = byteArray.data();
    startProgress(size);
    decryptBlocks(data, size, 0);
    // Drops the 12-byte header; the padding beyond length goes with the resize.
    memmove(data, data + kHeaderSize, static_cast<size_t>(length));
    byteArray.resize(length);
    finishProgress();
    DoEvents();
    return true;
}

QString clsBlowfish::ToHex(const QByteArray& bytes)
{
    QByteArray digits;
    appendHex(digits, bytes.constData(), bytes.size());
    return QString::fromLatin1(digits);
}

bool clsBlowfish::FromHex(const QString& text, QByteArray& bytes)
{
    const QByteArray digits = text.toLatin1();
    return decodeHex(digits.constData(), digits.size(), bytes);
}

// ---- key

void clsBlowfish::Key(const QString& New_Value)
{
    // The block core reads the S-boxes through pointers into this object, so rekeying during an
    // operation would change the tables under it.
    if (m_busy) {
        ReportError(KlassenmodulLabel("Key", kClass), ErrNo::InvalidCall,
                    QStringLiteral("The cipher is already at work"));
        return;
    }
    rekey(New_Value);
}

// An operation's key argument counts only when given.
void clsBlowfish::applyKey(const QString& key)
{
    if (!key.isEmpty())
        rekey(key);
}

void clsBlowfish::rekey(const QString& key)
{
    // Skips the costly key schedule when nothing changed.
    if (key == m_lastKey)
        return;
    m_lastKey = key;
    // Each key starts from the initial tables, so a reused object reads what a new one writes.
    m_P = BlowfishTables::kInitialP;
    m_S = BlowfishTables::kInitialS;
    // An empty key leaves the initial tables. mixKey needs at least one byte, because it cycles
    // through the key modulo its size.
    if (!key.isEmpty())
        mixKey(key.toUtf8());
}

void clsBlowfish::mixKey(const QByteArray& keyBytes)
{
    const qsizetype count = keyBytes.size();
    qsizetype cursor = 0;
    for (quint32& p : m_P) {
        quint32 word = 0;
        for (int i = 0; i < 4; ++i) {
            // The cast to quint8 keeps a byte above 127 from sign-extending into the word.
            word = (word << 8) | static_cast<quint8>(keyBytes[cursor]);
            cursor = (cursor + 1) % count;
        }
        p ^= word;
    }
    quint32 L = 0;
    quint32 R = 0;
    // Each EncryptBlock call builds a fresh core from the current tables, so every step sees the
    // entries the step before replaced. L and R carry over from the P-array into the S-boxes.
    for (size_t i = 0; i < m_P.size(); i += 2) {
        EncryptBlock(L, R);
        m_P[i] = L;
        m_P[i + 1] = R;
    }
    for (auto& box : m_S) {
        for (size_t j = 0; j < box.size(); j += 2) {
            EncryptBlock(L, R);
            box[j] = L;
            box[j + 1] = R;
        }
    }
}

// ---- blocks

// The key tables as locals of the loops that use them, so that nothing the loops write through
// a byte pointer makes the compiler read the subkeys or the box addresses again; the rounds are
// unrolled and the chain words stay in registers.
class clsBlowfish::BlockCore
{
public:
    // P is copied, but the S-boxes are only pointed at. The owner's S-boxes must therefore stay
    // unchanged while a core lives, which the busy guard and Key's check ensure.
    explicit BlockCore(const clsBlowfish& keyed)
        : m_P(keyed.m_P)
        , m_S0(keyed.m_S[0].data())
        , m_S1(keyed.m_S[1].data())
        , m_S2(keyed.m_S[2].data())
        , m_S3(keyed.m_S[3].data())
    {
    }

    Q_ALWAYS_INLINE void EncryptBlock(quint32& L, quint32& R) const
    {
#pragma GCC unroll 8
        // Two rounds each pass, 16 in all; the last step undoes the final swap and whitens with
        // P[16] and P[17].
        for (size_t k = 0; k < 16; k += 2) {
            L ^= m_P[k];
            R ^= F(L) ^ m_P[k + 1];
            L ^= F(R);
        }
        const quint32 left = R ^ m_P[17];
        R = L ^ m_P[16];
        L = left;
    }

    // The exact reverse of EncryptBlock: P is used from 17 down to 0.
    Q_ALWAYS_INLINE void DecryptBlock(quint32& L, quint32& R) const
    {
        const quint32 left = R ^ m_P[16];
        R = L ^ m_P[17];
        L = left;
#pragma GCC unroll 8
        for (size_t k = 16; k > 0; k -= 2) {
            L ^= F(R);
            R ^= F(L) ^ m_P[k - 1];
            L ^= m_P[k - 2];
        }
    }

    // Chained mode over whole blocks; the chain holds the last encrypted block in and out.
    void encryptChain(char* data, qint64 length, quint32& chainL, quint32& chainR) const
    {
        quint32 L = chainL;
        quint32 R = chainR;
        // length must be a multiple of 8. Each plain block is XORed with the previous cipher block
        // before it is encrypted.
        for (qint64 at = 0; at < length; at += 8) {
            L ^= GetWord(data, at);
            R ^= GetWord(data, at + 4);
            EncryptBlock(L, R);
            PutWord(L, data, at);
            PutWord(R, data, at + 4);
        }
        chainL = L;
        chainR = R;
    }

    void decryptChain(char* data, qint64 length, quint32& chainL, quint32& chainR) const
    {
        quint32 previousL = chainL;
        quint32 previousR = chainR;
        for (qint64 at = 0; at < length; at += 8) {
            // The cipher words are kept before the block is overwritten in place, because they
            // chain into the next block.
            const quint32 cipherL = GetWord(data, at);
            const quint32 cipherR = GetWord(data, at + 4);
            quint32 L = cipherL;
            quint32 R = cipherR;
            DecryptBlock(L, R);
            PutWord(L ^ previousL, data, at);
            PutWord(R ^ previousR, data, at + 4);
            previousL = cipherL;
            previousR = cipherR;
        }
        chainL = previousL;
        chainR = previousR;
    }

private:
    // Blowfish's round function: the four bytes of x, high byte first, index the four S-boxes.
    Q_ALWAYS_INLINE quint32 F(quint32 x) const
    {
        return UnsignedAdd(UnsignedAdd(m_S0[x >> 24], m_S1[(x >> 16) & 0xFF])
                               ^ m_S2[(x >> 8) & 0xFF],
                           m_S3[x & 0xFF]);
    }

    const std::array<quint32, 18> m_P;
    const quint32* const m_S0;
    const quint32* const m_S1;
    const quint32* const m_S2;
    const quint32* const m_S3;
};

void clsBlowfish::EncryptBlock(quint32& L, quint32& R) const
{
    BlockCore(*this).EncryptBlock(L, R);
}

void clsBlowfish::DecryptBlock(quint32& L, quint32& R) const
{
    BlockCore(*this).DecryptBlock(L, R);
}

inline quint32 clsBlowfish::GetWord(const char* buffer, qint64 offset)
{
    // Blowfish words are big-endian within each block.
    return qFromBigEndian<quint32>(buffer + offset);
}

inline void clsBlowfish::PutWord(quint32 word, char* buffer, qint64 offset)
{
    qToBigEndian<quint32>(word, buffer + offset);
}

// Runs the blocks in spans that each end with the block after which progress is raised or the
// window served, so the block loop itself does neither.
template <typename Chain>
void clsBlowfish::inSpans(char* data, qint64 length, qint64 offset, const Chain& chain)
{
    for (qint64 at = 0; at < length;) {
        // at is relative to data and offset places it in the whole buffer, so spans line up across
        // pieces. blockDone gets the start of the span's last block.
        const qint64 end = qMin(length, spanEnd(offset + at) - offset);
        chain(data + at, end - at);
        at = end;
        blockDone(offset + at - 8);
    }
}

// The end of the block that next raises progress or serves the window, from pos on.
qint64 clsBlowfish::spanEnd(qint64 pos) const
{
    // The end of the 64 KiB span that holds pos: pos 0 gives 65536.
    const qint64 served = (pos | (kEventSpan - 1)) + 1;
    // The block that starts at or after the next progress offset, rounded up to 8. With the next
    // offset at 10487 and pos at 8, this gives max(8, 10488) + 8 = 10496, so the block at 10488
    // raises progress.
    const qint64 raised = qMax(pos, (m_nextEventOffset + 7) & ~qint64(7)) + 8;
    return qMin(served, raised);
}

void clsBlowfish::encryptBlocks(char* data, qint64 length, qint64 offset)
{
    // One core per call: the tables cannot change during it.
    const BlockCore core(*this);
    inSpans(data, length, offset, [&core, this](char* span, qint64 spanLength) {
        core.encryptChain(span, spanLength, m_chainL, m_chainR);
    });
}

void clsBlowfish::decryptBlocks(char* data, qint64 length, qint64 offset)
{
    const BlockCore core(*this);
    inSpans(data, length, offset, [&core, this](char* span, qint64 spanLength) {
        core.decryptChain(span, spanLength, m_chainL, m_chainR);
    });
}

// The length sits little-endian in the first word of the second block.
qint64 clsBlowfish::heldLength(const char* firstBlocks, qint64 size) const
{
    // In chained mode the second block decrypts to D(C1) XOR C0, so C0 serves as its chain. No
    // chain state is used, which lets heldLength run before startProgress.
    quint32 L = GetWord(firstBlocks, 8);
    quint32 R = GetWord(firstBlocks, 12);
    DecryptBlock(L, R);
    // Bytes 8 to 11 of the plain header, read big-endian and swapped, give the little-endian
    // length.
    const qint64 length = qbswap(L ^ GetWord(firstBlocks, 0));
    const qint64 overhead = size - length;
    // The size minus the length must be the header plus 0 to 7 padding bytes: a size of 24 with
    // length 5 leaves 19. Any other value means a wrong key or damaged data.
    return overhead >= kHeaderSize && overhead <= kHeaderSize + 7 ? length : -1;
}

QByteArray clsBlowfish::archiveHeader(qint64 length)
{
    QByteArray header(kHeaderSize, Qt::Uninitialized);
    qToLittleEndian<quint32>(filler(), header.data());
    qToLittleEndian<quint32>(filler(), header.data() + 4);
    qToLittleEndian<quint32>(static_cast<quint32>(length), header.data() + 8);
    return header;
}

// ---- progress

void clsBlowfish::startProgress(qint64 size)
{
    m_progressSize = size;
    m_nextEventOffset = 0;
    m_currentPercent = 0;
    m_chainL = 0;
    m_chainR = 0;
}

// After the block at offset: progress when it is due, the window served once every span.
void clsBlowfish::blockDone(qint64 offset)
{
    if (offset >= m_nextEventOffset)
        stepProgress(offset);
    // Only the block that ends a 64 KiB span (offset & 65535 == 65528) serves the window.
    if ((offset & (kEventSpan - 1)) == kEventSpan - 8)
        DoEvents();
}

void clsBlowfish::stepProgress(qint64 offset)
{
    const double size = static_cast<double>(m_progressSize);
    // The percentage is truncated toward zero. The next event falls just past the next whole
    // percent: with a size of 1048576 at 0 %, that is nearbyint(10485.76 + 1) = 10487.
    m_currentPercent = static_cast<int>(static_cast<double>(offset) / size * 100.0);
    // Rounded half to even, the rounding the stored archives' progress has always used.
    m_nextEventOffset = static_cast<qint64>(
        std::nearbyint(size * (static_cast<double>(m_currentPercent + 1) / 100.0) + 1.0));
    raiseProgress(m_currentPercent);
}

void clsBlowfish::raiseProgress(int percent)
{
    // The handler gets its own copy: what it does with it must not steer the counters.
    int value = percent;
    // Progress takes its argument by reference.
    emit Progress(value);
}

void clsBlowfish::finishProgress()
{
    // 100 is raised only if the last step has not already raised it.
    if (m_currentPercent != 100) {
        m_currentPercent = 100;
        raiseProgress(100);
    }
}

// ---- files

bool clsBlowfish::EncryptFile(const QString& InPath, const QString& OutPath, bool Overwrite,
                              const QString& Key, bool InHex)
{
    return runFile("EncryptFile", true, InPath, OutPath, Overwrite, Key, InHex);
}

bool clsBlowfish::DecryptFile(const QString& InPath, const QString& OutPath, bool Overwrite,
                              const QString& Key, bool InHex)
{
    return runFile("DecryptFile", false, InPath, OutPath, Overwrite, Key, InHex);
}

bool clsBlowfish::runFile(const char* procedure, bool encrypt, const QString& InPath,
                          const QString& OutPath, bool Overwrite, const QString& key, bool InHex)
{
    // An existing output without Overwrite fails before the busy check and without a report.
    if (FileExists(OutPath) && !Overwrite)
        return false;
    BusyScope busy(*this, procedure);
    if (!busy.entered())
        return false;
    applyKey(key);
    CipherSource in;
    CipherError error;
    // InHex always concerns the encrypted side: it is the output of encryption and the input of
    // decryption. Decrypted output is always raw bytes.
    const bool done = in.open(InPath, InHex && !encrypt, error)
        && (encrypt ? encryptStream(in, OutPath, InHex, error) : decryptStream(in, OutPath, error));
    if (!done) {
        ReportError(KlassenmodulLabel(procedure, kClass), error.number, error.description);
        return false;
    }
    DoEvents();
    return true;
}

namespace {

// The plain bytes of one piece: the header in the first piece, then data, then zeros.
bool fillPlain(CipherSource& in, const QByteArray& header, char* piece, qint64 length,
               qint64& dataLeft, CipherError& error)
{
    // Only the first piece gets the header. That piece is at least 16 bytes long, so the header
    // always fits.
    if (!header.isEmpty()) {
        memcpy(piece, header.constData(), static_cast<size_t>(header.size()));
        piece += header.size();
        length -= header.size();
    }
    // dataLeft is shared across calls. Once the data runs out, the rest of the piece is zero
    // padding.
    const qint64 take = qMin(length, dataLeft);
    if (!in.read(piece, take, error))
        return false;
    dataLeft -= take;
    memset(piece + take, 0, static_cast<size_t>(length - take));
    return true;
}

// Of a decrypted piece at pos, only the bytes from the header's end to the padding are data.
bool writeDataPart(CipherSink& out, const char* piece, qint64 pos, qint64 length,
                   qint64 dataLength, CipherError& error)
{
    // Clips the piece to the data range [12, 12 + dataLength). For example, pos 0, length 24 and
    // dataLength 5 write 5 bytes from piece + 12. A piece that lies wholly in padding writes
    // nothing and succeeds.
    const qint64 from = qMax(pos, kHeaderSize);
    const qint64 to = qMin(pos + length, kHeaderSize + dataLength);
    return to <= from || out.write(piece + (from - pos), to - from, error);
}

} // namespace

namespace {

// Whole pieces of a buffer of that size, the last perhaps shorter.
struct Pieces {
    qint64 size;
    // A size of 2.5 MiB gives three pieces, the last 0.5 MiB long.
    [[nodiscard]] qint64 count() const { return (size + kChunkSize - 1) / kChunkSize; }
    [[nodiscard]] qint64 at(qint64 i) const { return i * kChunkSize; }
    [[nodiscard]] qint64 length(qint64 i) const { return qMin(kChunkSize, size - at(i)); }
};

// Three rooms for pieces: the one the cipher works on, the one written before it and the one
// read after it, both on a thread of their own meanwhile, so the cipher never waits for the disk.
struct PieceRooms {
    std::array<QByteArray, 3> rooms {QByteArray(kChunkSize, Qt::Uninitialized),
                                     QByteArray(kChunkSize, Qt::Uninitialized),
                                     QByteArray(kChunkSize, Qt::Uninitialized)};
    // Pieces i-1, i and i+1 fall in three different rooms. Room i-1 is reused for i+2 only after
    // its write is awaited.
    [[nodiscard]] char* operator[](qint64 i) { return rooms[size_t(i % 3)].data(); }
};

// A write may wait long for a full write cache; the window answers meanwhile.
bool awaitDisk(std::future<bool>& disk)
{
    // If the library deferred the task, wait_for reports deferred rather than timeout, and get
    // then runs it here.
    while (disk.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout)
        KeepAnswering();
    return disk.get();
}

} // namespace

bool clsBlowfish::encryptStream(CipherSource& in, const QString& outPath, bool outHex,
                                CipherError& error)
{
    qint64 dataLeft = in.size();
    // Checked before the output is opened, so a too-long input leaves no file behind.
    if (dataLeft > kMaxDataLength) {
        error = {ErrNo::Overflow, tooLongText()};
        return false;
    }
    CipherSink out;
    if (!out.open(outPath, outHex, error))
        return false;
    const Pieces pieces {encryptedSize(dataLeft)};
    PieceRooms room;
    // The first piece is filled before the loop. Each later piece is filled by the disk task one
    // step ahead of the cipher.
    if (!fillPlain(in, archiveHeader(dataLeft), room[0], pieces.length(0), dataLeft, error))
        return false;
    startProgress(pieces.size);
    for (qint64 i = 0; i < pieces.count(); ++i) {
        // Each task has its own error, so the second thread never writes error while it is in use
        // here.
        CipherError ioError;
        // Writes the piece encrypted in the last step and fills the next one, while the cipher
        // works on piece i. dataLeft is touched only by this task during the loop.
        auto disk = std::async(std::launch::async | std::launch::deferred, [&, i] {
            return (i == 0 || out.write(room[i - 1], pieces.length(i - 1), ioError))
                && (i + 1 == pieces.count()
                    || fillPlain(in, {}, room[i + 1], pieces.length(i + 1), dataLeft, ioError));
        });
        encryptBlocks(room[i], pieces.length(i), pieces.at(i));
        if (!awaitDisk(disk)) {
            error = ioError;
            // Returning without commit leaves the target as it was.
            return false;
        }
    }
    const qint64 last = pieces.count() - 1;
    // The last piece is written only after the loop; commit then moves the output into place.
    if (!out.write(room[last], pieces.length(last), error) || !out.commit(error))
        return false;
    finishProgress();
    return true;
}

bool clsBlowfish::decryptStream(CipherSource& in, const QString& outPath, CipherError& error)
{
    const Pieces pieces {in.size()};
    if (!wholeBlocks(pieces.size)) {
        error = {kObjectError, blockSizeText()};
        return false;
    }
    PieceRooms room;
    // The length is read from the first piece before the output is opened, so a wrong key or
    // damaged file creates nothing.
    if (!in.read(room[0], pieces.length(0), error))
        return false;
    const qint64 dataLength = heldLength(room[0], pieces.size);
    if (dataLength < 0) {
        error = {kObjectError, sizeDescriptorText()};
        return false;
    }
    CipherSink out;
    if (!out.open(outPath, false, error))
        return false;
    startProgress(pieces.size);
    for (qint64 i = 0; i < pieces.count(); ++i) {
        CipherError ioError;
        // Writes the data part of the piece decrypted in the last step and reads the next one,
        // while the cipher works on piece i.
        auto disk = std::async(std::launch::async | std::launch::deferred, [&, i] {
            return (i == 0
                    || writeDataPart(out, room[i - 1], pieces.at(i - 1), pieces.length(i - 1),
                                     dataLength, ioError))
                && (i + 1 == pieces.count() || in.read(room[i + 1], pieces.length(i + 1), ioError));
        });
        decryptBlocks(room[i], pieces.length(i), pieces.at(i));
        if (!awaitDisk(disk)) {
            error = ioError;
            return false;
        }
    }
    const qint64 last = pieces.count() - 1;
    // Commit comes only after the last data is written; progress reaches 100 only after the
    // commit.
    if (!writeDataPart(out, room[last], pieces.at(last), pieces.length(last), dataLength, error)
        || !out.commit(error))
        return false;
    finishProgress();
    return true;
}
