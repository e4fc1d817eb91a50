/*
 * Builds the tables of every stored setting, user-wide and per profile, each pairing a key with
 * its kind, default text, control and ProfileState field, and turns stored text back into values.
 * The small makers in the anonymous namespace fill one SettingKey per kind, and the macros hand
 * them the field's own name. userKeys and profileKeys list the keys in writing order, and find
 * serves single lookups from a cache built from both tables. The parse and check functions convert
 * stored text into ints, shorts, bools and dates, falling back where text does not convert, and
 * the scope functions build the store paths from the application name, the user and the machine.
 */
#include "SettingsKeys.h"

#include <cmath>

#include <QDir>
#include <QHash>

#include "Clock.h"
#include "Globals.h"
#include "NumberText.h"
#include "Paths.h"

namespace {

// Key and control share the name and the default is the number as text, so CHECK(chkSound, 1, 0)
// stores "1" by default and reads text that is neither 0 nor 1 as 0.
SettingKey check(const char* key, int defaultValue, int safeValue, int ProfileState::*field)
{
    SettingKey k{QString::fromLatin1(key), KeyKind::Check, QString::number(defaultValue),
                 QString::fromLatin1(key), field};
    k.safeValue = safeValue;
    return k;
}

// The largest signed 32-bit integer, the top of the whole-number ranges; a double holds it
// exactly.
constexpr double kWhole32Max = 2147483647.0;
// A size in megabytes and a count or age of zero or more.
constexpr NumberRange kPartSize{true, 0.7, 1000, false};
// A count of at least one: "0" is not good text for txtMaxFiles.
constexpr NumberRange kFileCount{true, 1, kWhole32Max, true};
// Whole numbers that may be zero, used for the day, second and spare-space boxes.
constexpr NumberRange kWholeNumber{true, 0, kWhole32Max, true};

// Number boxes are stored as Text keys; only the range marks them, and numberTextGood checks text
// against it.
SettingKey number(const char* key, const QString& defaultValue, QString ProfileState::*field,
                  NumberRange range)
{
    SettingKey k{QString::fromLatin1(key), KeyKind::Text, defaultValue, QString::fromLatin1(key),
                 field};
    k.range = range;
    return k;
}

// A selected option is stored as "-1" and a cleared one as "0", the same forms optionText writes.
SettingKey option(const char* key, bool selected, bool ProfileState::*field)
{
    return {QString::fromLatin1(key), KeyKind::Option,
            selected ? QStringLiteral("-1") : QStringLiteral("0"), QString::fromLatin1(key), field};
}

// A text key without a range, so numberTextGood is false for it whatever the text.
SettingKey text(const char* key, const QString& defaultValue, QString ProfileState::*field)
{
    return {QString::fromLatin1(key), KeyKind::Text, defaultValue, QString::fromLatin1(key), field};
}

// An element of a control array: its key is the array's name and index, its control that of
// the element ("optBuMode(0)").
SettingKey arrayOption(const char* key, bool selected, bool ProfileState::*field)
{
    // The key stays "optBuMode0" while the control becomes "optBuMode(0)": the last character is
    // taken as the index.
    SettingKey k = option(key, selected, field);
    const QString name = k.key;
    k.control = name.chopped(1) + QLatin1Char('(') + name.right(1) + QLatin1Char(')');
    return k;
}

// The key's name and its field are the same word.
#define CHECK(name, value, safe) check(#name, value, safe, &ProfileState::name)
#define OPTION(name, value) option(#name, value, &ProfileState::name)
#define ARRAY_OPTION(name, value) arrayOption(#name, value, &ProfileState::name)
#define TEXT(name, value) text(#name, value, &ProfileState::name)
#define NUMBER(name, value, range) number(#name, value, &ProfileState::name, range)

// The default patterns for txtExclusions, as one comma-separated text the way the box shows it.
const QString kDefaultExclusions = QStringLiteral(
    "*.swp,*.exe,*.bak,*.vbw,*.tmp,*.zip,*.cry,*.cab,*.rar,*.dll,*.ocx,*.log,*.wav,*.avi,*.qev");

} // namespace

namespace SettingsKeys {

// Each user scope is per application and user, and profileScope nests below it, which is why
// validProfileName keeps separators out of profile names.
QString userScope() { return QStringLiteral("QEV\\") + AppName + QLatin1Char('\\') + g_User; }
QString profileScope(const QString& profile) { return userScope() + QLatin1Char('\\') + profile; }
QString commonScope() { return QStringLiteral("QEV\\Common"); }
QString machineScope()
{
    return QStringLiteral("QEV\\") + AppName + QLatin1Char('\\') + g_MachineID;
}
// This scope sits under its own fixed application name, still per user.
QString utilityScope() { return QStringLiteral("QEV\\Pellovar\\") + g_User; }

// The txtFTPrestoreDir default depends on QDir::homePath(), one of the things find's cache
// watches.
QList<SettingKey> userKeys()
{
    return {TEXT(ProfileText, QStringLiteral("Standard")),
            CHECK(chkStartWithWindow, 0, 0),
            CHECK(chkSystray, 0, 0),
            CHECK(chkWinOnTop, 0, 0),
            NUMBER(txtSpareSpace, QStringLiteral("0"), kWholeNumber),
            CHECK(chkSound, 1, 0),
            TEXT(txtFTPserver, QStringLiteral("ftp.quillaro.invalid")),
            TEXT(txtFTPuser, {}),
            TEXT(txtFTPpassword, {}),
            TEXT(txtFTPrestoreDir, QDir::homePath() + QStringLiteral("/backup/temp")),
            TEXT(txtFTPProxy, {}),
            TEXT(txtFTPport, QStringLiteral("21")),
            CHECK(chkProxy, 0, 0),
            CHECK(chkProfileStandard, 0, 0)};
}

// Built anew on each call: the backup and temp path defaults follow the program folder, and both
// date pickers default to today. SldRatio and the two list positions are spelled out because their
// kind, or a control name that differs from the key, does not fit the macros.
QList<SettingKey> profileKeys()
{
    const QString program = Paths::programFolder();
    const QString today = dateText(Clock::today());
    return {CHECK(chkRemeberPassword, 0, 1),
            TEXT(txtEncryptPassword, {}),
            CHECK(chkWriteLog, 0, 0),
            CHECK(chkSelectionWarning, 0, 1),
            CHECK(chkShutdown, 0, 0),
            TEXT(txtFTPdir, QStringLiteral("backup")),
            {QStringLiteral("SldRatio"), KeyKind::Slider, QStringLiteral("6"),
             QStringLiteral("Slider1"), &ProfileState::SldRatio},
            TEXT(txtPathBackUp, program),
            TEXT(txtPathTemp, program + QStringLiteral("/Temp")),
            CHECK(chkExclOldFiles, 0, 0),
            CHECK(chkExclYoungFiles, 0, 0),
            CHECK(chkExclYoungDayFiles, 0, 0),
            NUMBER(txtExclYoungDay, QStringLiteral("0"), kWholeNumber),
            TEXT(txtExclusions, kDefaultExclusions),
            TEXT(txtDirExclusions, QStringLiteral("backup,temp")),
            TEXT(txtInclusions, {}),
            CHECK(chkEncrypt, 0, 1),
            CHECK(chkHiddenFolders, 1, 1),
            CHECK(chkDeleteArchive, 0, 0),
            NUMBER(txtDeleteArchive, QStringLiteral("365"), kWholeNumber),
            NUMBER(txtMaxFiles, QStringLiteral("1000"), kFileCount),
            NUMBER(txtMaxZIPsize, QStringLiteral("100"), kPartSize),
            CHECK(chkMaxFiles, 1, 1),
            CHECK(chkMaxZIPsize, 1, 1),
            OPTION(optNewOnly, true),
            OPTION(optComplete, false),
            OPTION(optCompleteNoFilter, false),
            ARRAY_OPTION(optBuMode0, true),
            ARRAY_OPTION(optBuMode1, false),
            ARRAY_OPTION(optBuMode2, false),
            ARRAY_OPTION(optArchive0, true),
            ARRAY_OPTION(optArchive1, false),
            ARRAY_OPTION(optArchive2, false),
            CHECK(chkSendEmail, 0, 0),
            CHECK(chkFTP, 0, 0),
            CHECK(chkMedia, 1, 1),
            CHECK(chkAddNewSub, 0, 1),
            CHECK(chkSplit, 1, 1),
            CHECK(chkOverwriteFile, 1, 1),
            CHECK(chkInclSubDirStruct, 1, 1),
            CHECK(chkResetArchiveBit, 1, 0),
            CHECK(chkAppendArchive, 1, 0),
            CHECK(chkRunBefore, 0, 1),
            CHECK(chkRunAfter, 0, 1),
            TEXT(txtPathBefore, {}),
            TEXT(txtCommandlineBefore, {}),
            TEXT(txtPathAfter, {}),
            TEXT(txtCommandlineAfter, {}),
            CHECK(chkInclRegistry, 0, 0),
            OPTION(optRegistryTXT, false),
            OPTION(optRegistryREG, true),
            CHECK(chkInclOutlookE, 0, 0),
            CHECK(chkUseCDRecorder, 0, 0),
            CHECK(chkUseBurnProof, 0, 1),
            {QStringLiteral("cboDevices"), KeyKind::ListPosition, QStringLiteral("0"),
             QStringLiteral("cboDevices"), &ProfileState::cboDevices},
            {QStringLiteral("cboWriteSpeed"), KeyKind::ListPosition, QStringLiteral("0"),
             QStringLiteral("cboWriteSpeed"), &ProfileState::cboWriteSpeed},
            NUMBER(txtWaitSecondsBefore, QStringLiteral("30"), kWholeNumber),
            NUMBER(txtWaitSecondsAfter, QStringLiteral("30"), kWholeNumber),
            ARRAY_OPTION(optWaitBefore0, false),
            ARRAY_OPTION(optWaitBefore1, true),
            ARRAY_OPTION(optWaitBefore2, false),
            ARRAY_OPTION(optWaitAfter3, false),
            ARRAY_OPTION(optWaitAfter4, true),
            ARRAY_OPTION(optWaitAfter5, false),
            TEXT(txtSourceSync, QStringLiteral("/")),
            TEXT(txtDestinySync, QStringLiteral("/")),
            CHECK(chkSyncBothDirections, 0, 0),
            CHECK(chkSyncSubDirs, 0, 1),
            {QStringLiteral("DTPicker1"), KeyKind::Date, today, QStringLiteral("DTPicker1"),
             &ProfileState::DTPicker1},
            {QStringLiteral("DTPicker2"), KeyKind::Date, today, QStringLiteral("DTPicker2"),
             &ProfileState::DTPicker2}};
}

#undef CHECK
#undef OPTION
#undef ARRAY_OPTION
#undef TEXT
#undef NUMBER

// An unknown name gives a default-constructed SettingKey: an empty key, kind Text and a monostate
// field.
SettingKey find(const QString& key)
{
    // A load looks up every key: the tables are made once for the folders and the day they
    // depend on, not for each key.
    static QString madeFor;
    static QHash<QString, SettingKey> byName;
    // A change of program folder, home folder or day makes a new stamp and a rebuild; within one
    // day and the same folders the tables are built only once.
    const QString stamp = Paths::programFolder() + QLatin1Char('\n') + QDir::homePath()
                          + QLatin1Char('\n') + dateText(Clock::today());
    if (stamp != madeFor) {
        byName.clear();
        // userKeys is walked before profileKeys, so a user entry shadows a profile entry of the
        // same name.
        for (const QList<SettingKey>& table : {userKeys(), profileKeys()})
            for (const SettingKey& k : table)
                if (!byName.contains(k.key)) // the first of a name counts, as it always did
                    byName.insert(k.key, k);
        madeFor = stamp;
    }
    return byName.value(key);
}

QString checkText(int value) { return QString::number(value); }
QString optionText(bool selected) { return selected ? QStringLiteral("-1") : QStringLiteral("0"); }
QString dateText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// Takes any number text that rounds into qint16; std::nearbyint in the default rounding mode sends
// halves to even, so "2.5" gives 2 and "-32768.4" gives -32768. "abc" or "40000" return false and
// leave *value untouched.
bool parseShort(const QString& text, qint16* value)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || number < -32768.5 || number > 32767.5)
        return false;
    *value = static_cast<qint16>(std::nearbyint(number));
    return true;
}

// The same for 32-bit ints: "1e3" gives 1000, while "3000000000" returns false.
bool parseInt(const QString& text, int* value)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || number < -2147483648.5 || number > 2147483647.5)
        return false;
    *value = static_cast<int>(std::nearbyint(number));
    return true;
}

// Only a number exactly 0 or 1 after trimming counts: " 1 " and "1.0" pass, while "-1" and "2"
// fail.
bool parseCheck(const QString& text, int* value)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || (number != 0.0 && number != 1.0))
        return false;
    *value = number == 1.0 ? 1 : 0;
    return true;
}

int checkValue(const SettingKey& key, const QString& text, bool* clear)
{
    int value = 0;
    *clear = parseCheck(text, &value);
    return *clear ? value : key.safeValue;
}

bool parseOption(const QString& text, bool* selected)
{
    const QString t = text.trimmed();
    // The words are taken in any case; other text must be a number, and any nonzero number
    // selects, so the stored "-1" gives true and "0.0" gives false.
    if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0
        || t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) {
        *selected = t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
        return true;
    }
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (!ok)
        return false;
    *selected = number != 0.0;
    return true;
}

bool parseDate(const QString& text, QDate* date)
{
    // Only the stored yyyy-MM-dd form parses; a day that does not exist in its month is invalid,
    // and *date then stays as it was.
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return false;
    *date = d;
    return true;
}

bool numberTextGood(const SettingKey& key, const QString& text)
{
    double value = 0;
    // Negative text fails before the range is checked, and a key without a box fails for any text.
    if (!key.range.box || !NumberText::isNumeric(text, &value) || value < 0)
        return false;
    if (!key.range.whole)
        return value >= key.range.min && value <= key.range.max;
    qint32 whole = 0;
    // A whole range needs the value to convert to 32 bits first, then meets the bounds, so
    // txtMaxFiles rejects "0" by its minimum of 1.
    return NumberText::toWhole32(value, &whole) && whole >= key.range.min && whole <= key.range.max;
}

QString rangeText(const SettingKey& key)
{
    // Precision 10 prints the 32-bit maximum in full rather than in exponent form: kFileCount
    // reads "a whole number from 1 to 2147483647".
    return (key.range.whole ? QStringLiteral("a whole number from ")
                            : QStringLiteral("a number from "))
           + QString::number(key.range.min, 'g', 10) + QStringLiteral(" to ")
           + QString::number(key.range.max, 'g', 10);
}

bool validProfileName(const QString& name, QString* why)
{
    QString reason;
    // Only whitespace counts as empty, but the dot and character checks run on the untrimmed name.
    if (name.trimmed().isEmpty())
        reason = QStringLiteral("the name is empty");
    else if (name == QStringLiteral(".") || name == QStringLiteral(".."))
        reason = QStringLiteral("\".\" and \"..\" name folders, not profiles");
    // The first reason found is kept; the character checks only set a reason while none is set.
    for (const QChar c : {QChar(u'/'), QChar(u'\\'), QChar(0), QChar(u'\n'), QChar(u'\r')}) {
        if (reason.isEmpty() && name.contains(c))
            reason = QStringLiteral("the name holds \"/\", \"\\\", a NUL or a line break");
    }
    // *why gets an empty string when the name is good.
    if (why)
        *why = reason;
    return reason.isEmpty();
}

} // namespace SettingsKeys
