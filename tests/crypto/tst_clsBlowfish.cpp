/*
 * Qt Test cases for clsBlowfish. They cover single blocks against fixed values, the archive format
 * in its buffer, string, hex and file forms, progress signals, refusal of damaged archives, the
 * rules for existing and failed output files, and refusal of a second operation while one runs.
 * Encryption mixes in filler words from a static source, so FixedFiller pins those words wherever
 * exact archives are compared and restores the default afterwards. Archive sizes are checked
 * against expectedSize, and failures are checked through the lines the class writes to the error
 * log, which init removes before each case.
 */
#include <csignal>

#include <sys/resource.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include "QEV_ErrorLog.h"
#include "TestSupport.h"
#include "clsBlowfish.h"

using namespace TestSupport;

namespace {

const QString kArchiveKey = QStringLiteral("K8:w-secretRb\\7@");

// Builds 72 printable characters counting up from 0x21. With only 72 steps the wrap at 90 never
// comes into play, so the last character is 0x68. The row that appends eight more characters shows
// that bytes past the 72nd change nothing.
QString seventyTwoByteKey()
{
    QString key;
    for (int i = 0; i < 72; ++i)
        key += QLatin1Char(static_cast<char>(0x21 + i % 90));
    return key;
}

// Reproducible bytes of every value.
QByteArray sampleData(qsizetype length)
{
    QByteArray data(length, Qt::Uninitialized);
    // A linear congruential generator with a fixed seed, so every run yields the same bytes. The
    // unsigned arithmetic wraps modulo 2^32, and each byte is bits 16 to 23 of the state. For the
    // first byte the state becomes 3554416254; shifted right by 16 that gives 54236, whose low
    // byte is 0xDC.
    quint32 state = 12345;
    for (qsizetype i = 0; i < length; ++i) {
        state = state * 1103515245U + 12345U;
        data[i] = static_cast<char>(state >> 16);
    }
    return data;
}

// Long archives are pinned by their SHA-256.
QByteArray digest(const QByteArray& bytes)
{
    // Returns the 32 raw digest bytes; the cases compare them as hex so that a mismatch prints
    // readably.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

qint64 expectedSize(qint64 length)
{
    // An archive is the data plus 12 bytes, rounded up to whole 8-byte blocks: 0 gives 16, 4 gives
    // 16, 5 gives 24, 12 gives 24, 13 gives 32, and 30 gives 48.
    return (length + 12 + 7) / 8 * 8;
}

QString errorLog()
{
    return QString::fromUtf8(readFile(ErrorLogPath()));
}

// The filler words the next encryptions use, in turn.
class FixedFiller
{
public:
    // Installs a static filler source that hands out the words in turn and starts again at the
    // first word after the last. The list must not be empty, since the index is taken modulo its
    // size. The destructor installs an empty source again, and copying is disabled so that only
    // one object does that.
    explicit FixedFiller(QList<quint32> words)
    {
        clsBlowfish::setFillerSource(
            [words, at = qsizetype(0)]() mutable { return words[at++ % words.size()]; });
    }
    ~FixedFiller() { clsBlowfish::setFillerSource({}); }
    Q_DISABLE_COPY(FixedFiller)
};

// Every progress value a cipher raises.
struct ProgressLog
{
    // Records every value the cipher's Progress signal carries. The cipher is the connection's
    // context, so the connection ends with the cipher, and this log must exist whenever the cipher
    // can emit.
    explicit ProgressLog(clsBlowfish& cipher)
    {
        QObject::connect(&cipher, &clsBlowfish::Progress, &cipher,
                         [this](int& percent) { values.append(percent); });
    }
    QList<int> values;
};

} // namespace

class tst_clsBlowfish : public QObject
{
    Q_OBJECT

private:
    static void addDamageRows();
    // Encrypts or decrypts one 64-bit block, given as two 32-bit halves, in place.
    static void block(clsBlowfish& cipher, quint32& L, quint32& R, bool encrypt)
    {
        encrypt ? cipher.EncryptBlock(L, R) : cipher.DecryptBlock(L, R);
    }

private slots:
    // Each case reads only the error lines it caused.
    void init() { QFile::remove(ErrorLogPath()); }
    void blockVectors_data();
    void blockVectors();
    void newKeyStartsFromInitialTables();
    void knownArchives_data();
    void knownArchives();
    void roundTrips_data();
    void roundTrips();
    void fillerDiffersEachTime();
    void progress_data();
    void progress();
    void textForms();
    void hexForms();
    void damagedBuffer_data();
    void damagedBuffer();
    void damagedFile_data();
    void damagedFile();
    void existingOutputKeptWithoutOverwrite();
    void sameFileInPlace();
    void failedWriteKeepsTarget();
    void tooLongForLengthField();
    void unreadableOrUnwritable();
    void busyObjectRefusesSecondOperation();
};

void tst_clsBlowfish::blockVectors_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<quint32>("plainL");
    QTest::addColumn<quint32>("plainR");
    QTest::addColumn<quint32>("cipherL");
    QTest::addColumn<quint32>("cipherR");

    // Each row holds one key and the cipher blocks for the three plain blocks below, in the same
    // order. The rows become cases named like archiveKey-1.
    struct Row
    {
        const char* name;
        QString key;
        quint32 v[3][2];
    };
    const QString k72 = seventyTwoByteKey();
    // An empty key runs on the initial tables. The 72-byte key and the same key with eight more
    // characters share their values. The last key holds non-ASCII characters.
    const QList<Row> rows = {
        {"initialTables",
         QString(),
         {{0xF155B7CF, 0xC1E56C7B}, {0x79DB5955, 0x89C58B48}, {0x0ECA8173, 0xEFD2D403}}},
        {"archiveKey",
         kArchiveKey,
         {{0xC5461765, 0x375EDAB4}, {0xDBD97C06, 0x7136121B}, {0x7829613C, 0x7A39C7C3}}},
        {"oneByteKey",
         QStringLiteral("a"),
         {{0x2B44B5D9, 0x95412584}, {0x6441EBA0, 0x55C1238A}, {0xFF13B306, 0xB8F7EFCB}}},
        {"seventyTwoBytes",
         k72,
         {{0xFFC783EB, 0x1EEFE70F}, {0x0C8D0DF2, 0x143D1E43}, {0x233EE1D8, 0x096A2F04}}},
        {"bytesBeyondSeventyTwoIgnored",
         k72 + QStringLiteral("ignored!"),
         {{0xFFC783EB, 0x1EEFE70F}, {0x0C8D0DF2, 0x143D1E43}, {0x233EE1D8, 0x096A2F04}}},
        {"utf8Password",
         QStringLiteral("K8:w-p\u00e4sswort\u20acRb\\7@"),
         {{0x9912E429, 0xFB42F7DA}, {0xCA24A5F3, 0xA30FFA25}, {0x2E0110D5, 0xE82ED46B}}},
    };
    // The three plain blocks are all zeros, a mixed pattern and all ones.
    const quint32 plain[3][2] = {{0, 0}, {0x01234567, 0x89ABCDEF}, {0xFFFFFFFF, 0xFFFFFFFF}};
    for (const Row& row : rows) {
        for (int i = 0; i < 3; ++i)
            QTest::addRow("%s-%d", row.name, i)
                << row.key << plain[i][0] << plain[i][1] << row.v[i][0] << row.v[i][1];
    }
}

// Encrypting must give the listed block, and decrypting it with the same key must restore the
// plain one.
void tst_clsBlowfish::blockVectors()
{
    QFETCH(QString, key);
    QFETCH(quint32, plainL);
    QFETCH(quint32, plainR);
    QFETCH(quint32, cipherL);
    QFETCH(quint32, cipherR);

    clsBlowfish cipher;
    cipher.Key(key);
    quint32 L = plainL;
    quint32 R = plainR;
    block(cipher, L, R, true);
    QCOMPARE(L, cipherL);
    QCOMPARE(R, cipherR);
    block(cipher, L, R, false);
    QCOMPARE(L, plainL);
    QCOMPARE(R, plainR);
}

// Setting a key after another gives the same blocks as setting it alone, so Key starts from the
// initial tables each time, and an empty key returns to them.
void tst_clsBlowfish::newKeyStartsFromInitialTables()
{
    clsBlowfish cipher;
    const auto encryptZero = [&cipher] {
        quint32 L = 0;
        quint32 R = 0;
        block(cipher, L, R, true);
        return QPair<quint32, quint32>(L, R);
    };
    cipher.Key(QStringLiteral("a"));
    cipher.Key(kArchiveKey);
    QCOMPARE(encryptZero(), qMakePair(0xC5461765U, 0x375EDAB4U));
    cipher.Key(QStringLiteral("a"));
    QCOMPARE(encryptZero(), qMakePair(0x2B44B5D9U, 0x95412584U));
    cipher.Key(QString());
    QCOMPARE(encryptZero(), qMakePair(0xF155B7CFU, 0xC1E56C7BU));

    // A reused object writes what a new one reads.
    QByteArray first = sampleData(40);
    // EncryptByte with a key argument sets that key on the object first. The second archive must
    // decrypt in a fresh object, so the key used before leaves no trace.
    QVERIFY(cipher.EncryptByte(first, QStringLiteral("other")));
    QByteArray second = sampleData(40);
    QVERIFY(cipher.EncryptByte(second, kArchiveKey));
    clsBlowfish reader;
    QVERIFY(reader.DecryptByte(second, kArchiveKey));
    QCOMPARE(second, sampleData(40));
}

void tst_clsBlowfish::knownArchives_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("filler1");
    QTest::addColumn<quint32>("filler2");
    QTest::addColumn<QByteArray>("archiveDigest");

    // The first 24 bytes include a NUL, so their length is given explicitly. The row holds 30
    // bytes in all and gives a 48-byte archive.
    QTest::newRow("thirtyBytes") << (QByteArray("Quillaro\x00\xff archive test\n", 24)
                                     + QByteArray("\xfa\xfb\xfc\xfd\xfe\xff"))
                                 << 0x12345678U << 0x0BADCAFEU
                                 << digest(QByteArray::fromHex(
                                        "25631EAADBA2F3E5D3585E7C3E6FADAB0E3B84B95A0E2674"
                                        "6428B33C0F5A81766B7F37FB5A18A83E4B1D9627968419C3"));
    // With no data and zero filler words, the archive has the minimum size of 16 bytes.
    QTest::newRow("empty") << QByteArray() << 0U << 0U
                           << digest(QByteArray::fromHex("C5461765375EDAB460C709B4EB844325"));
    // Crosses the pieces a file is read in and the spans between served events, ends mid-block.
    QTest::newRow("threeMegabytesAndSome")
        << sampleData((3 << 20) + 5) << 0x7FFFFFFFU << 0x2468ACE1U
        << QByteArray::fromHex("233401b6d0112cf3efceb31dec4b735c472704d5c96d14f076ea50f2287c5731");
}

void tst_clsBlowfish::knownArchives()
{
    QFETCH(QByteArray, data);
    QFETCH(quint32, filler1);
    QFETCH(quint32, filler2);
    QFETCH(QByteArray, archiveDigest);

    // The pinned filler stays installed for both the buffer and the file encryption. Because the
    // source cycles, both must produce the archive with the pinned digest.
    const FixedFiller filler({filler1, filler2});
    QByteArray buffer = data;
    QVERIFY(clsBlowfish().EncryptByte(buffer, kArchiveKey));
    QCOMPARE(digest(buffer).toHex(), archiveDigest.toHex());
    QVERIFY(clsBlowfish().DecryptByte(buffer, kArchiveKey));
    QCOMPARE(buffer, data);

    const QString dir = freshFolder(QStringLiteral("known"));
    writeFile(dir + QStringLiteral("/plain"), data);
    QVERIFY(clsBlowfish().EncryptFile(dir + QStringLiteral("/plain"),
                                      dir + QStringLiteral("/a.cry"), false, kArchiveKey));
    const QByteArray archive = readFile(dir + QStringLiteral("/a.cry"));
    QCOMPARE(digest(archive).toHex(), archiveDigest.toHex());
    // The archive is written back under a new name, so decryption starts from a file the case
    // wrote itself.
    writeFile(dir + QStringLiteral("/given.cry"), archive);
    QVERIFY(clsBlowfish().DecryptFile(dir + QStringLiteral("/given.cry"),
                                      dir + QStringLiteral("/back"), false, kArchiveKey));
    QCOMPARE(readFile(dir + QStringLiteral("/back")), data);
}

void tst_clsBlowfish::roundTrips_data()
{
    QTest::addColumn<qsizetype>("length");
    // These lengths sit around the 8-byte blocks and the 12 added bytes: 4 and 12 fill the last
    // block exactly, 5 and 13 start a new block, and 70000 passes 65536.
    for (qsizetype length : {0, 1, 4, 5, 7, 8, 11, 12, 13, 1000, 70000})
        QTest::addRow("%lld", static_cast<long long>(length)) << length;
    // Crosses the pieces a file is read in, and ends mid-piece.
    QTest::newRow("threeMegabytesAndSome") << qsizetype((3 << 20) + 5);
}

void tst_clsBlowfish::roundTrips()
{
    QFETCH(qsizetype, length);
    const QByteArray data = sampleData(length);

    QByteArray buffer = data;
    QVERIFY(clsBlowfish().EncryptByte(buffer, kArchiveKey));
    // The buffer grows in place to the archive size, and decryption shrinks it back.
    QCOMPARE(buffer.size(), expectedSize(length));
    QVERIFY(clsBlowfish().DecryptByte(buffer, kArchiveKey));
    QCOMPARE(buffer, data);

    const QString dir = freshFolder(QStringLiteral("trip"));
    const QString plain = dir + QStringLiteral("/plain");
    const QString cry = dir + QStringLiteral("/plain.cry");
    writeFile(plain, data);
    QVERIFY(clsBlowfish().EncryptFile(plain, cry, false, kArchiveKey));
    QCOMPARE(QFileInfo(cry).size(), expectedSize(length));
    QVERIFY(clsBlowfish().DecryptFile(cry, dir + QStringLiteral("/back"), false, kArchiveKey));
    QCOMPARE(readFile(dir + QStringLiteral("/back")), data);
    // The file and the buffer forms are one format.
    QByteArray fromFile = readFile(cry);
    QVERIFY(clsBlowfish().DecryptByte(fromFile, kArchiveKey));
    QCOMPARE(fromFile, data);
}

// Without a pinned filler, two encryptions of the same data with the same key already differ in
// the first block.
void tst_clsBlowfish::fillerDiffersEachTime()
{
    QByteArray first = sampleData(20);
    QByteArray second = first;
    QVERIFY(clsBlowfish().EncryptByte(first, kArchiveKey));
    QVERIFY(clsBlowfish().EncryptByte(second, kArchiveKey));
    QVERIFY(first.left(8) != second.left(8));
}

void tst_clsBlowfish::progress_data()
{
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<QList<int>>("events");
    // Rows are named by archive size: 4 bytes give 16 (two blocks), 12 give 24 (three blocks), and
    // 988 give 1000 (125 blocks). The values fit the whole percent of blocks done, raised at the
    // start and then only when it changes: 1 * 100 / 3 is 33 and 2 * 100 / 3 is 66. With 125
    // blocks each block adds 0.8 percent, so every value from 0 to 100 appears exactly once.
    QTest::newRow("16 bytes") << qsizetype(4) << QList<int> {0, 50, 100};
    QTest::newRow("24 bytes") << qsizetype(12) << QList<int> {0, 33, 66, 100};
    QList<int> everyPercent;
    for (int i = 0; i <= 100; ++i)
        everyPercent.append(i);
    QTest::newRow("1000 bytes") << qsizetype(988) << everyPercent;
    // Percent steps and served events fall at different blocks, across the pieces of a file.
    QTest::newRow("three megabytes") << qsizetype((3 << 20) + 5) << everyPercent;
}

void tst_clsBlowfish::progress()
{
    QFETCH(qsizetype, length);
    QFETCH(QList<int>, events);

    clsBlowfish cipher;
    ProgressLog log(cipher);
    QByteArray buffer = sampleData(length);
    QVERIFY(cipher.EncryptByte(buffer, kArchiveKey));
    QCOMPARE(log.values, events);
    log.values.clear();
    // No key is passed, so decryption uses the key the object already holds from the encryption.
    QVERIFY(cipher.DecryptByte(buffer));
    QCOMPARE(log.values, events);

    const QString dir = freshFolder(QStringLiteral("progress"));
    writeFile(dir + QStringLiteral("/plain"), sampleData(length));
    log.values.clear();
    // The file forms must raise the same values as the buffer forms. The empty key argument keeps
    // the object's current key.
    QVERIFY(
        cipher.EncryptFile(dir + QStringLiteral("/plain"), dir + QStringLiteral("/c"), false, {}));
    QCOMPARE(log.values, events);
    log.values.clear();
    QVERIFY(cipher.DecryptFile(dir + QStringLiteral("/c"), dir + QStringLiteral("/p"), false, {}));
    QCOMPARE(log.values, events);
}

void tst_clsBlowfish::textForms()
{
    clsBlowfish cipher;
    for (const QString& text :
         {QString(), QStringLiteral("a"),
          QStringLiteral("Gr\u00fc\u00dfe \u20ac \U0001F600 and more text")}) {
        // The archive comes back as a string with one character per archive byte of the text's
        // UTF-8 form, so its length equals the archive size.
        const QString encrypted = cipher.EncryptString(text, kArchiveKey);
        QCOMPARE(encrypted.size(), expectedSize(text.toUtf8().size()));
        bool ok = false;
        QCOMPARE(cipher.DecryptString(encrypted, kArchiveKey, false, &ok), text);
        QVERIFY(ok);
    }

    // The first character lies above 0xFF, so it cannot stand for one byte. Decryption returns an
    // empty string, clears ok and logs the failure.
    bool ok = true;
    QVERIFY(
        cipher.DecryptString(QStringLiteral("\u20ac234567812345678"), {}, false, &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(errorLog().contains(QStringLiteral("DecryptString of Klassenmodul clsBlowfish")));
}

void tst_clsBlowfish::hexForms()
{
    clsBlowfish cipher;
    const QString text = QStringLiteral("hex form \u00e4");
    // With the hex flag, each archive byte becomes two uppercase hex digits.
    const QString hex = cipher.EncryptString(text, kArchiveKey, true);
    QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{2})+$")).match(hex).hasMatch());
    QCOMPARE(hex.size(), 2 * expectedSize(text.toUtf8().size()));

    QString given = hex;
    bool ok = false;
    // The empty key argument keeps the object's key, so this call decrypts the text encrypted
    // above.
    QCOMPARE(cipher.DecryptString(given, {}, true, &ok), text);
    QVERIFY(ok);
    // The caller's text now holds the bytes the digits spell.
    QCOMPARE(given.size(), hex.size() / 2);
    // The converted bytes decrypt again without the hex flag and give the same text.
    QCOMPARE(cipher.DecryptString(given), text);

    QByteArray bytes;
    // FromHex takes either case and an odd length, reading a lone last digit as a whole byte: 0a,
    // Ff and 7 give 0x0A, 0xFF and 0x07. A non-hex digit makes it fail.
    QVERIFY(clsBlowfish::FromHex(QStringLiteral("0aFf7"), bytes));
    QCOMPARE(bytes, QByteArray("\x0a\xff\x07"));
    QVERIFY(!clsBlowfish::FromHex(QStringLiteral("0G"), bytes));
    QVERIFY(cipher.DecryptString(QStringLiteral("XY"), {}, true, &ok).isEmpty());
    QVERIFY(!ok);

    const QString dir = freshFolder(QStringLiteral("hex"));
    writeFile(dir + QStringLiteral("/plain"), sampleData(300));
    // The hex flag on the file forms writes and reads uppercase digits, twice the archive size.
    QVERIFY(cipher.EncryptFile(dir + QStringLiteral("/plain"), dir + QStringLiteral("/h"), false,
                               {}, true));
    const QByteArray written = readFile(dir + QStringLiteral("/h"));
    QCOMPARE(written.size(), 2 * expectedSize(300));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]+$"))
                .match(QString::fromLatin1(written))
                .hasMatch());
    QVERIFY(cipher.DecryptFile(dir + QStringLiteral("/h"), dir + QStringLiteral("/p"), false, {},
                               true));
    QCOMPARE(readFile(dir + QStringLiteral("/p")), sampleData(300));
}

// Archives that must not decrypt: a wrong key, or bytes added or lost.
void tst_clsBlowfish::addDamageRows()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("description");

    // 29 bytes give a 48-byte archive of six blocks, and the rows change it by a byte, by a block
    // or by the key.
    QByteArray archive = sampleData(29);
    // The encryption runs outside Q_ASSERT, because Q_ASSERT compiles to nothing in release
    // builds.
    const bool encrypted = clsBlowfish().EncryptByte(archive, kArchiveKey);
    Q_ASSERT(encrypted);
    const QString sizeDescriptor =
        QStringLiteral("Incorrect size descriptor in Blowfish decryption");
    const QString blockSize = QStringLiteral("Incorrect size of Blowfish encrypted data");
    QTest::newRow("wrongKey") << archive << QStringLiteral("K8:w-wrongRb\\7@") << sizeDescriptor;
    // A length that is not a multiple of 8, or fewer than two blocks, gets the block-size message.
    // A wrong key, or whole blocks added or lost, gets the size-descriptor message.
    QTest::newRow("appendedByte") << archive + 'x' << kArchiveKey << blockSize;
    QTest::newRow("appendedBlock") << archive + QByteArray(8, 'x') << kArchiveKey << sizeDescriptor;
    QTest::newRow("lastBlockLost") << archive.chopped(8) << kArchiveKey << sizeDescriptor;
    QTest::newRow("firstBlockLost") << archive.mid(8) << kArchiveKey << sizeDescriptor;
    QTest::newRow("oneBlockOnly") << archive.left(8) << kArchiveKey << blockSize;
    QTest::newRow("empty") << QByteArray() << kArchiveKey << blockSize;
}

void tst_clsBlowfish::damagedBuffer_data()
{
    addDamageRows();
}

void tst_clsBlowfish::damagedBuffer()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, key);
    QFETCH(QString, description);

    clsBlowfish cipher;
    ProgressLog log(cipher);
    QByteArray buffer = archive;
    QVERIFY(!cipher.DecryptByte(buffer, key));
    // A refused archive leaves the buffer as it was and raises no progress.
    QCOMPARE(buffer, archive);
    QVERIFY(log.values.isEmpty());
    // The log line holds the function and class, then two fields, then the message, with two
    // blanks between the parts.
    QVERIFY(errorLog().contains(
        QStringLiteral("DecryptByte of Klassenmodul clsBlowfish  0  -2147221504  ") + description));
    bool ok = true;
    // The same bytes read as a Latin-1 string are refused by DecryptString too.
    QVERIFY(cipher.DecryptString(QString::fromLatin1(archive), key, false, &ok).isEmpty());
    QVERIFY(!ok);
}

void tst_clsBlowfish::damagedFile_data()
{
    addDamageRows();
}

void tst_clsBlowfish::damagedFile()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, key);
    QFETCH(QString, description);

    const QString dir = freshFolder(QStringLiteral("damaged"));
    const QString cry = dir + QStringLiteral("/a.cry");
    writeFile(cry, archive);
    writeFile(dir + QStringLiteral("/old"), "older output");
    clsBlowfish cipher;
    // There are three attempts: to a new target, to an existing target with overwrite, and to the
    // archive itself in place. None may create or change a file, and each one logs one line.
    QVERIFY(!cipher.DecryptFile(cry, dir + QStringLiteral("/new"), false, key));
    QVERIFY(!cipher.DecryptFile(cry, dir + QStringLiteral("/old"), true, key));
    QVERIFY(!cipher.DecryptFile(cry, cry, true, key));
    const Tree untouched = {{QStringLiteral("a.cry"), archive},
                            {QStringLiteral("old"), "older output"}};
    QCOMPARE(readTree(dir), untouched);
    QCOMPARE(
        errorLog().count(QStringLiteral("DecryptFile of Klassenmodul clsBlowfish  0  -2147221504  ")
                         + description),
        3);
}

void tst_clsBlowfish::existingOutputKeptWithoutOverwrite()
{
    const QString dir = freshFolder(QStringLiteral("keep"));
    const Tree tree = {{QStringLiteral("plain"), sampleData(50)}, {QStringLiteral("out"), "kept"}};
    makeTree(dir, tree);
    clsBlowfish cipher;
    // Without overwrite, an existing target is refused in both directions and left as it was. With
    // overwrite, the same encryption succeeds and replaces it.
    QVERIFY(!cipher.EncryptFile(dir + QStringLiteral("/plain"), dir + QStringLiteral("/out"), false,
                                kArchiveKey));
    QVERIFY(!cipher.DecryptFile(dir + QStringLiteral("/plain"), dir + QStringLiteral("/out"), false,
                                kArchiveKey));
    QCOMPARE(readTree(dir), tree);
    QVERIFY(cipher.EncryptFile(dir + QStringLiteral("/plain"), dir + QStringLiteral("/out"), true,
                               kArchiveKey));
    QCOMPARE(QFileInfo(dir + QStringLiteral("/out")).size(), expectedSize(50));
}

void tst_clsBlowfish::sameFileInPlace()
{
    const QString path = freshFolder(QStringLiteral("inplace")) + QStringLiteral("/archive.zip");
    const QByteArray data = sampleData((2 << 20) + 3);
    writeFile(path, data);
    // Encrypting a file onto itself and then decrypting it onto itself must restore it byte for
    // byte.
    QVERIFY(clsBlowfish().EncryptFile(path, path, true, kArchiveKey));
    QCOMPARE(QFileInfo(path).size(), expectedSize(data.size()));
    QVERIFY(clsBlowfish().DecryptFile(path, path, true, kArchiveKey));
    QCOMPARE(readFile(path), data);
}

void tst_clsBlowfish::failedWriteKeepsTarget()
{
    const QString dir = freshFolder(QStringLiteral("full"));
    const QByteArray data = sampleData(3 << 20);
    QByteArray archive = data;
    QVERIFY(clsBlowfish().EncryptByte(archive, kArchiveKey));
    const Tree tree = {{QStringLiteral("plain"), data},
                       {QStringLiteral("a.cry"), archive},
                       {QStringLiteral("target"), "previous archive"}};
    makeTree(dir, tree);
    {
        // The limit from full holds only inside this scope. Under it, the 3 MiB outputs cannot be
        // written, and both the target and the archive decrypted in place must keep their old
        // contents.
        const TestSupport::FileSizeLimit full(1 << 20);
        clsBlowfish cipher;
        QVERIFY(!cipher.EncryptFile(dir + QStringLiteral("/plain"), dir + QStringLiteral("/target"),
                                    true, kArchiveKey));
        QVERIFY(!cipher.DecryptFile(dir + QStringLiteral("/a.cry"), dir + QStringLiteral("/a.cry"),
                                    true, kArchiveKey));
    }
    QCOMPARE(readTree(dir), tree);
    QVERIFY(
        errorLog().contains(QStringLiteral("EncryptFile of Klassenmodul clsBlowfish  0  57  ")));
    QVERIFY(
        errorLog().contains(QStringLiteral("DecryptFile of Klassenmodul clsBlowfish  0  57  ")));
}

void tst_clsBlowfish::tooLongForLengthField()
{
    const QString dir = freshFolder(QStringLiteral("long"));
    QFile huge(dir + QStringLiteral("/huge"));
    // Resizing an empty file to exactly 2^32 bytes makes a sparse file without writing data.
    // Encryption must refuse it, leave no output file and log the reason.
    if (!huge.open(QIODevice::WriteOnly) || !huge.resize(qint64(1) << 32))
        QSKIP("no room for a sparse file of 4 GiB here");
    huge.close();
    QVERIFY(!clsBlowfish().EncryptFile(huge.fileName(), dir + QStringLiteral("/huge.cry"), false,
                                       kArchiveKey));
    QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/huge.cry")));
    QVERIFY(errorLog().contains(QStringLiteral(
        "EncryptFile of Klassenmodul clsBlowfish  0  6  Data too long for Blowfish encryption")));
}

void tst_clsBlowfish::unreadableOrUnwritable()
{
    const QString dir = freshFolder(QStringLiteral("io"));
    writeFile(dir + QStringLiteral("/plain"), "data");
    QDir().mkpath(dir + QStringLiteral("/folder"));
    clsBlowfish cipher;
    // There are four failures: a missing source, a folder as source, a target in a missing folder,
    // and a folder as target even with overwrite. The tree must stay unchanged, and the log must
    // hold the numbers each kind of failure writes.
    QVERIFY(!cipher.EncryptFile(dir + QStringLiteral("/missing"), dir + QStringLiteral("/o1"),
                                false, kArchiveKey));
    QVERIFY(!cipher.DecryptFile(dir + QStringLiteral("/folder"), dir + QStringLiteral("/o2"), false,
                                kArchiveKey));
    QVERIFY(!cipher.EncryptFile(dir + QStringLiteral("/plain"), dir + QStringLiteral("/no/such/o3"),
                                false, kArchiveKey));
    QVERIFY(!cipher.EncryptFile(dir + QStringLiteral("/plain"), dir + QStringLiteral("/folder"),
                                true, kArchiveKey));
    const Tree tree = {{QStringLiteral("plain"), "data"}, {QStringLiteral("folder/"), {}}};
    QCOMPARE(readTree(dir), tree);
    const QString log = errorLog();
    QVERIFY(log.contains(QStringLiteral("EncryptFile of Klassenmodul clsBlowfish  0  53  ")));
    QVERIFY(log.contains(QStringLiteral("DecryptFile of Klassenmodul clsBlowfish  0  53  ")));
    QVERIFY(log.contains(QStringLiteral("EncryptFile of Klassenmodul clsBlowfish  0  76  ")));
}

// The handler acts only on the value 0, which is raised once inside the outer EncryptByte. The
// nested EncryptByte returns false, Key writes a log line, and the archive still decrypts with the
// first key in a fresh object, so neither call changed the running operation.
void tst_clsBlowfish::busyObjectRefusesSecondOperation()
{
    clsBlowfish cipher;
    QList<bool> nested;
    connect(&cipher, &clsBlowfish::Progress, this, [&](int& percent) {
        if (percent != 0)
            return;
        QByteArray other("other");
        nested.append(cipher.EncryptByte(other, QStringLiteral("another key")));
        cipher.Key(QStringLiteral("another key"));
    });
    QByteArray buffer = sampleData(100);
    QVERIFY(cipher.EncryptByte(buffer, kArchiveKey));
    QCOMPARE(nested, QList<bool> {false});
    QVERIFY(clsBlowfish().DecryptByte(buffer, kArchiveKey));
    QCOMPARE(buffer, sampleData(100));
    QVERIFY(errorLog().contains(QStringLiteral("Key of Klassenmodul clsBlowfish")));
}

// QTEST_GUILESS_MAIN builds main around a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_clsBlowfish)
#include "tst_clsBlowfish.moc"
