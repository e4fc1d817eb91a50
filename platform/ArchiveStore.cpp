#include "ArchiveStore.h"

#include <cstring>
#include <memory>
#include <optional>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "ArchiveStoreFile.h"
#include "Paths.h"

namespace {

struct Closer
{
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

struct Finalizer
{
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

// A row of a run's snapshot is keyed by 128 bits of hash of its path rather than by the path,
// so that it takes a few dozen bytes however long the path. A wrong answer would need two paths
// alike in all 128 bits whose files also share the time to the nanosecond and the size.
struct PathKey
{
    quint64 first = 0;
    quint64 second = 0;
    friend bool operator==(const PathKey&, const PathKey&) = default;
};

size_t qHash(const PathKey& key, size_t seed = 0) noexcept { return key.first ^ seed; }

PathKey keyOf(QByteArrayView utf8Path)
{
    return {qHash(utf8Path, size_t(0x9e3779b97f4a7c15)), qHash(utf8Path, size_t(0xc2b2ae3d27d4eb4f))};
}

// What the run's copy holds of a file: the stamp of its row in the store, or the stamp with which
// the run found its attribute set, until the run clears it. One entry per file whatever the run
// learnt of it, so that a run of many files holds each once.
class Entry
{
public:
    Entry() = default;
    static Entry stored(const ArchiveStore::Stamp& stamp) { return {stamp.mtimeNs, stamp.size}; }
    // The mark sits in the sign of the size, which is never negative: the entry takes no more
    // room than the stamp.
    static Entry seen(const ArchiveStore::Stamp& stamp) { return {stamp.mtimeNs, -1 - stamp.size}; }
    [[nodiscard]] bool isSeen() const { return m_size < 0; }
    [[nodiscard]] ArchiveStore::Stamp stamp() const { return {m_mtimeNs, isSeen() ? -1 - m_size : m_size}; }
    [[nodiscard]] bool clears(const ArchiveStore::Stamp& s) const
    {
        return !isSeen() && m_mtimeNs == s.mtimeNs && m_size == s.size;
    }

private:
    Entry(qint64 mtimeNs, qint64 size) : m_mtimeNs(mtimeNs), m_size(size) { }
    qint64 m_mtimeNs = 0;
    qint64 m_size = 0;
};

using Rows = QHash<PathKey, Entry>;

// Keeps the files the run found set, and drops the rows of the table.
void dropTable(Rows* rows)
{
    rows->removeIf([](Rows::iterator entry) { return !entry->isSeen(); });
}

// A query costs about as much as reading ten rows (measured: a lookup of its own takes a read
// lock and a search of the index): the run reads the whole table once it has asked about a
// tenth as many files as the table holds, so that a run of a few files against a large store
// does not read all of it, and a run of the whole store pays at most twice the cheaper way.
constexpr qint64 kLookupsPerRowRead = 10;

// What a run keeps of the store: the files it found with their attribute set, and, once that
// became cheaper than a query per file, the table as it read it.
struct Snapshot
{
    Rows rows;
    bool complete = false; // rows holds the table
    qint64 lookups = 0;
    qint64 tableRows = 0; // at most this many rows when the run began
    bool unreadable = false;
    // The store failed a lookup: the run asks it no more, and takes every file it has not
    // answered for as changed (a wait per file could hold the run for ever).
    bool readsGivenUp = false;
    // Why the run gave the store up altogether (it cannot be opened, or it is damaged and could
    // not be moved aside): no lookup and no change goes to it any more.
    QString givenUp;
};

// Statements are prepared once per connection: preparing one per file looked up cost more than
// the lookup itself. They are declared after the database so that they are finalized first.
struct Connection
{
    QString base; // the base folder the store was opened in
    ArchiveStoreFile::UseLock lock;
    // What damage a statement met: the store is moved aside at the next open outside a batch.
    QString damage;
    QStringList problems; // told by takeProblems, each once
    std::unique_ptr<sqlite3, Closer> db;
    Statement lookup;
    Statement insert;
    Statement remove;
    std::optional<Snapshot> snapshot;
};

Connection& connection()
{
    static Connection c;
    return c;
}

// A problem is told once; the same again before it was taken is not kept twice.
void note(const QString& problem)
{
    QStringList& problems = connection().problems;
    if (!problems.contains(problem))
        problems.append(problem);
}

// The library's words for what failed, with the system's where it gives a cause.
QString causeOf(sqlite3* db)
{
    QString cause = QString::fromUtf8(sqlite3_errmsg(db));
    const int system = db ? sqlite3_system_errno(db) : 0;
    if (system != 0)
        cause += QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(system))
                 + QLatin1Char(')');
    return cause;
}

// A store whose content is no database, or not a whole one. A busy or locked store, a full
// disk or a failing device are not damage: the store stays as it is.
bool isDamage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool fail(sqlite3* db, const QString& what, QString* error)
{
    if (isDamage(sqlite3_errcode(db)))
        connection().damage = causeOf(db);
    if (error)
        *error = what + QStringLiteral(": ") + causeOf(db);
    return false;
}

bool failRead(sqlite3* db, QString* error)
{
    return fail(db, QStringLiteral("cannot read ") + ArchiveStore::databaseFile(), error);
}

bool createTable(sqlite3* db)
{
    const char* sql = "CREATE TABLE IF NOT EXISTS cleared ("
                      "path TEXT PRIMARY KEY, mtime_ns INTEGER NOT NULL, size INTEGER NOT NULL)";
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void closeStore(Connection& c)
{
    c.lookup.reset();
    c.insert.reset();
    c.remove.reset();
    c.db.reset();
    c.lock.release();
    c.base.clear();
}

// The run gives the store up for its rest; the cause is told once.
void giveUp(Connection& c, const QString& why)
{
    note(why);
    if (c.snapshot)
        c.snapshot->givenUp = why;
}

constexpr QLatin1String
    kTakesAll("; this run takes every file as changed and clears no archive attribute");

// A damaged store goes aside, never deleted, so that a new one can begin.
bool moveAside(Connection& c, const QString& file, const QString& cause)
{
    closeStore(c);
    const QString damaged = QStringLiteral("the archive attribute store ") + file
                            + QStringLiteral(" is damaged (") + cause + QLatin1Char(')');
    QString aside;
    QString why;
    if (!ArchiveStoreFile::moveAside(file, &aside, &why)) {
        giveUp(c, damaged + why + kTakesAll);
        return false;
    }
    note(damaged + QStringLiteral(": it was moved aside to ") + aside
         + QStringLiteral(
             " and a new one begun; every file counts as changed until it is backed up again"));
    // What the run read of the old store no longer stands for the new one.
    if (c.snapshot) {
        dropTable(&c.snapshot->rows);
        c.snapshot->complete = c.snapshot->unreadable = false;
        c.snapshot->lookups = c.snapshot->tableRows = 0;
    }
    return true;
}

// Opens the store file, creating it with its table; on failure the library's code and cause.
int openStore(Connection& c, const QString& file, QString* cause)
{
    (void)c.lock.share(file);
    sqlite3* raw = nullptr;
    // The store is used from one thread (the run's): its calls need not take a lock each.
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<sqlite3, Closer> db(raw);
    if (rc != SQLITE_OK) {
        *cause = causeOf(raw);
        return rc;
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    sqlite3_busy_timeout(raw, 2000);
    // A commit in the write-ahead log waits for no disk flush; a clear lost with the power
    // only means the file is backed up once more, and the file itself stays consistent.
    sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(raw, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (!createTable(raw)) {
        *cause = causeOf(raw);
        return sqlite3_extended_errcode(raw);
    }
    c.db = std::move(db);
    return SQLITE_OK;
}

// Opens the store anew: a damaged one is moved aside first and a new one begun.
sqlite3* reopen(Connection& c, const QString& base, QString* error)
{
    const QString file = ArchiveStore::databaseFile();
    const QString damage = std::exchange(c.damage, QString());
    if (!damage.isEmpty() && c.db && !moveAside(c, file, damage))
        return nullptr;
    closeStore(c);
    QDir().mkpath(QFileInfo(file).path());
    QString cause;
    int rc = openStore(c, file, &cause);
    if (isDamage(rc)) {
        if (!moveAside(c, file, cause))
            return nullptr;
        rc = openStore(c, file, &cause);
    }
    if (rc != SQLITE_OK) {
        const QString why = QStringLiteral("cannot open the archive attribute store ") + file
                            + QStringLiteral(": ") + cause;
        if (error)
            *error = why;
        giveUp(c, why + kTakesAll);
        closeStore(c);
        return nullptr;
    }
    c.base = base;
    return c.db.get();
}

sqlite3* open(QString* error)
{
    Connection& c = connection();
    // In the middle of a batch the store stays the one the batch began in.
    if (c.db && !sqlite3_get_autocommit(c.db.get()))
        return c.db.get();
    if (c.snapshot && !c.snapshot->givenUp.isEmpty()) {
        if (error)
            *error = c.snapshot->givenUp;
        return nullptr;
    }
    const QString base = Paths::baseFolder();
    if (c.db && c.base == base && c.damage.isEmpty())
        return c.db.get();
    if (c.db && c.base != base)
        c.snapshot.reset();
    sqlite3* db = reopen(c, base, error);
    if (!db && error && c.snapshot && !c.snapshot->givenUp.isEmpty())
        *error = c.snapshot->givenUp;
    return db;
}

// Damage a statement met is dealt with once no batch is open: the store is moved aside then.
void settleDamage()
{
    Connection& c = connection();
    if (!c.damage.isEmpty() && c.db && sqlite3_get_autocommit(c.db.get()))
        (void)open(nullptr);
}

Statement prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    return Statement(raw);
}

// The connection's statement for sql, ready to be bound again; null when it cannot be prepared.
sqlite3_stmt* statement(Statement& slot, sqlite3* db, const char* sql)
{
    if (!slot)
        slot = prepare(db, sql);
    // Each statement binds all its parameters: the old bindings need no clearing.
    if (slot)
        sqlite3_reset(slot.get());
    return slot.get();
}

void bindPath(sqlite3_stmt* s, const QByteArray& path)
{
    sqlite3_bind_text(s, 1, path.constData(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
}

// Runs a prepared change and frees the statement for the next one.
bool written(sqlite3* db, sqlite3_stmt* s, QString* error)
{
    const bool ok = sqlite3_step(s) == SQLITE_DONE
        || fail(db, QStringLiteral("cannot write ") + ArchiveStore::databaseFile(), error);
    sqlite3_reset(s);
    return ok;
}

// Adds the table's rows to the run's copy; a file the run found set keeps that entry.
bool readAll(sqlite3* db, Rows* rows, QString* error)
{
    const Statement s = prepare(db, "SELECT path, mtime_ns, size FROM cleared");
    if (!s)
        return failRead(db, error);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        const auto* path = static_cast<const char*>(sqlite3_column_blob(s.get(), 0));
        const QByteArrayView utf8(path, sqlite3_column_bytes(s.get(), 0));
        const ArchiveStore::Stamp stamp{sqlite3_column_int64(s.get(), 1), sqlite3_column_int64(s.get(), 2)};
        const PathKey key = keyOf(utf8);
        const auto entry = rows->constFind(key);
        if (entry == rows->cend() || !entry->isSeen())
            rows->insert(key, Entry::stored(stamp));
    }
    if (rc != SQLITE_DONE)
        return failRead(db, error);
    return true;
}

// The connection's page cache, in pages or (below zero) KiB.
qint64 cacheSize(sqlite3* db)
{
    const Statement s = prepare(db, "PRAGMA cache_size");
    return s && sqlite3_step(s.get()) == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : -2000;
}

void setCacheSize(sqlite3* db, qint64 size)
{
    const QByteArray sql = "PRAGMA cache_size=" + QByteArray::number(size);
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
}

// Reads the whole table into the run's copy, in place of what it held of it before; a table
// that cannot be read is asked per file.
void readStored(sqlite3* db, Snapshot* run)
{
    dropTable(&run->rows);
    run->rows.reserve(qMax(run->rows.size(), run->tableRows));
    // What is read lands in the copy: the pages go through a small cache, and those kept from
    // the lookups before are let go, so that the cache never stands beside the copy whole.
    const qint64 cache = cacheSize(db);
    setCacheSize(db, -64);
    run->unreadable = !readAll(db, &run->rows, nullptr);
    setCacheSize(db, cache);
    run->complete = !run->unreadable;
    if (run->unreadable)
        dropTable(&run->rows);
}

// Whether the run's copy answers for the table, read now when the lookups so far make it worth
// reading; false while the lookups go to the table one by one.
bool holdsTable(sqlite3* db, Snapshot* run)
{
    if (!run->complete && !run->unreadable && ++run->lookups * kLookupsPerRowRead >= run->tableRows)
        readStored(db, run);
    return run->complete;
}

// The answer of the run's copy, when it has one: a file found set earlier in the run is still
// set, any other is looked up in the table once the copy holds it.
bool copyAnswers(const Snapshot& run, const PathKey& key, const ArchiveStore::Stamp& stamp,
                 bool* cleared)
{
    const auto entry = run.rows.constFind(key);
    const bool known = entry != run.rows.cend();
    if (known && entry->isSeen())
        *cleared = false;
    else if (run.complete)
        *cleared = known && entry->clears(stamp);
    else
        return false;
    return true;
}

bool queryCleared(sqlite3* db, const QByteArray& utf8, const ArchiveStore::Stamp& stamp,
                  bool* cleared, QString* error)
{
    sqlite3_stmt* s = statement(connection().lookup, db,
                                "SELECT mtime_ns, size FROM cleared WHERE path = ?1");
    if (!s)
        return failRead(db, error);
    bindPath(s, utf8);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return failRead(db, error);
    *cleared = rc == SQLITE_ROW && sqlite3_column_int64(s, 0) == stamp.mtimeNs
        && sqlite3_column_int64(s, 1) == stamp.size;
    sqlite3_reset(s); // ends the read, so that it holds no snapshot of the file open
    return true;
}

// The run reads the store no more after a lookup failed, so that a store that keeps failing
// (or waiting) costs the run no time per file; the cause is told once.
void readFailed(Connection& c, const QString& error)
{
    note(error
         + QStringLiteral(
             "; every file whose archive attribute it cannot give is taken as changed"));
    if (c.snapshot)
        c.snapshot->readsGivenUp = true;
}

// The store's answer for a file the run's copy cannot answer for; false (the file counts as
// changed) when the store cannot tell.
bool lookUp(const QByteArray& utf8, const PathKey& key, const ArchiveStore::Stamp& stamp)
{
    Connection& c = connection();
    if (c.snapshot && c.snapshot->readsGivenUp)
        return false;
    QString error;
    sqlite3* db = open(&error);
    if (!db)
        return false; // told by the open
    bool cleared = false;
    std::optional<Snapshot>& run = c.snapshot;
    bool answered = run && holdsTable(db, &*run) && copyAnswers(*run, key, stamp, &cleared);
    if (!answered)
        answered = queryCleared(db, utf8, stamp, &cleared, &error);
    // Damage is told as the store is moved aside.
    if (!answered && c.damage.isEmpty())
        readFailed(c, error);
    settleDamage();
    return answered && cleared;
}

// Writes the file's row, and keeps the run's copy in step.
bool writeClear(const QByteArray& utf8, const ArchiveStore::Stamp& stamp, QString* error)
{
    sqlite3* db = open(error);
    if (!db)
        return false;
    sqlite3_stmt* s = statement(connection().insert, db,
                                "INSERT OR REPLACE INTO cleared (path, mtime_ns, size) "
                                "VALUES (?1, ?2, ?3)");
    if (!s)
        return fail(db, QStringLiteral("cannot write ") + ArchiveStore::databaseFile(), error);
    bindPath(s, utf8);
    sqlite3_bind_int64(s, 2, stamp.mtimeNs);
    sqlite3_bind_int64(s, 3, stamp.size);
    if (!written(db, s, error))
        return false;
    if (std::optional<Snapshot>& run = connection().snapshot) {
        if (run->complete)
            run->rows.insert(keyOf(utf8), Entry::stored(stamp));
        else
            run->rows.remove(keyOf(utf8));
    }
    return true;
}

// Deletes the file's row, and keeps the run's copy in step.
bool writeSet(const QByteArray& utf8, QString* error)
{
    sqlite3* db = open(error);
    if (!db)
        return false;
    sqlite3_stmt* s = statement(connection().remove, db, "DELETE FROM cleared WHERE path = ?1");
    if (!s)
        return fail(db, QStringLiteral("cannot write ") + ArchiveStore::databaseFile(), error);
    bindPath(s, utf8);
    if (!written(db, s, error))
        return false;
    if (std::optional<Snapshot>& run = connection().snapshot) {
        const auto entry = run->rows.find(keyOf(utf8));
        if (entry != run->rows.end() && !entry->isSeen())
            run->rows.erase(entry);
    }
    return true;
}

} // namespace

QString ArchiveStore::databaseFile() { return Paths::baseFolder() + QStringLiteral("/archive.db"); }

void ArchiveStore::reset()
{
    Connection& c = connection();
    c.snapshot.reset();
    closeStore(c);
    c.damage.clear();
    c.problems.clear();
}

QStringList ArchiveStore::takeProblems() { return std::exchange(connection().problems, {}); }

bool ArchiveStore::isCleared(const QString& path, const Stamp& stamp)
{
    const QByteArray utf8 = path.toUtf8();
    std::optional<Snapshot>& run = connection().snapshot;
    const PathKey key = run ? keyOf(utf8) : PathKey();
    bool cleared = false;
    // The run's copy answers without a look at the store's base folder, which stays for the run.
    if (!run || !copyAnswers(*run, key, stamp, &cleared))
        cleared = lookUp(utf8, key, stamp);
    if (run && !cleared)
        run->rows.insert(key, Entry::seen(stamp));
    return cleared;
}

bool ArchiveStore::clear(const QString& path, const Stamp& stamp, QString* error)
{
    const bool written = writeClear(path.toUtf8(), stamp, error);
    settleDamage();
    return written;
}

bool ArchiveStore::clearAsSeen(const QString& path, bool* seen, QString* error)
{
    *seen = false;
    const std::optional<Snapshot>& run = connection().snapshot;
    if (!run)
        return true;
    const QByteArray utf8 = path.toUtf8();
    const auto entry = run->rows.constFind(keyOf(utf8));
    if (entry == run->rows.cend() || !entry->isSeen())
        return true;
    *seen = true;
    const bool written = writeClear(utf8, entry->stamp(), error);
    settleDamage();
    return written;
}

bool ArchiveStore::set(const QString& path, QString* error)
{
    const bool written = writeSet(path.toUtf8(), error);
    settleDamage();
    return written;
}

bool ArchiveStore::beginBatch(QString* error)
{
    sqlite3* db = open(error);
    if (!db)
        return false;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(db, QStringLiteral("cannot write ") + databaseFile(), error);
    return true;
}

bool ArchiveStore::commitBatch(QString* error)
{
    sqlite3* db = open(error);
    if (!db)
        return false;
    bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!committed) {
        fail(db, QStringLiteral("cannot write ") + databaseFile(), error);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // The copy took the batch's changes as they were made: it follows the store back.
        if (std::optional<Snapshot>& run = connection().snapshot; run && run->complete)
            readStored(db, &*run);
    }
    settleDamage();
    return committed;
}

bool ArchiveStore::beginSnapshot(QString* error)
{
    Connection& c = connection();
    c.snapshot.reset();
    if (c.db && c.base != Paths::baseFolder())
        closeStore(c);
    c.snapshot.emplace();
    sqlite3* db = open(error);
    if (!db)
        return false;
    // The highest row number: the rows there are, or a few more after deletions.
    const Statement s = prepare(db, "SELECT max(rowid) FROM cleared");
    const bool read = s && sqlite3_step(s.get()) == SQLITE_ROW;
    QString why;
    if (read)
        c.snapshot->tableRows = sqlite3_column_int64(s.get(), 0);
    else if (!failRead(db, &why) && c.damage.isEmpty())
        readFailed(c, why);
    if (error)
        *error = why;
    settleDamage();
    return read;
}

// The store is closed between runs, so that a later run may move it aside when it is damaged.
void ArchiveStore::endSnapshot()
{
    Connection& c = connection();
    settleDamage();
    c.snapshot.reset();
    closeStore(c);
}
