/*
 * Stores a profile's source rows as pairs of UTF-8 lines, an entry line followed by a flag line,
 * and reads them back. write builds the whole file in memory and commits it through QSaveFile.
 * read splits the bytes into lines and skips every line that is not an accepted entry. It takes
 * the line after each entry as that entry's flag, and marks the content incomplete when the file
 * ends before or inside a flag line.
 */
#include "ProfileFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include "Paths.h"

namespace {

bool acceptedEntry(const QString& line)
{
    return line.startsWith(QStringLiteral("**")) || line.startsWith(QLatin1Char('/'));
}

// Any number parses; zero deselects and every other value selects, so "-1 " and " 0 " from
// flagLine read back as true and false.
bool parseFlag(const QString& line, bool* selected)
{
    bool ok = false;
    const double value = line.trimmed().toDouble(&ok);
    *selected = value != 0.0;
    return ok;
}

// A final newline would leave an empty last element, so it is dropped, and a trailing \r is cut so
// that CRLF files read like LF ones; e.g. "a\r\nb\n" gives ["a", "b"].
QStringList fileLines(const QByteArray& data)
{
    QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

} // namespace

namespace ProfileFile {

QString path(const QString& profileName)
{
    return Paths::programFolder() + QLatin1Char('/') + profileName + QStringLiteral(".pfl");
}

QString flagLine(bool selected) { return selected ? QStringLiteral("-1 ") : QStringLiteral(" 0 "); }

bool write(const QString& file, const QList<ProfileRow>& rows, QString* error)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    QByteArray data;
    for (const ProfileRow& row : rows)
        data += row.text.toUtf8() + '\n' + flagLine(row.selected).toUtf8() + '\n';
    // A short write counts as a failure just like a failed commit.
    if (out.write(data) != data.size() || !out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

ProfileFileContent read(const QString& file)
{
    ProfileFileContent content;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        content.complete = false;
        content.error = in.errorString();
        return content;
    }
    const QByteArray data = in.readAll();
    // Every line is written with its line end: a last line without one was cut short.
    const bool cutShort = !data.isEmpty() && !data.endsWith('\n');
    const QStringList lines = fileLines(data);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& entry = lines.at(i);
        if (!acceptedEntry(entry))
            continue;
        // An accepted entry on the last line has no flag line at all; reading stops there and
        // keeps the rows read so far.
        if (i + 1 >= lines.size()) {
            content.complete = false;
            content.error = QStringLiteral("the file ends before the flag line of: ") + entry;
            break;
        }
        ProfileRow row{entry, false};
        // The flag line is consumed even when it does not parse, so that pair is dropped. Only a
        // bad flag on the very last line of a file without a final newline counts as cut short;
        // anywhere else it just loses its pair.
        if (parseFlag(lines.at(++i), &row.selected)) {
            content.rows.append(row);
        } else if (cutShort && i + 1 == lines.size()) {
            content.complete = false;
            content.error = QStringLiteral("the file ends inside the flag line of: ") + entry;
        }
    }
    return content;
}

} // namespace ProfileFile
