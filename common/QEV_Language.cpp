/*
 * Keeps the program's texts in one process-wide table indexed by text number. LoadLanguageFile
 * empties the table and reads a file line by line. A line starting with 'T', holding a number in
 * characters 2 to 5 and then a tab, sets that number's text to what follows the tab. set_language
 * loads the user's copy from the common folder, then reads the shipped file of the same name in
 * FillGaps mode, so only numbers still empty get a text.
 */
#include "QEV_Language.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "Events.h"
#include "Globals.h"
#include "MessageBox.h"
#include "Paths.h"
#include "QEV_ErrorLog.h"

namespace {

QStringList& table()
{
    static QStringList texts;
    return texts;
}

// Characters 2 to 5 as a 16-bit number, blanks around the digits allowed.
bool parseNumber(const QString& line, int* number)
{
    bool ok = false;
    // "T0021\tText" gives "0021", which is 21, and "T 21 \tText" gives " 21 ", trimmed to 21; the
    // upper bound caps how far store can grow the table.
    const int n = line.mid(1, 4).trimmed().toInt(&ok);
    if (!ok || n < 0 || n > 32767)
        return false;
    *number = n;
    return true;
}

// Whether a text already in the table stays: the shipped file only fills the gaps of the
// user's own.
enum class Entries { Replace, FillGaps };

void store(int number, const QString& text, Entries entries)
{
    QStringList& t = table();
    // The table grows with empty strings so gaps read as empty; storing 21 into an empty table
    // makes 22 entries.
    while (t.size() <= number)
        t.append(QString());
    if (entries == Entries::Replace || t.at(number).isEmpty())
        t[number] = text;
}

void readEntry(const QString& rawLine, int lineNumber, const QString& path, Entries entries)
{
    const QString line = rawLine.trimmed();
    // Lines not starting with 'T' are ignored without a report, as are lines without a tab.
    if (line.isEmpty() || line.at(0) != QLatin1Char('T'))
        return;
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    if (tab < 0 || tab == line.size() - 1)
        return;
    int number = 0;
    if (!parseNumber(line, &number)) {
        ReportError(ModulLabel("set_language", "QEV_Language"), ErrNo::TypeMismatch,
                    QStringLiteral("malformed entry in line %1 of %2").arg(lineNumber).arg(path));
        return;
    }
    // The text is trimmed; one that ends up empty is stored empty, so FillGaps may still fill it.
    store(number, line.mid(tab + 1).trimmed(), entries);
}

bool readLanguageFile(const QString& path, Entries entries)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    int lineNumber = 0;
    while (!file.atEnd()) {
        QByteArray raw = file.readLine();
        // Strips a "\n" or "\r\n" line end before decoding.
        if (raw.endsWith('\n'))
            raw.chop(1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        readEntry(QString::fromUtf8(raw), ++lineNumber, path, entries);
    }
    // True unless reading failed; skipped or malformed lines do not make it false.
    return file.error() == QFileDevice::NoError;
}

// The copy in the Common folder is made once and kept, so that a user's own texts stay; the
// texts a newer program added are taken from the language file it ships.
void fillFromShipped(const QString& fileName, const QString& loaded)
{
    const QString shipped = Paths::shippedAssetsFolder() + QStringLiteral("/language/") + fileName;
    // Skipped when there is no shipped folder or file, or when both names resolve to the same file
    // through canonicalFilePath, since rereading it would add nothing.
    if (Paths::shippedAssetsFolder().isEmpty() || !QFile::exists(shipped)
        || QFileInfo(shipped).canonicalFilePath() == QFileInfo(loaded).canonicalFilePath())
        return;
    (void)readLanguageFile(shipped, Entries::FillGaps);
}

} // namespace

bool LoadLanguageFile(const QString& path)
{
    // Cleared first, so texts of a previously loaded language do not linger.
    table().clear();
    return readLanguageFile(path, Entries::Replace);
}

bool set_language(const QString& fileName)
{
    const QString path = Paths::commonFolder() + QStringLiteral("/language/") + fileName;
    if (!QFile::exists(path)) {
        MsgBox(QStringLiteral("The language file ") + fileName + QStringLiteral(" is missing!\n")
                   + QStringLiteral("Please install the q.e.v language package.\n")
                   + QStringLiteral("The program will be terminated now."),
               MsgButtons::Ok, MsgIcon::None, AppName);
        DoEvents();
        return false;
    }
    if (!LoadLanguageFile(path)) {
        ReportError(ModulLabel("set_language", "QEV_Language"), ErrNo::PathFileAccess,
                    QStringLiteral("cannot read ") + path);
        DoEvents();
        return false;
    }
    fillFromShipped(fileName, path);
    return true;
}

QString LangText(int n)
{
    const QStringList& t = table();
    return (n >= 0 && n < t.size()) ? t.at(n) : QString();
}

// The table size minus one is the highest text number, -1 when the table is empty.
int LangTextCount() { return static_cast<int>(table().size()) - 1; }
