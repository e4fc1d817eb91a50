/*
 * Tests the settings store: values are saved by scope, section and key, flushed to one file, and
 * read again after reset. The file is also checked directly. Its inode shows whether a flush wrote
 * it, and its mode shows that it is private. Failures are provoked by putting a folder in its
 * place or making it read-only. A section can also be moved to a file of its own. All tests share
 * the one store file and run in declaration order, so the later ones begin by resetting and
 * removing it.
 */
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <QtTest>

#include "Paths.h"
#include "SettingsStore.h"

class tst_SettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void missingKeyGivesTheDefault()
    {
        // A key the scope does not hold returns the given default, here "dflt".
        QCOMPARE(SettingsStore::getValue(QStringLiteral("QEV\\Quillaro\\ALICE"), QStringLiteral("Settings"),
                                         QStringLiteral("nothing"), QStringLiteral("dflt")),
                 QStringLiteral("dflt"));
    }

    void valuesSurviveAReopen()
    {
        const QString app = QStringLiteral("QEV\\Quillaro\\ALICE\\My Profile");
        // QSettings in INI format reads an unquoted comma as a list separator; the store must
        // still give back the whole string with its comma, semicolon and equals sign.
        SettingsStore::saveValue(app, QStringLiteral("Settings"), QStringLiteral("txtPathBackUp"),
                                 QStringLiteral("/media/usb, with ; odd = chars"));
        // An empty value still counts as present: contains is true, and getValue returns the empty
        // string rather than the default "d".
        SettingsStore::saveValue(app, QStringLiteral("Settings"), QStringLiteral("empty"), QString());
        QVERIFY(SettingsStore::flush());
        // Because of the reset, the reads that follow test what the flush wrote.
        SettingsStore::reset();
        QCOMPARE(SettingsStore::getValue(app, QStringLiteral("Settings"), QStringLiteral("txtPathBackUp")),
                 QStringLiteral("/media/usb, with ; odd = chars"));
        QVERIFY(SettingsStore::contains(app, QStringLiteral("Settings"), QStringLiteral("empty")));
        QCOMPARE(SettingsStore::getValue(app, QStringLiteral("Settings"), QStringLiteral("empty"), QStringLiteral("d")),
                 QString());
    }

    // Every start saves the program's version: saved as it stands, the file stays the one it was.
    void unchangedValueLeavesTheFileAlone()
    {
        const QString app = QStringLiteral("QEV\\Quillaro\\ALICE");
        SettingsStore::saveValue(app, QStringLiteral("Settings"), QStringLiteral("ProgramVersion"), QStringLiteral("1.0"));
        SettingsStore::saveValue(app, QStringLiteral("Settings"), QStringLiteral("empty"), QString());
        QVERIFY(SettingsStore::flush());
        // A new inode is taken as the sign that a flush wrote the file; 0 means stat failed, which
        // the next check rules out.
        const auto inode = [] {
            struct stat st {};
            return ::stat(QFile::encodeName(SettingsStore::settingsFile()).constData(), &st) == 0 ? st.st_ino : 0;
        };
        const auto before = inode();
        QVERIFY(before != 0);
        // Saving the same "1.0" and the same empty value again must leave the store with nothing
        // to write.
        SettingsStore::saveValue(app, QStringLiteral("Settings"), QStringLiteral("ProgramVersion"), QStringLiteral("1.0"));
        SettingsStore::saveValue(app, QStringLiteral("Settings"), QStringLiteral("empty"), QString());
        QVERIFY(SettingsStore::flush());
        QCOMPARE(inode(), before);
        // A changed value, and a value new to the file, are written.
        SettingsStore::saveValue(app, QStringLiteral("Settings"), QStringLiteral("ProgramVersion"), QStringLiteral("1.1"));
        QVERIFY(SettingsStore::flush());
        QVERIFY(inode() != before);
        const auto changed = inode();
        // An empty value under a key new to the file is still a change, so the file gets yet
        // another inode.
        SettingsStore::saveValue(app, QStringLiteral("Settings"), QStringLiteral("fresh"), QString());
        QVERIFY(SettingsStore::flush());
        QVERIFY(inode() != changed);
        SettingsStore::reset();
        QCOMPARE(SettingsStore::getValue(app, QStringLiteral("Settings"), QStringLiteral("ProgramVersion")), QStringLiteral("1.1"));
        QVERIFY(SettingsStore::contains(app, QStringLiteral("Settings"), QStringLiteral("fresh")));
    }

    void handWrittenListReadsAsText()
    {
        const QString app = QStringLiteral("QEV\\Quillaro\\ALICE\\P");
        // A placeholder is saved so the file has a line to edit by hand. It is then replaced with
        // a list separated by ", " and by a bare ",".
        SettingsStore::saveValue(app, QStringLiteral("Settings"), QStringLiteral("txtExclusions"), QStringLiteral("PLACE"));
        QVERIFY(SettingsStore::flush());
        QFile file(SettingsStore::settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll().replace("PLACE", "*.iso, *.img,*.tmp");
        file.close();
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        SettingsStore::reset();
        // The hand-written list reads back as one string whose items are joined by ", ", whatever
        // spacing the file had: "*.iso, *.img,*.tmp" becomes "*.iso, *.img, *.tmp".
        QCOMPARE(SettingsStore::getValue(app, QStringLiteral("Settings"), QStringLiteral("txtExclusions")),
                 QStringLiteral("*.iso, *.img, *.tmp"));
    }

    void scopesDoNotMix()
    {
        // The same section and key in a scope and in the scope below it keep separate values.
        // Another section of the same scope has no "k" and gives the default.
        SettingsStore::saveValue(QStringLiteral("QEV\\Quillaro\\ALICE"), QStringLiteral("Settings"), QStringLiteral("k"), QStringLiteral("user"));
        SettingsStore::saveValue(QStringLiteral("QEV\\Quillaro\\ALICE\\P"), QStringLiteral("Settings"), QStringLiteral("k"), QStringLiteral("profile"));
        QCOMPARE(SettingsStore::getValue(QStringLiteral("QEV\\Quillaro\\ALICE"), QStringLiteral("Settings"), QStringLiteral("k")), QStringLiteral("user"));
        QCOMPARE(SettingsStore::getValue(QStringLiteral("QEV\\Quillaro\\ALICE\\P"), QStringLiteral("Settings"), QStringLiteral("k")), QStringLiteral("profile"));
        QCOMPARE(SettingsStore::getValue(QStringLiteral("QEV\\Quillaro\\ALICE"), QStringLiteral("Data"), QStringLiteral("k"), QStringLiteral("none")), QStringLiteral("none"));
    }

    void fileAndFolderArePrivate()
    {
        SettingsStore::saveValue(QStringLiteral("QEV\\Common"), QStringLiteral("ALICE"), QStringLiteral("x"), QStringLiteral("1"));
        QVERIFY(SettingsStore::flush());
        const QFileInfo file(SettingsStore::settingsFile());
        // For a file the current user owns, QFileInfo sets the User flags as well as the Owner
        // flags. Masking out the User flags must leave exactly owner read and write, with nothing
        // for group or other.
        QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        const QFileInfo folder(Paths::baseFolder());
        // Only group and other read access is checked on the folder; its other bits may be
        // anything.
        QVERIFY(!(folder.permissions() & (QFile::ReadOther | QFile::ReadGroup)));
    }

    void unwritableStoreIsReported()
    {
        SettingsStore::reset();
        QFile::remove(SettingsStore::settingsFile());
        // With a folder at the file's path, the store cannot write the file, and flush must fail
        // with a non-empty message.
        QVERIFY(QDir().mkpath(SettingsStore::settingsFile())); // a folder stands where the file goes
        SettingsStore::saveValue(QStringLiteral("QEV"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
        QString error;
        QVERIFY(!SettingsStore::flush(&error));
        QVERIFY(!error.isEmpty());
        // The folder is removed and the store is reset so later tests start with a writable path.
        QDir(SettingsStore::settingsFile()).removeRecursively();
        SettingsStore::reset();
    }

    // A failure names the file and why; once the file can be written again, the next flush
    // writes what the failed one could not and says it did.
    void aFlushAfterAFailureTellsItsOwnOutcome()
    {
        SettingsStore::reset();
        QFile::remove(SettingsStore::settingsFile());
        SettingsStore::saveValue(QStringLiteral("QEV"), QStringLiteral("S"), QStringLiteral("kept"),
                                 QStringLiteral("before"));
        QVERIFY(SettingsStore::flush());
        // The good file is moved aside, and mkpath turns its path into a folder that holds another
        // folder.
        QVERIFY(QFile::rename(SettingsStore::settingsFile(),
                              SettingsStore::settingsFile() + QStringLiteral(".away")));
        QVERIFY(QDir().mkpath(SettingsStore::settingsFile() + QStringLiteral("/in the way")));
        SettingsStore::saveValue(QStringLiteral("QEV"), QStringLiteral("S"), QStringLiteral("k"),
                                 QStringLiteral("v"));
        QString error;
        QVERIFY(!SettingsStore::flush(&error));
        // "cannot write " is 13 characters and ": " is 2 more, so a message longer than the path
        // plus 15 carries a cause.
        QVERIFY2(error.startsWith(QStringLiteral("cannot write ") + SettingsStore::settingsFile()
                                  + QStringLiteral(": ")),
                 qPrintable(error));
        QVERIFY(error.size() > SettingsStore::settingsFile().size() + 15); // and why
        QVERIFY(QDir(SettingsStore::settingsFile()).removeRecursively());
        // With the earlier file back in place, the next flush must write "k", which failed before,
        // and keep "kept".
        QVERIFY(QFile::rename(SettingsStore::settingsFile() + QStringLiteral(".away"),
                              SettingsStore::settingsFile()));
        error.clear();
        QVERIFY2(SettingsStore::flush(&error), qPrintable(error));
        // Plain QSettings reads the file in INI format, where scope "QEV", section "S" and key "k"
        // appear as "QEV/S/k".
        QSettings written(SettingsStore::settingsFile(), QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("QEV/S/k")).toString(), QStringLiteral("v"));
        QCOMPARE(written.value(QStringLiteral("QEV/S/kept")).toString(), QStringLiteral("before"));
        SettingsStore::reset();
    }

    // A store file the user may not write is named with that cause, not a guess at a full disk.
    void aReadOnlyStoreTellsWhy()
    {
        if (::geteuid() == 0)
            QSKIP("root writes a read-only file: the cause is seen only as another user");
        SettingsStore::reset();
        QFile::remove(SettingsStore::settingsFile());
        SettingsStore::saveValue(QStringLiteral("QEV"), QStringLiteral("S"), QStringLiteral("k"),
                                 QStringLiteral("before"));
        QVERIFY(SettingsStore::flush());
        // With the file readable by its owner only, flush must fail, and its message must end with
        // the text for EACCES.
        QVERIFY(QFile::setPermissions(SettingsStore::settingsFile(), QFile::ReadOwner));
        SettingsStore::saveValue(QStringLiteral("QEV"), QStringLiteral("S"), QStringLiteral("k"),
                                 QStringLiteral("after"));
        QString error;
        QVERIFY(!SettingsStore::flush(&error));
        QVERIFY2(error.endsWith(QString::fromLocal8Bit(std::strerror(EACCES))), qPrintable(error));
        // Write access is restored so later tests can write the store file.
        QVERIFY(QFile::setPermissions(SettingsStore::settingsFile(),
                                      QFile::ReadOwner | QFile::WriteOwner));
        SettingsStore::reset();
    }

    // A section moved to a file of its own: the file holds its keys, the store no more, and
    // the store's other keys stay.
    void aSectionMovesToAFile()
    {
        SettingsStore::reset();
        QFile::remove(SettingsStore::settingsFile());
        const QString scope = QStringLiteral("QEV\\Quillaro\\ALICE\\Work");
        // Two keys go in the scope to be moved. One key of the same section goes in the parent
        // scope, which must keep it.
        SettingsStore::saveValue(scope, QStringLiteral("Settings"), QStringLiteral("a"),
                                 QStringLiteral("1"));
        SettingsStore::saveValue(scope, QStringLiteral("Settings"), QStringLiteral("b"),
                                 QStringLiteral("2"));
        SettingsStore::saveValue(QStringLiteral("QEV\\Quillaro\\ALICE"), QStringLiteral("Settings"),
                                 QStringLiteral("a"), QStringLiteral("user's"));
        const QString file = Paths::baseFolder() + QStringLiteral("/Work.settings.bak");
        QString error;
        QVERIFY2(SettingsStore::moveSection(scope, QStringLiteral("Settings"), file, &error),
                 qPrintable(error));
        QSettings kept(file, QSettings::IniFormat);
        // The moved file lists the section's keys without the scope, as "Settings/a" and
        // "Settings/b".
        QCOMPARE(kept.allKeys(),
                 (QStringList{QStringLiteral("Settings/a"), QStringLiteral("Settings/b")}));
        QCOMPARE(kept.value(QStringLiteral("Settings/b")).toString(), QStringLiteral("2"));
        SettingsStore::reset();
        // After the reset the moved keys are gone from the store, and the parent scope's "a" still
        // reads "user's".
        QVERIFY(!SettingsStore::contains(scope, QStringLiteral("Settings"), QStringLiteral("a")));
        QCOMPARE(SettingsStore::getValue(QStringLiteral("QEV\\Quillaro\\ALICE"),
                                         QStringLiteral("Settings"), QStringLiteral("a")),
                 QStringLiteral("user's"));
    }
};

QTEST_GUILESS_MAIN(tst_SettingsStore)
#include "tst_SettingsStore.moc"
