#include <optional>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "ArchiveStore.h"
#include "FileAttributes.h"
#include "Paths.h"
#include "TestSupport.h"

using namespace TestSupport;

namespace {

quint32 attributesOf(const QString& path)
{
    quint32 bits = 0;
    QString error;
    if (!FileAttributes::get(path, &bits, &error))
        qWarning() << error;
    return bits;
}

// What sqlite3's own Python module prints for a query of the store, a line per row.
QStringList queried(const char* sql)
{
    QString out;
    const int rc = runTool(QStringLiteral("python3"),
                           {QStringLiteral("-c"),
                            QStringLiteral("import sqlite3,sys;[print(*r) for r in "
                                           "sqlite3.connect(sys.argv[1]).execute(sys.argv[2])]"),
                            ArchiveStore::databaseFile(), QString::fromLatin1(sql)},
                           &out);
    return rc == 0 ? out.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList{QStringLiteral("?")};
}

int storedRows()
{
    bool ok = false;
    const int rows = queried("select count(*) from cleared").value(0).toInt(&ok);
    return ok ? rows : -1;
}

QStringList storedPaths() { return queried("select path from cleared order by path"); }

// Changes the store behind the program's back, as another program would.
bool deleteRowsElsewhere()
{
    return runTool(QStringLiteral("python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import sqlite3,sys;c=sqlite3.connect(sys.argv[1]);"
                                   "c.execute('delete from cleared');c.commit()"),
                    ArchiveStore::databaseFile()})
           == 0;
}

// A store without the files an earlier case left.
void freshStore()
{
    ArchiveStore::reset();
    const QDir base(Paths::baseFolder());
    for (const QString& name : base.entryList({QStringLiteral("archive.db*")},
                                              QDir::AllEntries | QDir::Hidden | QDir::System)) {
        QFile::remove(base.filePath(name));
        QDir(base.filePath(name)).removeRecursively();
    }
}

// The files a damaged store was moved aside to, without its log and shared memory.
QStringList movedAside()
{
    const QStringList names = QDir(Paths::baseFolder())
                                  .entryList({QStringLiteral("archive.db.damaged-*")}, QDir::Files);
    QStringList stores;
    for (const QString& name : names)
        if (!name.endsWith(QStringLiteral("-wal")) && !name.endsWith(QStringLiteral("-shm")))
            stores << Paths::baseFolder() + QLatin1Char('/') + name;
    return stores;
}

// Another process that holds the store while it lives: as a run of the program holds it (the
// store's lock, shared), or the database itself, locked for itself alone.
class StoreHolder
{
public:
    enum class Hold { AsARun, Locked };
    explicit StoreHolder(Hold hold)
    {
        const QString script
            = hold == Hold::AsARun
                  ? QStringLiteral(
                      "import "
                      "fcntl,sys\nf=open(sys.argv[1]+'.lock','a')\nfcntl.flock(f,fcntl.LOCK_SH)\n"
                      "print('ready',flush=True)\nsys.stdin.read()")
                  : QStringLiteral(
                      "import sqlite3,sys\nc=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                      "c.execute('PRAGMA locking_mode=EXCLUSIVE')\nc.execute('BEGIN EXCLUSIVE')\n"
                      "c.execute('select count(*) from cleared').fetchall()\n"
                      "print('ready',flush=True)\nsys.stdin.read()");
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral("-c"), script, ArchiveStore::databaseFile()});
        ready = m_process.waitForReadyRead(10000) && m_process.readAll().startsWith("ready");
    }
    ~StoreHolder()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    Q_DISABLE_COPY(StoreHolder)
    bool ready = false;

private:
    QProcess m_process;
};

// A folder of files, one of them cleared before the run, the others (new.txt and the filler that
// gives the table pages enough to be cut in the middle) cleared too but changed since.
struct Marked
{
    QString folder;
    QString old;
    QString fresh;
};

Marked markedFiles(const QString& name)
{
    Marked m{freshFolder(name), {}, {}};
    m.old = m.folder + QStringLiteral("/old.txt");
    m.fresh = m.folder + QStringLiteral("/new.txt");
    writeFile(m.old, "cleared before the run");
    QStringList filler;
    for (int i = 0; i < 400; ++i) {
        filler << m.folder
                      + QStringLiteral("/filler/a-file-with-a-name-of-some-length-%1.txt").arg(i);
        writeFile(filler.back(), "x");
    }
    QString error;
    if (!FileAttributes::clearArchive(filler << m.old, &error))
        qWarning() << error;
    writeFile(m.fresh, "never cleared");
    ArchiveStore::reset();
    return m;
}

// Damages the store as the kind says; what the file held before, to be found again.
QByteArray damage(const QString& kind)
{
    const QString db = ArchiveStore::databaseFile();
    QFile file(db);
    if (kind == QStringLiteral("foreign") && file.open(QIODevice::ReadWrite)) {
        file.write(QByteArray(4096, 'x'));
    } else if (kind == QStringLiteral("cut")) {
        (void)file.resize(file.size() / 2);
    } else if (kind == QStringLiteral("folder")) {
        file.remove();
        QDir().mkpath(db);
    }
    file.close();
    return readFile(db);
}

} // namespace

// File attributes and the archive attribute store.
class tst_FileAttributes : public QObject
{
    Q_OBJECT

private slots:
    void newFileHasArchiveAttribute();
    void clearingHoldsUntilTheFileChanges();
    void settingDeletesTheRow();
    void clearedAttributeOutlivesTheConnection();
    void rowIsKeyedByTheCleanPath_data();
    void rowIsKeyedByTheCleanPath();
    void readOnlyFollowsOwnerWrite();
    void kindsOfEntries();
    void missingPathFails();
    void runSnapshotAnswersFromOneReading();
    void runSnapshotFollowsTheRunsChanges();
    void aStoreThatCannotBeUsedFailsClosed_data();
    void aStoreThatCannotBeUsedFailsClosed();
    void aDamagedStoreAnotherRunUsesStaysUntilItIsFree();
    void fileChangedBeforeItsClearStaysChanged();
    void storeOfAnEarlierVersionCounts();
};

void tst_FileAttributes::newFileHasArchiveAttribute()
{
    const QString file = freshFolder(QStringLiteral("a")) + QStringLiteral("/doc.txt");
    writeFile(file, "text");
    QCOMPARE(attributesOf(file), FileAttributes::Archive);
}

void tst_FileAttributes::clearingHoldsUntilTheFileChanges()
{
    const QString file = freshFolder(QStringLiteral("a")) + QStringLiteral("/doc.txt");
    writeFile(file, "text");
    QString error;
    QVERIFY2(FileAttributes::setArchive(file, false, &error), qPrintable(error));
    QCOMPARE(attributesOf(file), FileAttributes::Normal);
    writeFile(file, "longer text"); // a new size and time
    QCOMPARE(attributesOf(file), FileAttributes::Archive);
    QVERIFY(FileAttributes::set(file, 0, &error));
    QCOMPARE(attributesOf(file), FileAttributes::Normal);
}

void tst_FileAttributes::settingDeletesTheRow()
{
    const QString file = freshFolder(QStringLiteral("a")) + QStringLiteral("/doc.txt");
    writeFile(file, "text");
    QString error;
    const int before = storedRows();
    QVERIFY(FileAttributes::setArchive(file, false, &error));
    QCOMPARE(storedRows(), before + 1);
    QVERIFY(FileAttributes::setArchive(file, true, &error));
    QCOMPARE(storedRows(), before);
    QCOMPARE(attributesOf(file), FileAttributes::Archive);
}

void tst_FileAttributes::clearedAttributeOutlivesTheConnection()
{
    const QString file = freshFolder(QStringLiteral("a")) + QStringLiteral("/keep.txt");
    writeFile(file, "text");
    QString error;
    QVERIFY(FileAttributes::setArchive(file, false, &error));
    ArchiveStore::reset();
    QCOMPARE(attributesOf(file), FileAttributes::Normal);
}

void tst_FileAttributes::rowIsKeyedByTheCleanPath_data()
{
    QTest::addColumn<QString>("written");
    QTest::newRow("clean") << QStringLiteral("%1/sub/doc.txt");
    QTest::newRow("doubled slash") << QStringLiteral("%1//sub/doc.txt");
    QTest::newRow("dot part") << QStringLiteral("%1/./sub/doc.txt");
    QTest::newRow("dot-dot part") << QStringLiteral("%1/sub/../sub/doc.txt");
    QTest::newRow("relative") << QStringLiteral("sub/doc.txt");
}

// However the path is written, the row holds the file's absolute, cleaned path, and every
// spelling of it finds the row.
void tst_FileAttributes::rowIsKeyedByTheCleanPath()
{
    QFETCH(QString, written);
    const QString folder = freshFolder(QStringLiteral("keys"));
    const QString clean = folder + QStringLiteral("/sub/doc.txt");
    writeFile(clean, "text");
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder));
    const QString path = written.contains(QLatin1Char('%')) ? written.arg(folder) : written;
    QString error;
    QVERIFY(deleteRowsElsewhere());
    QVERIFY2(FileAttributes::setArchive(path, false, &error), qPrintable(error));
    QCOMPARE(storedPaths(), QStringList{clean});
    QCOMPARE(attributesOf(path), FileAttributes::Normal);
    QCOMPARE(attributesOf(clean), FileAttributes::Normal);
    QCOMPARE(attributesOf(folder + QStringLiteral("//sub/./doc.txt")), FileAttributes::Normal);
    QVERIFY(QDir::setCurrent(previous));
}

void tst_FileAttributes::readOnlyFollowsOwnerWrite()
{
    const QString file = freshFolder(QStringLiteral("a")) + QStringLiteral("/ro.txt");
    writeFile(file, "text");
    QString error;
    QVERIFY(FileAttributes::set(file, FileAttributes::ReadOnly | FileAttributes::Archive, &error));
    QVERIFY(!(QFile::permissions(file) & QFile::WriteOwner));
    QCOMPARE(attributesOf(file), FileAttributes::ReadOnly | FileAttributes::Archive);
    QVERIFY(FileAttributes::set(file, FileAttributes::Archive | FileAttributes::Hidden, &error));
    QVERIFY(QFile::permissions(file) & QFile::WriteOwner);
    QCOMPARE(attributesOf(file), FileAttributes::Archive); // hidden is not set by a call
}

void tst_FileAttributes::kindsOfEntries()
{
    const QString folder = freshFolder(QStringLiteral("k"));
    writeFile(folder + QStringLiteral("/.hidden"), "x");
    QCOMPARE(attributesOf(folder + QStringLiteral("/.hidden")),
             FileAttributes::Hidden | FileAttributes::Archive);
    QCOMPARE(attributesOf(folder), FileAttributes::Directory);
    const QByteArray fifo = QFile::encodeName(folder + QStringLiteral("/pipe"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QCOMPARE(attributesOf(QFile::decodeName(fifo)), FileAttributes::System);
}

void tst_FileAttributes::missingPathFails()
{
    quint32 bits = 0;
    QString error;
    QVERIFY(!FileAttributes::get(QStringLiteral("/nonexistent/file"), &bits, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!FileAttributes::get(QString(), &bits, &error));
    QVERIFY(!FileAttributes::setArchive(QStringLiteral("/nonexistent/file"), false, &error));
}

void tst_FileAttributes::runSnapshotAnswersFromOneReading()
{
    // A store of one row: the run reads it at its first lookup.
    ArchiveStore::reset();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(ArchiveStore::databaseFile() + QLatin1String(suffix));
    const QString folder = freshFolder(QStringLiteral("s"));
    writeFile(folder + QStringLiteral("/old.txt"), "cleared before the run");
    writeFile(folder + QStringLiteral("/new.txt"), "never cleared");
    QString error;
    QVERIFY(FileAttributes::setArchive(folder + QStringLiteral("/old.txt"), false, &error));
    ArchiveStore::reset();
    {
        const FileAttributes::RunSnapshot run;
        QCOMPARE(attributesOf(folder + QStringLiteral("/new.txt")), FileAttributes::Archive);
        QVERIFY(deleteRowsElsewhere()); // read once: the run keeps what it read
        QCOMPARE(attributesOf(folder + QStringLiteral("/old.txt")), FileAttributes::Normal);
    }
    // Without the run's copy the store is asked again.
    QCOMPARE(attributesOf(folder + QStringLiteral("/old.txt")), FileAttributes::Archive);
}

void tst_FileAttributes::runSnapshotFollowsTheRunsChanges()
{
    const QString file = freshFolder(QStringLiteral("r")) + QStringLiteral("/doc.txt");
    writeFile(file, "text");
    QString error;
    const int before = storedRows();
    const FileAttributes::RunSnapshot run;
    QCOMPARE(attributesOf(file), FileAttributes::Archive);
    QVERIFY(FileAttributes::clearArchive({file}, &error));
    QCOMPARE(attributesOf(file), FileAttributes::Normal); // a clear made earlier in the run
    QCOMPARE(storedRows(), before + 1); // and in the store for the next run
    writeFile(file, "changed after its clear");
    QCOMPARE(attributesOf(file), FileAttributes::Archive);
    QVERIFY(FileAttributes::setArchive(file, false, &error));
    QCOMPARE(attributesOf(file), FileAttributes::Normal);
    QVERIFY(FileAttributes::setArchive(file, true, &error));
    QCOMPARE(attributesOf(file), FileAttributes::Archive);
    QCOMPARE(storedRows(), before);
}

void tst_FileAttributes::aStoreThatCannotBeUsedFailsClosed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("marksRead"); // the mark cleared before the run is read
    QTest::addColumn<bool>("moved"); // the store is moved aside and a new one begun
    QTest::addColumn<QString>("named"); // the words of the one problem the run is told
    QTest::newRow("damaged by a foreign write")
        << QStringLiteral("foreign") << false << true << QStringLiteral("moved aside to");
    QTest::newRow("cut short") << QStringLiteral("cut") << false << true
                               << QStringLiteral("moved aside to");
    QTest::newRow("a folder in its place")
        << QStringLiteral("folder") << false << false << QStringLiteral("cannot open");
    QTest::newRow("locked by another program")
        << QStringLiteral("locked") << false << false << QStringLiteral("locked");
    QTest::newRow("its drive full")
        << QStringLiteral("full") << true << false << QStringLiteral("cannot write");
}

// A file whose mark cannot be read counts as changed, the store's problem is told once in a run,
// and a clear that cannot be written says so. A damaged store is moved aside, never deleted, and
// a new one taken up at once; any other is left as it is.
void tst_FileAttributes::aStoreThatCannotBeUsedFailsClosed()
{
    QFETCH(QString, kind);
    QFETCH(bool, marksRead);
    QFETCH(bool, moved);
    QFETCH(QString, named);
    freshStore();
    const Marked m = markedFiles(QStringLiteral("closed"));
    const QByteArray before = damage(kind);
    std::optional<StoreHolder> other;
    if (kind == QStringLiteral("locked")) {
        other.emplace(StoreHolder::Hold::Locked);
        QVERIFY(other->ready);
    }
    QString error;
    bool cleared = false;
    QStringList told;
    {
        const FileAttributes::RunSnapshot run;
        // A full drive takes no new page (the store is open, its shared memory made).
        const TestSupport::FileSizeLimit full(kind == QStringLiteral("full") ? 4096 : 0);
        QCOMPARE(attributesOf(m.fresh), FileAttributes::Archive);
        QCOMPARE(attributesOf(m.old), marksRead ? FileAttributes::Normal : FileAttributes::Archive);
        QCOMPARE(attributesOf(m.fresh), FileAttributes::Archive);
        told = FileAttributes::takeStoreProblems();
        cleared = FileAttributes::clearArchive({m.fresh}, &error);
        told += FileAttributes::takeStoreProblems();
        QCOMPARE(attributesOf(m.old), marksRead ? FileAttributes::Normal : FileAttributes::Archive);
        told += FileAttributes::takeStoreProblems();
    }
    other.reset();
    const QString db = ArchiveStore::databaseFile();
    QCOMPARE(cleared, moved);
    if (!cleared) {
        QVERIFY2(error.contains(db), qPrintable(error));
        told += error; // a run names a failed clear once among the store's problems
    }
    told.removeDuplicates();
    QVERIFY2(told.size() == 1 && told.first().contains(db) && told.first().contains(named),
             qPrintable(told.join(QLatin1Char('\n'))));
    const QStringList aside = movedAside();
    QCOMPARE(aside.size(), moved ? 1 : 0);
    if (moved) {
        QCOMPARE(readFile(aside.first()), before);
        QCOMPARE(attributesOf(m.fresh), FileAttributes::Normal); // cleared in the new store
        QCOMPARE(attributesOf(m.old), FileAttributes::Archive); // the next run takes it again
    } else if (kind == QStringLiteral("folder")) {
        QVERIFY(QFileInfo(db).isDir());
    } else {
        QCOMPARE(readFile(db), before);
    }
    freshStore();
}

// A damaged store that another run of the program has open stays where it is, and with it what
// that run writes; the first run that finds it free moves it aside.
void tst_FileAttributes::aDamagedStoreAnotherRunUsesStaysUntilItIsFree()
{
    freshStore();
    const Marked m = markedFiles(QStringLiteral("shared"));
    const QByteArray before = damage(QStringLiteral("foreign"));
    QString error;
    {
        const StoreHolder other(StoreHolder::Hold::AsARun);
        QVERIFY(other.ready);
        const FileAttributes::RunSnapshot run;
        QCOMPARE(attributesOf(m.old), FileAttributes::Archive);
        const QStringList told = FileAttributes::takeStoreProblems();
        QVERIFY2(told.size() == 1
                     && told.first().contains(QStringLiteral("another run is using it")),
                 qPrintable(told.join(QLatin1Char('\n'))));
        QVERIFY(!FileAttributes::clearArchive({m.fresh}, &error));
    }
    QVERIFY(movedAside().isEmpty());
    QCOMPARE(readFile(ArchiveStore::databaseFile()), before);
    {
        const FileAttributes::RunSnapshot run;
        QCOMPARE(attributesOf(m.old), FileAttributes::Archive);
        QVERIFY(FileAttributes::takeStoreProblems()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("moved aside to")));
        QVERIFY2(FileAttributes::clearArchive({m.fresh}, &error), qPrintable(error));
    }
    QCOMPARE(movedAside().size(), 1);
    QCOMPARE(attributesOf(m.fresh), FileAttributes::Normal);
    freshStore();
}

void tst_FileAttributes::fileChangedBeforeItsClearStaysChanged()
{
    const QString file = freshFolder(QStringLiteral("c")) + QStringLiteral("/doc.txt");
    writeFile(file, "as the run read it");
    QString error;
    {
        const FileAttributes::RunSnapshot run;
        FileAttributes::FileStat seen;
        quint32 bits = 0;
        QVERIFY(FileAttributes::get(file, &bits, &error, &seen));
        QCOMPARE(bits, FileAttributes::Archive);
        QCOMPARE(seen.size, qint64(18));
        writeFile(file, "changed before the backup was delivered");
        QVERIFY2(FileAttributes::clearArchive({file}, &error), qPrintable(error));
        QCOMPARE(attributesOf(file), FileAttributes::Archive);
    }
    QCOMPARE(attributesOf(file), FileAttributes::Archive); // the next run backs it up again
}

// A store as earlier versions left it (the same table, written by sqlite3's own Python module
// without a write-ahead log) answers for its files, asked file by file and from a run's copy,
// and the files a run found set before it read the table keep the stamp it found them with.
void tst_FileAttributes::storeOfAnEarlierVersionCounts()
{
    ArchiveStore::reset();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(ArchiveStore::databaseFile() + QLatin1String(suffix));
    const QString folder = freshFolder(QStringLiteral("earlier"));
    const auto file = [&folder](int i) -> QString {
        return folder + QStringLiteral("/f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < 30; ++i)
        writeFile(file(i), QByteArray(i + 1, 'x'));
    // Rows for f00-f19 as they are, for f20-f24 with another size (changed since), none after.
    const int rc = runTool(QStringLiteral("python3"),
                           {QStringLiteral("-c"),
                            QStringLiteral("import os,sqlite3,sys\n"
                                           "c=sqlite3.connect(sys.argv[1])\n"
                                           "c.execute('CREATE TABLE cleared (path TEXT PRIMARY KEY,"
                                           " mtime_ns INTEGER NOT NULL, size INTEGER NOT NULL)')\n"
                                           "for i in range(25):\n"
                                           "  p=os.path.join(sys.argv[2],'f%02d.txt'%i);s=os.stat(p)\n"
                                           "  c.execute('insert into cleared values (?,?,?)',"
                                           "(p,s.st_mtime_ns,s.st_size+(i>=20)))\n"
                                           "c.commit()"),
                            ArchiveStore::databaseFile(), folder});
    QCOMPARE(rc, 0);
    QCOMPARE(attributesOf(file(0)), FileAttributes::Normal);
    QCOMPARE(attributesOf(file(20)), FileAttributes::Archive);
    ArchiveStore::reset();
    {
        const FileAttributes::RunSnapshot run;
        // f24 and f23 first: they are asked about before the run reads the whole table, which
        // holds other stamps for them.
        QList<int> order;
        for (int i = 24; i >= 0; --i)
            order << i;
        order << 29 << 28 << 27 << 26 << 25;
        for (const int i : order)
            QCOMPARE(attributesOf(file(i)), i < 20 ? FileAttributes::Normal : FileAttributes::Archive);
        for (const int i : {25, 0})
            QCOMPARE(attributesOf(file(i)), i < 20 ? FileAttributes::Normal : FileAttributes::Archive);
        writeFile(file(24), "changed before the backup was delivered");
        writeFile(file(29), "changed before the backup was delivered");
        QString error;
        QVERIFY2(FileAttributes::clearArchive({file(23), file(24), file(29), file(21)}, &error), qPrintable(error));
        for (const int i : {23, 21})
            QCOMPARE(attributesOf(file(i)), FileAttributes::Normal);
        for (const int i : {24, 29})
            QCOMPARE(attributesOf(file(i)), FileAttributes::Archive);
    }
    for (const int i : {0, 23, 21})
        QCOMPARE(attributesOf(file(i)), FileAttributes::Normal);
    for (const int i : {24, 29, 28})
        QCOMPARE(attributesOf(file(i)), FileAttributes::Archive);
    QCOMPARE(storedRows(), 26);
}

QTEST_GUILESS_MAIN(tst_FileAttributes)
#include "tst_FileAttributes.moc"
