/*
 * Stores a sequence of paths front-coded in one byte array. append compares each path's UTF-8 with
 * the previous one (m_last) and writes three things: the shared prefix length, the remainder
 * length and the remainder bytes. forEachBatch replays those records, rebuilding each path from
 * the one before, and hands them to the callback in groups. clear resets both arrays together, so
 * the next path is coded against nothing.
 */
#include "PackedPaths.h"

namespace {

// Writes n seven bits at a time, low bits first, setting the top bit on every byte but the last;
// 300 becomes 0xAC 0x02.
void putNumber(QByteArray& bytes, qsizetype n)
{
    for (; n >= 0x80; n >>= 7)
        bytes.append(char(0x80 | (n & 0x7f)));
    bytes.append(char(n));
}

qsizetype takeNumber(const QByteArray& bytes, qsizetype* at)
{
    qsizetype n = 0;
    for (int shift = 0;; shift += 7) {
        const auto c = quint8(bytes.at((*at)++));
        n |= qsizetype(c & 0x7f) << shift;
        if ((c & 0x80) == 0)
            return n;
    }
}

} // namespace

void PackedPaths::append(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    const qsizetype most = qMin(utf8.size(), m_last.size());
    qsizetype shared = 0;
    while (shared < most && utf8.at(shared) == m_last.at(shared))
        ++shared;
    putNumber(m_bytes, shared);
    putNumber(m_bytes, utf8.size() - shared);
    m_bytes.append(utf8.constData() + shared, utf8.size() - shared);
    m_last = utf8;
}

void PackedPaths::clear()
{
    m_bytes = QByteArray();
    m_last = QByteArray();
}

void PackedPaths::forEachBatch(qsizetype count,
                               const std::function<void(const QStringList&)>& take) const
{
    QStringList batch;
    QByteArray path;
    for (qsizetype at = 0; at < m_bytes.size();) {
        const qsizetype shared = takeNumber(m_bytes, &at);
        const qsizetype rest = takeNumber(m_bytes, &at);
        // Keeping the previous path's shared prefix and adding the rest rebuilds this one; the
        // prefix counts UTF-8 bytes, so it may end inside a character.
        path.truncate(shared);
        path.append(m_bytes.constData() + at, rest);
        at += rest;
        batch.append(QString::fromUtf8(path));
        if (batch.size() >= count) {
            take(batch);
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        take(batch);
}
