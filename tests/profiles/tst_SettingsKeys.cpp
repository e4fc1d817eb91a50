/*
 * Tests the settings layout: the registry-style scope paths, the key tables, how check box and
 * option button texts are read, which profile names are valid, and when the working files may be
 * cleared. initTestCase sets the globals that every scope path is built from, so it must run
 * before the scope test. Most tests are data-driven: a _data slot lists rows and its partner
 * fetches each row and compares one call's result. The odd-value test writes a bad value into the
 * store, runs a real load, checks the field and the error log, then wipes the store so the next
 * row starts clean.
 */
#include <algorithm>

#include <QFile>
#include <QTest>

#include "Globals.h"
#include "ProfileLoad.h"
#include "ProfileState.h"
#include "QEV_ErrorLog.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "WorkingFiles.h"

// The settings layout: scopes, the key tables, value forms, profile names, the clean-up guard.
class tst_SettingsKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scopes();
    void tablesHoldEveryKeyOnce();
    void defaults_data();
    void defaults();
    void checkValues_data();
    void checkValues();
    void oddCheckValuesTakeTheSafeSide_data();
    void oddCheckValuesTakeTheSafeSide();
    void optionValues_data();
    void optionValues();
    void profileNames_data();
    void profileNames();
    void workingFilesGuard_data();
    void workingFilesGuard();
};

void tst_SettingsKeys::initTestCase()
{
    // These three values appear verbatim in the expected scope strings below, so changing one
    // means changing those strings too.
    AppName = QStringLiteral("Quillaro");
    g_User = QStringLiteral("ALICE");
    g_MachineID = QStringLiteral("123456789");
}

void tst_SettingsKeys::scopes()
{
    // The user scope joins "QEV", AppName and g_User with backslashes, and the profile scope
    // appends the profile name. The machine scope puts g_MachineID where the user would be, the
    // common scope takes neither, and the utility scope uses "Pellovar" rather than AppName.
    QCOMPARE(SettingsKeys::userScope(), QStringLiteral("QEV\\Quillaro\\ALICE"));
    QCOMPARE(SettingsKeys::profileScope(QStringLiteral("Work")),
             QStringLiteral("QEV\\Quillaro\\ALICE\\Work"));
    QCOMPARE(SettingsKeys::commonScope(), QStringLiteral("QEV\\Common"));
    QCOMPARE(SettingsKeys::machineScope(), QStringLiteral("QEV\\Quillaro\\123456789"));
    QCOMPARE(SettingsKeys::utilityScope(), QStringLiteral("QEV\\Pellovar\\ALICE"));
}

void tst_SettingsKeys::tablesHoldEveryKeyOnce()
{
    // The set spans both tables, so a key listed once as a user key and once as a profile key also
    // fails, and the message names it.
    QSet<QString> seen;
    const QList<SettingKey> all = SettingsKeys::userKeys() + SettingsKeys::profileKeys();
    for (const SettingKey& key : all) {
        QVERIFY2(!seen.contains(key.key), qPrintable(key.key));
        seen.insert(key.key);
    }
    // The sizes and the first and last keys pin the tables' contents and order, so adding,
    // removing or reordering a key means updating these lines.
    QCOMPARE(SettingsKeys::userKeys().size(), 14);
    QCOMPARE(SettingsKeys::profileKeys().size(), 70);
    QCOMPARE(SettingsKeys::profileKeys().first().key, QStringLiteral("chkRemeberPassword"));
    QCOMPARE(SettingsKeys::profileKeys().last().key, QStringLiteral("DTPicker2"));
    // A key and its control name can differ: the fourth optWaitAfter button is stored as
    // "optWaitAfter4", and SldRatio belongs to Slider1.
    QCOMPARE(SettingsKeys::find(QStringLiteral("optWaitAfter4")).control,
             QStringLiteral("optWaitAfter(4)"));
    QCOMPARE(SettingsKeys::find(QStringLiteral("SldRatio")).control, QStringLiteral("Slider1"));
}

void tst_SettingsKeys::defaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("sound") << "chkSound"
                           << "1";
    QTest::newRow("port") << "txtFTPport"
                          << "21";
    // Option buttons store "-1" for selected and "0" for not, as this zip/copy pair shows, while
    // check boxes store "1" when ticked.
    QTest::newRow("zip mode") << "optBuMode0"
                              << "-1";
    QTest::newRow("copy mode") << "optBuMode1"
                               << "0";
    QTest::newRow("daily") << "optArchive0"
                           << "-1";
    QTest::newRow("new only") << "optNewOnly"
                              << "-1";
    QTest::newRow("reg export") << "optRegistryREG"
                                << "-1";
    QTest::newRow("wait before") << "optWaitBefore1"
                                 << "-1";
    QTest::newRow("wait after") << "optWaitAfter4"
                                << "-1";
    QTest::newRow("compression") << "SldRatio"
                                 << "6";
    QTest::newRow("size") << "txtMaxZIPsize"
                          << "100";
    QTest::newRow("files") << "txtMaxFiles"
                           << "1000";
    QTest::newRow("days") << "txtExclYoungDay"
                          << "0";
    QTest::newRow("folders") << "txtDirExclusions"
                             << "backup,temp";
    QTest::newRow("medium") << "chkMedia"
                            << "1";
    QTest::newRow("append") << "chkAppendArchive"
                            << "1";
    QTest::newRow("hidden") << "chkHiddenFolders"
                            << "1";
    QTest::newRow("delete age") << "txtDeleteArchive"
                                << "365";
    QTest::newRow("wait seconds") << "txtWaitSecondsAfter"
                                  << "30";
}

void tst_SettingsKeys::defaults()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    // Defaults are compared as text, so a table default of "True" or "-1.0" would fail where "-1"
    // is expected.
    QCOMPARE(SettingsKeys::find(key).defaultValue, value);
}

void tst_SettingsKeys::checkValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    // parseCheck trims the text and accepts it only if it reads as exactly 0 or 1. That is why
    // "1.0" and " 1 " pass while "1.4", "2", "-1" and words fail.
    QTest::newRow("clear") << "0" << true << 0;
    QTest::newRow("ticked") << "1" << true << 1;
    QTest::newRow("blanks") << " 1 " << true << 1;
    QTest::newRow("written otherwise") << "1.0" << true << 1;
    // Neither clearly clear nor clearly ticked.
    QTest::newRow("grey") << "2" << false << 0;
    QTest::newRow("an option button's ticked") << "-1" << false << 0;
    QTest::newRow("a fraction") << "1.4" << false << 0;
    QTest::newRow("true") << "true" << false << 0;
    QTest::newRow("word") << "yes" << false << 0;
    QTest::newRow("out of range") << "7" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void tst_SettingsKeys::checkValues()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    // parsed starts at -1 so that a successful call is seen to write it. Nothing is checked after
    // a refusal.
    int parsed = -1;
    QCOMPARE(SettingsKeys::parseCheck(text, &parsed), ok);
    if (ok)
        QCOMPARE(parsed, value);
}

// Each check box's side where the store holds neither 0 nor 1, decided one by one: on where a
// wrong "on" loses nothing (encryption, files and programs taken, the stored password kept,
// a warning shown), off where it would delete, overwrite, shut down, send, write to a disc or
// into the sources, or start the program in the tray or on top.
const QMap<QString, int>& safeSides()
{
    // Built once on first use. A default and its safe side may differ: chkSound defaults to "1"
    // but falls back to 0, and chkAppendArchive likewise.
    static const QMap<QString, int> sides = {{QStringLiteral("chkStartWithWindow"), 0},
                                             {QStringLiteral("chkSystray"), 0},
                                             {QStringLiteral("chkWinOnTop"), 0},
                                             {QStringLiteral("chkSound"), 0},
                                             {QStringLiteral("chkProxy"), 0},
                                             {QStringLiteral("chkProfileStandard"), 0},
                                             {QStringLiteral("chkRemeberPassword"), 1},
                                             {QStringLiteral("chkWriteLog"), 0},
                                             {QStringLiteral("chkSelectionWarning"), 1},
                                             {QStringLiteral("chkShutdown"), 0},
                                             {QStringLiteral("chkExclOldFiles"), 0},
                                             {QStringLiteral("chkExclYoungFiles"), 0},
                                             {QStringLiteral("chkExclYoungDayFiles"), 0},
                                             {QStringLiteral("chkEncrypt"), 1},
                                             {QStringLiteral("chkHiddenFolders"), 1},
                                             {QStringLiteral("chkDeleteArchive"), 0},
                                             {QStringLiteral("chkMaxFiles"), 1},
                                             {QStringLiteral("chkMaxZIPsize"), 1},
                                             {QStringLiteral("chkSendEmail"), 0},
                                             {QStringLiteral("chkFTP"), 0},
                                             {QStringLiteral("chkMedia"), 1},
                                             {QStringLiteral("chkAddNewSub"), 1},
                                             {QStringLiteral("chkSplit"), 1},
                                             {QStringLiteral("chkOverwriteFile"), 1},
                                             {QStringLiteral("chkInclSubDirStruct"), 1},
                                             {QStringLiteral("chkResetArchiveBit"), 0},
                                             {QStringLiteral("chkAppendArchive"), 0},
                                             {QStringLiteral("chkRunBefore"), 1},
                                             {QStringLiteral("chkRunAfter"), 1},
                                             {QStringLiteral("chkInclRegistry"), 0},
                                             {QStringLiteral("chkInclOutlookE"), 0},
                                             {QStringLiteral("chkUseCDRecorder"), 0},
                                             {QStringLiteral("chkUseBurnProof"), 1},
                                             {QStringLiteral("chkSyncBothDirections"), 0},
                                             {QStringLiteral("chkSyncSubDirs"), 1}};
    return sides;
}

void tst_SettingsKeys::oddCheckValuesTakeTheSafeSide_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    for (const SettingKey& key : SettingsKeys::userKeys() + SettingsKeys::profileKeys()) {
        if (key.kind != KeyKind::Check)
            continue;
        // Each Check key gets one row per odd value, named for example 'chkSound "yes"'. These are
        // values parseCheck refuses, such as "2", "-1", "1.4" and the empty text.
        for (const char* odd : {"2", "-1", "true", "yes", "", "garbage", "1.4", "40000"})
            QTest::addRow("%s \"%s\"", qPrintable(key.key), odd)
                << key.key << QString::fromLatin1(odd);
    }
}

// A hand-edited or damaged value is taken at its key's safe side by the one load, and named
// with the key and the value in the error log.
void tst_SettingsKeys::oddCheckValuesTakeTheSafeSide()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    // Checked first because QMap::value returns 0 for a missing key, which would pass silently for
    // every key whose safe side is 0.
    QVERIFY2(safeSides().contains(key), qPrintable(QStringLiteral("no side decided for ") + key));
    const int safe = safeSides().value(key);
    const SettingKey table = SettingsKeys::find(key);
    // The side decided here must match the table's own safeValue, so the two lists cannot drift
    // apart.
    QCOMPARE(table.safeValue, safe);
    const QList<SettingKey> userKeys = SettingsKeys::userKeys();
    // User keys are written under the user scope, and every other key under the "Standard" profile
    // scope, both in the "Settings" section.
    const bool user = std::any_of(userKeys.cbegin(), userKeys.cend(),
                                  [&key](const SettingKey& k) { return k.key == key; });
    SettingsStore::saveValue(user ? SettingsKeys::userScope()
                                  : SettingsKeys::profileScope(QStringLiteral("Standard")),
                             QStringLiteral("Settings"), key, stored);
    // The flush writes the bad value before the load reads it. Removing the error log leaves only
    // this row's messages for the check below.
    QVERIFY(SettingsStore::flush());
    QFile::remove(ErrorLogPath());
    ProfileState state;
    // Every field starts at the other side, so that only the load can put the safe one.
    for (const SettingKey& k : SettingsKeys::userKeys() + SettingsKeys::profileKeys())
        if (k.kind == KeyKind::Check)
            state.*std::get<int ProfileState::*>(k.field) = 1 - safe;
    int value = -1;
    // chkProfileStandard is read by startProfile, which writes its result through the first
    // argument and names the refused key in its second, so no log check is made here.
    if (key == QStringLiteral("chkProfileStandard")) {
        QString refused;
        (void)ProfileLoad::startProfile(&value, &refused);
        QVERIFY(refused.contains(key));
    } else {
        // chkSound is read on its own through loadUserKey. Every other check key goes through the
        // full load of the "Standard" profile.
        if (key == QStringLiteral("chkSound"))
            ProfileStates::loadUserKey(state, key, {});
        else
            ProfileStates::load(state, QStringLiteral("Standard"), {});
        value = state.*std::get<int ProfileState::*>(table.field);
        QFile file(ErrorLogPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(file.readAll());
        // For the row 'chkSound "yes"' the log must contain: the stored value of chkSound is
        // neither 0 nor 1: "yes".
        QVERIFY2(log.contains(QStringLiteral("the stored value of ") + key
                              + QStringLiteral(" is neither 0 nor 1: \"") + stored
                              + QLatin1Char('"')),
                 qPrintable(log));
    }
    QCOMPARE(value, safe);
    // Resetting and deleting the settings file keeps this row's bad value out of the next row.
    SettingsStore::reset();
    QFile::remove(SettingsStore::settingsFile());
}

void tst_SettingsKeys::optionValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("selected");
    // Unlike parseCheck, parseOption reads any nonzero integer as selected ("-1", "5") and accepts
    // true/false words in either capitalization. It refuses other words.
    QTest::newRow("-1") << "-1" << true << true;
    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("5") << "5" << true << true;
    QTest::newRow("True") << "True" << true << true;
    QTest::newRow("false") << "false" << true << false;
    QTest::newRow("word") << "maybe" << false << false;
}

void tst_SettingsKeys::optionValues()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(bool, selected);
    bool parsed = false;
    QCOMPARE(SettingsKeys::parseOption(text, &parsed), ok);
    if (ok)
        QCOMPARE(parsed, selected);
}

void tst_SettingsKeys::profileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "Work" << true;
    // The name is trimmed before it is judged, so " Work " passes while "   " fails as empty. Dots
    // alone, path separators, line breaks and NUL are refused.
    QTest::newRow("blanks around") << " Work " << true;
    QTest::newRow("unicode") << "Büro" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "   " << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dotdot") << ".." << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("line break") << "a\nb" << false;
    QTest::newRow("carriage return") << "a\rb" << false;
    QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
}

void tst_SettingsKeys::profileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QString why;
    QCOMPARE(SettingsKeys::validProfileName(name, &why), valid);
    // why must be filled exactly when the name is refused, and left empty when it is accepted.
    QCOMPARE(why.isEmpty(), valid);
}

void tst_SettingsKeys::workingFilesGuard_data()
{
    QTest::addColumn<QString>("temp");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("allowed");
    // The temp folder may lie inside the destination. It must be absolute, must not be the root,
    // and must not be the destination or any folder above it once normalized: "/b/x/.." counts as
    // "/b", and "/b/out/" counts as "/b/out".
    QTest::newRow("own temp folder") << "/b/program/Temp"
                                     << "/b/program" << true;
    QTest::newRow("empty") << ""
                           << "/b" << false;
    QTest::newRow("relative") << "temp"
                              << "/b" << false;
    QTest::newRow("root") << "/"
                          << "/b" << false;
    QTest::newRow("root spelt twice") << "//"
                                      << "/b" << false;
    QTest::newRow("same as destination") << "/b/out"
                                         << "/b/out/" << false;
    QTest::newRow("above destination") << "/b"
                                       << "/b/out" << false;
    QTest::newRow("dotted above") << "/b/x/.."
                                  << "/b/out" << false;
    // "/b/out2" starts with the text "/b/out" but is a sibling folder, so paths are compared by
    // component, not by string prefix.
    QTest::newRow("sibling with prefix") << "/b/out2"
                                         << "/b/out" << true;
}

void tst_SettingsKeys::workingFilesGuard()
{
    QFETCH(QString, temp);
    QFETCH(QString, destination);
    QFETCH(bool, allowed);
    QCOMPARE(MayClearWorkingFiles(temp, destination), allowed);
}

// QTEST_GUILESS_MAIN runs these tests without a GUI application. The .moc include is needed
// because the Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(tst_SettingsKeys)
#include "tst_SettingsKeys.moc"
