/*
 * Builds and recognizes the archive file names of a profile: a stem of profile, period infix and
 * date, an optional "__part", ".zip", and ".cry" when encrypted. ArchiveFileName joins ArchiveStem
 * and ArchivePartName. IsArchiveFileName parses a name left to right with datePart and
 * archiveTail. IsUnfinishedArchiveFileName strips a temporary suffix and then reuses that check.
 * ArchivePartOf and HighestArchivePart read the part back for one exact stem, while
 * ArchivePartNumber reads the digits after the last "__" of any name.
 */
#include "ArchiveNames.h"

#include "NumberText.h"

namespace {

QString periodInfix(ArchivePeriod period, const QDate& date)
{
    switch (period) {
    case ArchivePeriod::Weekly:
        // Year and week are not padded, so week 5 of 2003 gives "w20035" and week 12 gives
        // "w200312"; this is why datePart accepts 5 or 6 digits.
        return QStringLiteral("_BackUp_w") + QString::number(date.year())
               + QString::number(ArchiveWeekNumber(date));
    case ArchivePeriod::Monthly:
        return QStringLiteral("_BackUp_m") + date.toString(QStringLiteral("yyyyMM"));
    case ArchivePeriod::Daily:
        // Daily, and any value outside the enum, falls through to the day form below.
        break;
    }
    return QStringLiteral("_BackUp_d") + date.toString(QStringLiteral("yyyyMMdd"));
}

} // namespace

int ArchiveWeekNumber(const QDate& date)
{
    const QDate newYear(date.year(), 1, 1);
    // dayOfWeek counts Monday = 1 to Sunday = 7, so "% 7 + 1" turns Sunday 7 into 1 and Monday 1
    // into 2.
    const int weekdayOfNewYear = newYear.dayOfWeek() % 7 + 1; // Sunday = 1 .. Saturday = 7
    // Example: if 1 January is a Tuesday (3), then 6 January, a Sunday, gives 1 + (5 + 2) / 7 = 2,
    // so each new week starts on a Sunday.
    return 1 + ((date.dayOfYear() - 1) + (weekdayOfNewYear - 1)) / 7;
}

QString ArchiveStem(const QString& profile, ArchivePeriod period, const QDate& date)
{
    return profile + periodInfix(period, date);
}

QString ArchiveFileName(const QString& profile, ArchivePeriod period, const QDate& date, int part,
                        bool encrypted)
{
    return ArchivePartName(ArchiveStem(profile, period, date), part, encrypted);
}

QString ArchivePartName(const QString& stem, int part, bool encrypted)
{
    QString name = stem;
    if (part > 0)
        name += QStringLiteral("__") + QString::number(part);
    name += QStringLiteral(".zip");
    if (encrypted)
        name += QStringLiteral(".cry");
    return name;
}

int ArchivePartNumber(const QString& fileName)
{
    const qsizetype at = fileName.lastIndexOf(QStringLiteral("__"));
    if (at < 0)
        return 0;
    qsizetype end = at + 2;
    // Only ASCII digits count; isDigit alone would also accept digits from other scripts.
    while (end < fileName.size() && fileName.at(end).isDigit() && fileName.at(end).unicode() < 128)
        ++end;
    bool ok = false;
    const int part = fileName.mid(at + 2, end - at - 2).toInt(&ok);
    // A "__" with no digits after it gives an empty string, which toInt rejects, so the result is
    // 0.
    return ok ? part : 0;
}

namespace {

// The date of the period's letter: 8 digits a day, 5 or 6 a week, 6 a month.
bool datePart(QChar letter, qsizetype digits, std::optional<ArchivePeriod> period)
{
    if (letter == QLatin1Char('d'))
        return digits == 8 && (!period || *period == ArchivePeriod::Daily);
    if (letter == QLatin1Char('w'))
        return (digits == 5 || digits == 6) && (!period || *period == ArchivePeriod::Weekly);
    if (letter == QLatin1Char('m'))
        return digits == 6 && (!period || *period == ArchivePeriod::Monthly);
    return false;
}

// What may follow ".zip": nothing, ".cry", ".log" or ".cry.log".
bool archiveTail(QStringView tail)
{
    if (tail.startsWith(QLatin1String(".cry")))
        tail = tail.mid(4);
    return tail.isEmpty() || tail == QLatin1String(".log");
}

} // namespace

// The names ArchiveFileName makes, with the period's date, any part and the log's ending; the
// profile is taken literally, so its "*", "?" or "[" match only themselves.
bool IsArchiveFileName(const QString& fileName, const QString& profile, std::optional<ArchivePeriod> period)
{
    const QString prefix = profile + QStringLiteral("_BackUp_");
    // The length test makes sure the period letter read next exists.
    if (!fileName.startsWith(prefix) || fileName.size() <= prefix.size())
        return false;
    qsizetype at = prefix.size();
    const qsizetype dateDigits = NumberText::digitsAt(fileName, at + 1);
    if (!datePart(fileName.at(at), dateDigits, period))
        return false;
    at += 1 + dateDigits;
    // The part is optional, but a "__" that is present must be followed by at least one digit.
    if (QStringView(fileName).mid(at).startsWith(QLatin1String("__"))) {
        const qsizetype partDigits = NumberText::digitsAt(fileName, at + 2);
        if (partDigits == 0)
            return false;
        at += 2 + partDigits;
    }
    const QStringView rest = QStringView(fileName).mid(at);
    return rest.startsWith(QLatin1String(".zip")) && archiveTail(rest.mid(4));
}

bool IsUnfinishedArchiveFileName(const QString& fileName, const QString& profile)
{
    constexpr qsizetype kUnique = 6;
    // Example: "…_d20030115.zip.a1B2c3" has '.' seven characters from the end; chopping those
    // seven leaves a finished name to check.
    if (fileName.size() <= kUnique + 1 || fileName.at(fileName.size() - kUnique - 1) != QLatin1Char('.'))
        return false;
    for (const QChar c : QStringView(fileName).right(kUnique)) {
        if (c.unicode() >= 128 || !c.isLetterOrNumber())
            return false;
    }
    return IsArchiveFileName(fileName.chopped(kUnique + 1), profile);
}

int ArchivePartOf(const QString& fileName, const QString& stem, bool encrypted)
{
    const QString tail = encrypted ? QStringLiteral(".zip.cry") : QStringLiteral(".zip");
    if (fileName == stem + tail)
        return 0;
    if (!fileName.startsWith(stem + QStringLiteral("__")) || !fileName.endsWith(tail))
        return -1;
    // Only the digits between the stem's "__" and the extension make a part of this stem.
    const QString middle = fileName.mid(stem.size() + 2,
                                        fileName.size() - stem.size() - 2 - tail.size());
    bool ok = false;
    const int part = middle.toInt(&ok);
    // A middle that is not a non-negative number makes the name belong to another stem.
    return ok && part >= 0 ? part : -1;
}

int HighestArchivePart(const QStringList& fileNames, const QString& stem, bool encrypted)
{
    // Starting at 0 means the -1 of foreign names never wins, and a list with no match gives 0.
    int highest = 0;
    for (const QString& name : fileNames)
        highest = qMax(highest, ArchivePartOf(name, stem, encrypted));
    return highest;
}
