/*
 * Reads back what a disc image holds by running the xorriso tools and parsing their text output.
 * files extracts one session into a fresh folder with osirrox and reads it back as a Tree.
 * volumeId and sessions parse what xorriso reports. Exit codes are ignored, so a failing tool
 * shows up as an empty tree, an empty id or zero sessions.
 */
#include "DiscImage.h"

#include <QDir>
#include <QRegularExpression>

namespace {

QString xorriso(const QStringList& arguments)
{
    QString output;
    (void)TestSupport::runTool(QStringLiteral("xorriso"), arguments, &output);
    return output;
}

} // namespace

namespace DiscImage {

TestSupport::Tree files(const QString& image, int session)
{
    const QString target = TestSupport::freshFolder(QStringLiteral("extracted"));
    // freshFolder leaves an empty folder behind; removing it leaves only a unique path for osirrox
    // to extract into.
    QDir().rmdir(target);
    QStringList arguments;
    // With session 0, the default, no -load is passed, so the newest session is read; session 2
    // adds "-load session 2".
    if (session > 0)
        arguments << QStringLiteral("-load") << QStringLiteral("session") << QString::number(session);
    arguments << QStringLiteral("-indev") << image << QStringLiteral("-extract") << QStringLiteral("/") << target;
    (void)TestSupport::runTool(QStringLiteral("osirrox"), arguments);
    return TestSupport::readTree(target);
}

QString volumeId(const QString& image)
{
    const QRegularExpression line(QStringLiteral("Volume Id\\s*:\\s*(\\S*)"));
    return line.match(xorriso({QStringLiteral("-indev"), image, QStringLiteral("-pvd_info")})).captured(1);
}

int sessions(const QString& image)
{
    const QString toc = xorriso({QStringLiteral("-indev"), image, QStringLiteral("-toc")});
    // (?m) lets ^ match at every line start, so each table-of-contents line beginning "ISO
    // session" counts once.
    return int(toc.count(QRegularExpression(QStringLiteral("(?m)^ISO session"))));
}

} // namespace DiscImage
