#include "ProfileState.h"

#include <QFileInfo>
#include <QSet>

#include "FilterList.h"
#include "Globals.h"
#include "ProfileLoad.h"
#include "QEV_ErrorLog.h"
#include "QEV_File_Dir.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace {

const QString kSettings = QStringLiteral("Settings");

// Option buttons of which at most one is selected, as the window groups them.
const QList<QList<bool ProfileState::*>>& optionGroups()
{
    static const QList<QList<bool ProfileState::*>> groups = {
        {&ProfileState::optBuMode0, &ProfileState::optBuMode1, &ProfileState::optBuMode2},
        {&ProfileState::optArchive0, &ProfileState::optArchive1, &ProfileState::optArchive2},
        {&ProfileState::optNewOnly, &ProfileState::optComplete, &ProfileState::optCompleteNoFilter},
        {&ProfileState::optWaitBefore0, &ProfileState::optWaitBefore1,
         &ProfileState::optWaitBefore2},
        {&ProfileState::optWaitAfter3, &ProfileState::optWaitAfter4, &ProfileState::optWaitAfter5},
        {&ProfileState::optRegistryTXT, &ProfileState::optRegistryREG}};
    return groups;
}

// Selecting a button clears the others of its group; choosing the file copy ticks the
// destination folder.
void setOption(ProfileState& state, bool ProfileState::*field, bool selected)
{
    if (selected && !(state.*field) && field == &ProfileState::optBuMode1)
        state.chkMedia = 1;
    if (selected) {
        for (const QList<bool ProfileState::*>& group : optionGroups()) {
            if (group.contains(field))
                for (bool ProfileState::*other : group)
                    state.*other = false;
        }
    }
    state.*field = selected;
}

// The boxes that put their text right at each change.
bool wholeNumberBox(QString ProfileState::*field)
{
    return field == &ProfileState::txtExclYoungDay || field == &ProfileState::txtWaitSecondsBefore
           || field == &ProfileState::txtWaitSecondsAfter;
}

// A box's rules run only when its text changes.
void setText(ProfileState& state, QString ProfileState::*field, const QString& text)
{
    if (state.*field == text)
        return;
    state.*field = text;
    if (field == &ProfileState::txtSpareSpace) {
        bool outOfRange = false;
        const QString normalised = ProfileLoad::spareSpaceText(text, &outOfRange);
        if (outOfRange)
            ReportError(FormularLabel("txtSpareSpace_Change", "frmMain_BackUp"), ErrNo::Overflow,
                        QStringLiteral("the spare space is out of range: ") + text);
        setText(state, field, normalised);
    } else if (wholeNumberBox(field)) {
        setText(state, field, ProfileLoad::absoluteWholeText(text));
    }
}

// A check box takes the store's value only where it is clearly 0 or 1; the key's safe side
// where not.
bool setCheck(ProfileState& state, const SettingKey& key, const QString& stored)
{
    bool clear = false;
    state.*std::get<int ProfileState::*>(key.field) = SettingsKeys::checkValue(key, stored, &clear);
    return clear;
}

bool setSlider(ProfileState& state, int ProfileState::*field, const QString& stored)
{
    int value = 0;
    if (!SettingsKeys::parseInt(stored, &value))
        return false;
    state.*field = qBound(ProfileLoad::kLevelMin, value, ProfileLoad::kLevelMax);
    return true;
}

bool setDate(ProfileState& state, QDate ProfileState::*field, const QString& stored)
{
    QDate date;
    if (!SettingsKeys::parseDate(stored, &date))
        return false;
    state.*field = ProfileLoad::clampedDate(date);
    return true;
}

// A stored text put into the state by the rules its control applies; false when it does not
// convert.
bool setStored(ProfileState& state, const SettingKey& key, const QString& stored)
{
    switch (key.kind) {
    case KeyKind::Check:
        return setCheck(state, key, stored);
    case KeyKind::Option: {
        bool selected = false;
        if (!SettingsKeys::parseOption(stored, &selected))
            return false;
        setOption(state, std::get<bool ProfileState::*>(key.field), selected);
        return true;
    }
    case KeyKind::Text:
        setText(state, std::get<QString ProfileState::*>(key.field),
                stored.left(ProfileLoad::kMaxTextLength));
        return true;
    case KeyKind::Slider:
        return setSlider(state, std::get<int ProfileState::*>(key.field), stored);
    case KeyKind::Date:
        return setDate(state, std::get<QDate ProfileState::*>(key.field), stored);
    case KeyKind::ListPosition:
        return SettingsKeys::parseShort(stored,
                                        &(state.*std::get<qint16 ProfileState::*>(key.field)));
    }
    return false;
}

// What the load names when a stored text cannot be taken as it stands.
QString unusableReport(const SettingKey& key, const QString& stored)
{
    if (key.kind == KeyKind::Check)
        return QStringLiteral("the stored value of ") + key.key
               + QStringLiteral(" is neither 0 nor 1: \"") + stored
               + QStringLiteral("\"; the safe side counts: ") + QString::number(key.safeValue);
    return QStringLiteral("the stored value of ") + key.key
           + QStringLiteral(" does not convert: \"") + stored
           + QStringLiteral("\"; its default counts: \"") + key.defaultValue + QLatin1Char('"');
}

class Loader
{
public:
    Loader(ProfileState& state, const ProfileStates::LoadReports& reports)
        : m_state(state)
        , m_reports(reports)
    {
    }

    void loadKeys(const QStringList& names, bool userScope)
    {
        for (const QString& name : names)
            load(SettingsKeys::find(name), userScope);
    }
    void loadKey(const char* name) { loadKeys({QString::fromLatin1(name)}, false); }
    void report(const QString& description) const
    {
        ProfileLoad::report(description, m_reports.lastListed, m_reports.profileCount);
    }

private:
    QString storedValue(const SettingKey& key, bool userScope) const
    {
        if (userScope)
            return SettingsStore::getValue(SettingsKeys::userScope(), kSettings, key.key,
                                           key.defaultValue);
        // A profile name that would reach another scope reads the defaults.
        if (!SettingsKeys::validProfileName(m_state.profile))
            return key.defaultValue;
        return SettingsStore::getValue(SettingsKeys::profileScope(m_state.profile), kSettings,
                                       key.key, key.defaultValue);
    }

    void load(const SettingKey& key, bool userScope)
    {
        const QString stored = storedValue(key, userScope);
        if (!setStored(m_state, key, stored)) {
            // What cannot be read counts as the key's default (a check box's safe side), never as
            // what the state or a window held before: every load of the profile gives the same.
            if (key.kind != KeyKind::Check)
                (void)setStored(m_state, key, key.defaultValue);
            report(unusableReport(key, stored));
            return;
        }
        // A number box puts its own number in place of a stored text it refuses; the run would go
        // ahead with that number, so the load names the key and the value the box did not take.
        if (key.kind == KeyKind::Text) {
            const QString replaced = ProfileLoad::replacedNumberReport(
                key.key, stored, m_state.*std::get<QString ProfileState::*>(key.field));
            if (!replaced.isEmpty())
                report(replaced);
        }
    }

    ProfileState& m_state;
    ProfileStates::LoadReports m_reports;
};

void loadPatternLists(ProfileState& s, Loader& loader)
{
    loader.loadKeys(ProfileLoad::patternKeys(), false);
    ExclusionList = CutPatternList(s.txtExclusions, true);
    DirExclusionList = CutPatternList(s.txtDirExclusions, false);
    InclusionList = CutPatternList(s.txtInclusions, true);
}

void loadProfileOptions(ProfileState& s, Loader& loader)
{
    loadPatternLists(s, loader);
    loader.loadKey("chkRemeberPassword");
    if (s.chkRemeberPassword == 1)
        loader.loadKey("txtEncryptPassword");
    loader.loadKeys(ProfileLoad::optionKeys(), false);
    // A file copy always goes to the destination folder or the recorder.
    if (s.optBuMode1)
        s.chkMedia = 1;
    loader.loadKeys(ProfileLoad::laterKeys(), false);
    loader.loadKeys(ProfileLoad::deviceKeys(), false);
    loader.loadKeys(ProfileLoad::lastKeys(), false);
}

// The source list as the window fills it: saved rows first (the first of a text counts),
// then each auto-add row with the subfolders it names.
class SourceList
{
public:
    void add(const QString& text, bool selected)
    {
        m_rows.append({text, selected});
        m_index.insert(text);
    }
    [[nodiscard]] int find(const QString& text) const
    {
        if (!m_index.contains(text))
            return -1;
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows.at(i).text == text)
                return i;
        return -1;
    }
    void setSelected(int row, bool selected) { m_rows[row].selected = selected; }
    [[nodiscard]] const QList<ProfileRow>& rows() const { return m_rows; }

private:
    QList<ProfileRow> m_rows;
    QSet<QString> m_index;
};

// Applied after every saved row, so that the subfolders it walks never override a row the
// user saved as deselected. The flag goes to the first row of that text.
void addAutoAddRow(SourceList& list, const ProfileRow& row, bool hidden,
                   const std::function<void()>& step)
{
    const int earlier = list.find(row.text);
    list.add(row.text, false);
    list.setSelected(earlier >= 0 ? earlier : int(list.rows().size()) - 1, row.selected);
    if (!row.selected || row.autoAddFolder().isEmpty()
        || !QFileInfo(sFixDirString(row.autoAddFolder())).isDir())
        return;
    ProfileLoad::FolderRows walk;
    walk.withSubs = true;
    walk.hidden = hidden;
    walk.listed = [&list](const QString& text) { return list.find(text) >= 0; };
    walk.append = [&list](const QString& text) { list.add(text, true); };
    walk.undecodable = ProfileLoad::reportUnlistableFolder;
    walk.step = step;
    ProfileLoad::addFolderRows(row.autoAddFolder(), walk);
}

} // namespace

namespace ProfileStates {

void loadUserKey(ProfileState& state, const QString& key, const LoadReports& reports)
{
    Loader(state, reports).loadKeys({key}, true);
}

void loadOptions(ProfileState& state, const QString& profile, const LoadReports& reports)
{
    state.profile = profile;
    Loader loader(state, reports);
    if (!SettingsKeys::validProfileName(profile))
        loader.report(
            QStringLiteral("the profile name is refused, its options load as defaults: \"")
            + profile + QLatin1Char('"'));
    loadProfileOptions(state, loader);
}

void loadSourceRows(ProfileState& s, const std::function<void()>& step)
{
    s.sources.clear();
    s.sourcesCutShort = false;
    s.autoAddRows = 0;
    const QString file = ProfileFile::path(s.profile);
    if (!SettingsKeys::validProfileName(s.profile) || !QFileInfo::exists(file))
        return;
    const ProfileFileContent content = ProfileLoad::readSourceFile(file);
    s.sourcesCutShort = !content.complete;
    SourceList list;
    QList<ProfileRow> autoAdds;
    for (const ProfileRow& row : content.rows) {
        if (row.isAutoAdd())
            autoAdds.append(row);
        else if (list.find(row.text) < 0)
            list.add(row.text, row.selected);
    }
    s.autoAddRows = int(autoAdds.size());
    if (s.chkAddNewSub == 1)
        for (const ProfileRow& row : autoAdds)
            addAutoAddRow(list, row, s.chkHiddenFolders == 1, step);
    s.sources = list.rows();
}

void loadUserKeys(ProfileState& state, const LoadReports& reports)
{
    Loader(state, reports).loadKeys(ProfileLoad::userKeys(), true);
}

void load(ProfileState& state, const QString& profile, const LoadReports& reports)
{
    loadOptions(state, profile, reports);
    loadSourceRows(state, {});
    loadUserKeys(state, reports);
}

} // namespace ProfileStates
