/*
 * Wraps a read-only libzip archive behind one mutex and streams entry data out of it. Each public
 * call of EntryReader, and each library call a Stream makes, takes that mutex, because the zip_t
 * handle and its open files serve one thread at a time. A Stream borrows its reader by reference,
 * so the reader must outlive it, and open must succeed before read is called. For unencrypted
 * stored or deflated entries the Stream fetches raw bytes under the lock and inflates them with
 * zlib outside it, so several Streams on several threads decompress at once. Other entries are
 * decoded by libzip under the lock.
 */
#include "EntryReader.h"

#include <zip.h>
#include <zlib.h>

#include <QFile>

namespace {

// Info-ZIP's extra field "UT": a flag byte, then the modification time in seconds.
constexpr zip_uint16_t kExtendedTimestamp = 0x5455;
// Size of one raw read for a deflated entry: each refill of m_raw takes the compressed bytes left,
// capped at this.
constexpr qint64 kRawChunk = 256 * 1024;

// Turns a libzip error code, as zip_open reports it, into the library's text in the local
// encoding; the error struct is freed only after the text is copied.
QString libzipText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

// Info-ZIP's extended timestamp holds the exact time of the file; the DOS time only steps of two
// seconds in local time.
qint64 entryTime(zip_t* za, zip_uint64_t index, time_t dosTime)
{
    zip_uint16_t length = 0;
    const zip_uint8_t* data = zip_file_extra_field_get_by_id(za, index, kExtendedTimestamp, 0,
                                                             &length, ZIP_FL_CENTRAL);
    // Falls back to the DOS time when the extra field is absent, too short to hold the flag and
    // four time bytes, or its flag's low bit says no modification time follows.
    if (!data || length < 5 || (data[0] & 1) == 0)
        return dosTime;
    // The four bytes are little-endian and are widened as a signed 32-bit number, so for example
    // the bytes 00 00 00 80 give -2147483648.
    const quint32 seconds = static_cast<quint32>(data[1]) | static_cast<quint32>(data[2]) << 8
                            | static_cast<quint32>(data[3]) << 16
                            | static_cast<quint32>(data[4]) << 24;
    return static_cast<qint32>(seconds);
}

mode_t storedAttributes(zip_t* za, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Only an entry made on Unix keeps its mode in the upper 16 bits of the external attributes;
    // any other system, or a failed lookup, yields 0, which callers read as no mode stored.
    if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) == 0
        && system == ZIP_OPSYS_UNIX)
        return static_cast<mode_t>(attributes >> 16);
    return 0;
}

} // namespace

std::shared_ptr<EntryReader> EntryReader::open(const QString& path, QString* error)
{
    int code = 0;
    // Opened read-only; on failure za is null and code holds the libzip error used for the
    // message.
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!za) {
        if (error)
            *error = QStringLiteral("cannot open ") + path + QStringLiteral(": ")
                     + libzipText(code);
        return nullptr;
    }
    return std::shared_ptr<EntryReader>(new EntryReader(za));
}

EntryReader::~EntryReader() { zip_discard(m_za); } // only ever read

qint64 EntryReader::count() const
{
    const std::lock_guard lock(m_mutex);
    return zip_get_num_entries(m_za, 0);
}

bool EntryReader::facts(quint64 index, Facts* facts) const
{
    const std::lock_guard lock(m_mutex);
    zip_stat_t st;
    // On failure facts is left untouched, and false tells the caller the index cannot be read.
    if (zip_stat_index(m_za, index, 0, &st) != 0)
        return false;
    facts->name = QByteArray(st.name);
    facts->size = static_cast<qint64>(st.size);
    facts->compressedSize = static_cast<qint64>(st.comp_size);
    facts->modified = entryTime(m_za, index, st.mtime);
    facts->crc = st.crc;
    facts->attributes = storedAttributes(m_za, index);
    return true;
}

mode_t EntryReader::folderAttributes(const QByteArray& name) const
{
    const std::lock_guard lock(m_mutex);
    // A folder entry is stored with a trailing slash, so the name gets one before the lookup; a
    // missing entry gives -1 and thus 0.
    const zip_int64_t index = zip_name_locate(m_za, QByteArray(name + '/').constData(), 0);
    return index < 0 ? 0 : storedAttributes(m_za, zip_uint64_t(index));
}

QByteArray EntryReader::comment() const
{
    const std::lock_guard lock(m_mutex);
    zip_int32_t length = 0;
    const char* text = zip_get_archive_comment(m_za, &length, 0);
    // The library gives the length, so a comment with null bytes keeps them; an archive with no
    // comment gives an empty array.
    return text ? QByteArray(text, length) : QByteArray();
}

EntryReader::Stream::Stream(EntryReader& reader)
    : m_reader(reader)
{
}

EntryReader::Stream::~Stream()
{
    // The inflater belongs to this stream alone, while zip_fclose touches the shared handle and so
    // needs the reader's mutex.
    if (m_inflate)
        inflateEnd(m_inflate.get());
    if (m_file) {
        const std::lock_guard lock(m_reader.m_mutex);
        zip_fclose(m_file);
    }
}

bool EntryReader::Stream::failed(QString* error, const QString& why) const
{
    *error = QStringLiteral("cannot read the entry ") + QString::fromUtf8(m_name)
             + QStringLiteral(": ") + why;
    return false;
}

bool EntryReader::Stream::open(quint64 index, const QByteArray& name, QString* error)
{
    m_name = name;
    const std::lock_guard lock(m_reader.m_mutex);
    zip_t* za = m_reader.m_za;
    zip_stat_t st;
    if (zip_stat_index(za, index, 0, &st) != 0)
        return failed(error, QString::fromLocal8Bit(zip_strerror(za)));
    // own marks the entries this class decodes itself. Opened with ZIP_FL_COMPRESSED, libzip hands
    // back their stored bytes unchanged.
    const bool own = st.encryption_method == ZIP_EM_NONE
                     && (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE);
    m_file = zip_fopen_index(za, index, own ? ZIP_FL_COMPRESSED : 0);
    if (!m_file) {
        *error = QStringLiteral("cannot open entry ") + QString::fromUtf8(name)
                 + QStringLiteral(": ") + QString::fromLocal8Bit(zip_strerror(za));
        return false;
    }
    // A stored entry's raw bytes are already its data, and any other entry is decoded by libzip,
    // so only an own deflated entry needs the inflater and the buffer.
    if (!own || st.comp_method == ZIP_CM_STORE)
        return true;
    // comp_size bounds the raw reads, so the inflater is never fed bytes past this entry's data.
    m_rawLeft = static_cast<qint64>(st.comp_size);
    m_raw.reset(new char[size_t(kRawChunk)]);
    m_inflate = std::make_unique<z_stream>();
    // Negative window bits select raw deflate with no zlib header or trailer, which is how ZIP
    // stores it; the z_stream was value-initialised, so zlib uses its default allocators.
    if (inflateInit2(m_inflate.get(), -MAX_WBITS) != Z_OK) {
        m_inflate.reset();
        return failed(error, QStringLiteral("inflate could not start"));
    }
    return true;
}

qint64 EntryReader::Stream::readLocked(char* data, qint64 length, QString* error)
{
    const std::lock_guard lock(m_reader.m_mutex);
    // Every libzip read goes through here under the reader's mutex; a negative count fills error
    // and is passed on to the caller.
    const zip_int64_t got = zip_fread(m_file, data, static_cast<zip_uint64_t>(length));
    if (got < 0)
        (void)failed(error, QString::fromLocal8Bit(zip_file_strerror(m_file)));
    return got;
}

qint64 EntryReader::Stream::read(char* data, qint64 length, QString* error)
{
    // Deflated entries go through the inflater; stored ones, and those libzip decodes, are read
    // straight.
    if (m_inflate)
        return inflateInto(data, length, error);
    return readLocked(data, length, error);
}

qint64 EntryReader::Stream::inflateInto(char* data, qint64 length, QString* error)
{
    z_stream& zs = *m_inflate;
    zs.next_out = reinterpret_cast<Bytef*>(data);
    zs.avail_out = static_cast<uInt>(length);
    // Fills the caller's buffer until it is full or the deflate stream ends; once m_ended is set,
    // each later call skips the loop and returns 0.
    while (zs.avail_out > 0 && !m_ended) {
        // New raw bytes are read only once the last chunk is used up. A read of 0 means the
        // archive held fewer bytes than comp_size, so no more are asked for.
        if (zs.avail_in == 0 && m_rawLeft > 0) {
            const qint64 got = readLocked(m_raw.get(), qMin(m_rawLeft, kRawChunk), error);
            if (got < 0)
                return -1;
            m_rawLeft = got == 0 ? 0 : m_rawLeft - got;
            zs.next_in = reinterpret_cast<Bytef*>(m_raw.get());
            zs.avail_in = static_cast<uInt>(got);
        }
        const int rc = inflate(&zs, Z_NO_FLUSH);
        m_ended = rc == Z_STREAM_END;
        // Z_BUF_ERROR alone only means no progress this round. It counts as a failure when no
        // input is left and none can be read, that is, when the data stops before the stream's
        // end.
        const bool starved = rc == Z_BUF_ERROR && zs.avail_in == 0 && m_rawLeft == 0;
        if (starved || (rc != Z_OK && rc != Z_BUF_ERROR && !m_ended)) {
            (void)failed(error, starved ? QStringLiteral("the data ends early")
                                        : QStringLiteral("the compressed data is damaged (")
                                              + QString::fromLatin1(zs.msg ? zs.msg : "?")
                                              + QLatin1Char(')'));
            return -1;
        }
    }
    // Example: a 262144-byte request on a stream that ends after 100000 bytes returns 100000, and
    // the next call returns 0.
    return length - zs.avail_out;
}
