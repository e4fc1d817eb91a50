#pragma once

#include <memory>
#include <mutex>

#include <sys/types.h>

#include <QByteArray>
#include <QString>

struct zip;
struct zip_file;
struct z_stream_s;

// An archive opened to read, shared by every thread that extracts its entries: the library's
// handle serves one of them at a time, while the inflating and checking of the entries' bytes
// runs on all of them at once.
class EntryReader
{
    Q_DISABLE_COPY(EntryReader)
public:
    // An entry as the directory tells it.
    struct Facts
    {
        QByteArray name; // UTF-8
        qint64 size = 0;
        qint64 compressedSize = 0;
        qint64 modified = 0; // seconds since the epoch
        quint32 crc = 0;
        mode_t attributes = 0; // the Unix mode and type stored, 0 when none was
    };

    // Null with the reason when the file is no archive that can be read.
    [[nodiscard]] static std::shared_ptr<EntryReader> open(const QString& path, QString* error);
    ~EntryReader();

    [[nodiscard]] qint64 count() const;
    [[nodiscard]] bool facts(quint64 index, Facts* facts) const;
    [[nodiscard]] QByteArray comment() const;
    // The Unix mode stored with the folder entry of the name (without its "/"), 0 when the
    // archive holds none or it stores no mode.
    [[nodiscard]] mode_t folderAttributes(const QByteArray& name) const;

    // One entry's data, read in order. Stored and deflated entries are inflated here, so that
    // many are at once; any other method, or an encrypted entry, is left to the library. The
    // bytes are not checked: the caller compares their CRC and count with the entry's facts.
    class Stream
    {
        Q_DISABLE_COPY(Stream)
    public:
        explicit Stream(EntryReader& reader);
        ~Stream();
        [[nodiscard]] bool open(quint64 index, const QByteArray& name, QString* error);
        // Up to length bytes; 0 at the end of the entry, -1 on failure.
        [[nodiscard]] qint64 read(char* data, qint64 length, QString* error);

    private:
        [[nodiscard]] qint64 inflateInto(char* data, qint64 length, QString* error);
        [[nodiscard]] qint64 readLocked(char* data, qint64 length, QString* error);
        [[nodiscard]] bool failed(QString* error, const QString& why) const;

        EntryReader& m_reader;
        zip_file* m_file = nullptr;
        QByteArray m_name;
        std::unique_ptr<z_stream_s> m_inflate; // for a deflated entry
        std::unique_ptr<char[]> m_raw;
        qint64 m_rawLeft = 0; // compressed bytes not yet read
        bool m_ended = false;
    };

private:
    explicit EntryReader(zip* za)
        : m_za(za)
    {
    }
    zip* m_za;
    mutable std::mutex m_mutex;
};
