// Packs every file below a folder into a new archive, for scripts/bench-zip.sh.
#include <cstdio>

#include <QCoreApplication>
#include <QDirIterator>

#include "ZipArchive.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Needs exactly three arguments after the program name. A wrong count exits with 2; failures
    // exit with 1.
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: bench_zip ARCHIVE LEVEL FOLDER\n");
        return 2;
    }
    ZipArchive zip;
    QString error;
    if (!zip.Create(args[1], &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QDirIterator it(args[3], QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int failed = 0;
    while (it.hasNext()) {
        // A level that is not a number becomes 0 through toInt. A file that fails is reported and
        // counted, and the rest are still added.
        if (!zip.Files().AddFileByName(it.next(), args[2].toInt(), true, false, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            ++failed;
        }
    }
    if (!zip.Close(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Any failed file gives exit status 1, even though the archive was closed normally.
    return failed == 0 ? 0 : 1;
}
