#pragma once

#include <variant>

#include <QDate>
#include <QList>
#include <QString>

#include "ProfileState.h"

// The layout of the settings store: the application names of the scopes, every stored key
// with its kind and default, and how a control's value becomes stored text and back.

enum class KeyKind { Check, Option, Text, ListPosition, Slider, Date };

// The numbers a number box holds: from min to max, where whole as a whole number of 32 bits
// (a fraction rounds). The window's box refuses a text outside it, and a run of a profile
// whose box holds one is refused.
struct NumberRange
{
    bool box = false; // a number box at all
    double min = 0;
    double max = 0;
    bool whole = true;
};

// The field of ProfileState that holds a key's value; its type follows the kind.
using ProfileField
    = std::variant<std::monostate, int ProfileState::*, bool ProfileState::*,
                   QString ProfileState::*, qint16 ProfileState::*, QDate ProfileState::*>;

struct SettingKey
{
    QString key;
    KeyKind kind = KeyKind::Text;
    QString defaultValue;
    QString control; // objectName of the control that shows the value
    ProfileField field;
    // A check box's value where the store holds neither 0 nor 1: the side on which a wrong
    // guess loses nothing (encryption on, deletion and the shutdown off, files taken).
    int safeValue = 0;
    NumberRange range = {};
};

namespace SettingsKeys {

[[nodiscard]] QString userScope();
[[nodiscard]] QString profileScope(const QString& profile);
[[nodiscard]] QString commonScope();
[[nodiscard]] QString machineScope();
[[nodiscard]] QString utilityScope();

// The user keys of section "Settings" in the order Save_Settings writes them.
[[nodiscard]] QList<SettingKey> userKeys();
// The profile keys of section "Settings" in the order Save_Settings writes them.
[[nodiscard]] QList<SettingKey> profileKeys();
// One key of the two tables by name; an empty key when there is none.
[[nodiscard]] SettingKey find(const QString& key);

// Stored forms.
[[nodiscard]] QString checkText(int value);
[[nodiscard]] QString optionText(bool selected);
[[nodiscard]] QString dateText(const QDate& date);
// Read-back conversions; false when the text does not convert to the kind. A check box's
// text converts only where it is clearly clear or ticked: a number equal to 0 or 1.
[[nodiscard]] bool parseCheck(const QString& text, int* value);
// A check box's stored text as its value: 0 or 1 where the text says so, else the key's safe
// value (*clear then false).
[[nodiscard]] int checkValue(const SettingKey& key, const QString& text, bool* clear);
[[nodiscard]] bool parseOption(const QString& text, bool* selected);
[[nodiscard]] bool parseShort(const QString& text, qint16* value);
[[nodiscard]] bool parseInt(const QString& text, int* value);
[[nodiscard]] bool parseDate(const QString& text, QDate* date);

// Whether the text is a number the key's box holds (its range); false for any text where the
// key is no number box.
[[nodiscard]] bool numberTextGood(const SettingKey& key, const QString& text);
// The range as a user reads it: "a whole number from 1 to 2147483647".
[[nodiscard]] QString rangeText(const SettingKey& key);

// A profile name that stays inside the program folder and its own settings scope: not blank,
// not "." or "..", without "/", "\", NUL or line breaks. *why tells what is wrong.
[[nodiscard]] bool validProfileName(const QString& name, QString* why = nullptr);

} // namespace SettingsKeys
