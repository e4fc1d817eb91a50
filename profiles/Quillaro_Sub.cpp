#include "Quillaro_Sub.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMovie>
#include <QRadioButton>
#include <QSet>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include "Events.h"
#include "FileAttributes.h"
#include "FilterList.h"
#include "Globals.h"
#include "NumberText.h"
#include "Paths.h"
#include "ProfileFile.h"
#include "ProfileLoad.h"
#include "ProfileName.h"
#include "QEV_ErrorLog.h"
#include "QEV_File_Dir.h"
#include "QEV_Language.h"
#include "QEV_PlaySound.h"
#include "RunLock.h"
#include "RunState.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "Statistics.h"
#include "WorkingFiles.h"
#include "frmMain_BackUp.h"

namespace {

const char* const kModule = "Quillaro_Sub";
const QString kSettings = QStringLiteral("Settings");

struct LoadState
{
    bool active = false;
    bool pending = false;
    QString lastListed; // the file name last returned by a folder listing
};

LoadState& loadState()
{
    static LoadState state;
    return state;
}

QSet<QString>& failedProfileLoads()
{
    static QSet<QString> failed;
    return failed;
}

// The profile as the window last loaded or saved it.
ProfileState& storedState()
{
    static ProfileState stored;
    return stored;
}

frmMain_BackUp* window() { return g_frmMain; }

void loadProfile(const ProfileState& state);

QString currentProfile() { return window()->loadedProfile(); }

void reportSave(const QString& description)
{
    ErrorMsg(true, AppName, ModulLabel("Save_Settings", kModule), 0, ErrNo::InvalidCall,
             description);
}

// ---- controls by key ----------------------------------------------------------------------

template <typename T> T* control(const frmMain_BackUp& w, const SettingKey& key)
{
    return w.findChild<T*>(key.control);
}

template <typename T> T* control(const SettingKey& key) { return control<T>(*window(), key); }

QString readControl(const SettingKey& key)
{
    switch (key.kind) {
    case KeyKind::Check:
        return SettingsKeys::checkText(chkValue(control<QCheckBox>(key)));
    case KeyKind::Option:
        return SettingsKeys::optionText(control<QRadioButton>(key)->isChecked());
    case KeyKind::Text: {
        // A text its box refused leaves the last good value in the store.
        const QLineEdit* box = control<QLineEdit>(key);
        const QVariant good = box->property("lastGoodText");
        return good.isValid() ? good.toString() : box->text();
    }
    case KeyKind::Slider:
        return QString::number(control<QSlider>(key)->value());
    case KeyKind::Date:
        return SettingsKeys::dateText(control<QDateEdit>(key)->date());
    case KeyKind::ListPosition:
        return QString::number(control<QComboBox>(key)->currentIndex());
    }
    return {};
}

// Shows the state's value of the key in its control; a list position goes to the recorder's
// choice that CD mode takes up.
void showValue(const SettingKey& key, const ProfileState& state)
{
    switch (key.kind) {
    case KeyKind::Check:
        (void)setChkValue(control<QCheckBox>(key), state.*std::get<int ProfileState::*>(key.field));
        return;
    case KeyKind::Option:
        setOptValue(control<QRadioButton>(key), state.*std::get<bool ProfileState::*>(key.field));
        return;
    case KeyKind::Text:
        control<QLineEdit>(key)->setProperty("lastGoodText", QVariant());
        control<QLineEdit>(key)->setText(state.*std::get<QString ProfileState::*>(key.field));
        return;
    case KeyKind::Slider:
        control<QSlider>(key)->setValue(state.*std::get<int ProfileState::*>(key.field));
        return;
    case KeyKind::Date:
        control<QDateEdit>(key)->setDate(state.*std::get<QDate ProfileState::*>(key.field));
        return;
    case KeyKind::ListPosition:
        (key.key == QStringLiteral("cboDevices") ? g_iCdDevice : g_iCdSpeed)
            = state.*std::get<qint16 ProfileState::*>(key.field);
        return;
    }
}

// The control's value as it stands, typed or chosen, into the state.
void readValue(const frmMain_BackUp& w, const SettingKey& key, ProfileState& state)
{
    switch (key.kind) {
    case KeyKind::Check:
        state.*std::get<int ProfileState::*>(key.field) = chkValue(control<QCheckBox>(w, key));
        return;
    case KeyKind::Option:
        state.*std::get<bool ProfileState::*>(key.field)
            = control<QRadioButton>(w, key)->isChecked();
        return;
    case KeyKind::Text:
        state.*std::get<QString ProfileState::*>(key.field) = control<QLineEdit>(w, key)->text();
        return;
    case KeyKind::Slider:
        state.*std::get<int ProfileState::*>(key.field) = control<QSlider>(w, key)->value();
        return;
    case KeyKind::Date:
        state.*std::get<QDate ProfileState::*>(key.field) = control<QDateEdit>(w, key)->date();
        return;
    case KeyKind::ListPosition:
        state.*std::get<qint16 ProfileState::*>(key.field) = qint16(
            key.key == QStringLiteral("cboDevices") ? g_iCdDevice : g_iCdSpeed);
        return;
    }
}

void showKeys(const ProfileState& state, const QStringList& names)
{
    for (const QString& name : names)
        showValue(SettingsKeys::find(name), state);
}

void showKeys(const ProfileState& state, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        showValue(SettingsKeys::find(QString::fromLatin1(name)), state);
}

// ---- loading ------------------------------------------------------------------------------

// What the load's reports name: the file listed last and the profiles in the list so far.
ProfileStates::LoadReports listedSoFar()
{
    return {loadState().lastListed, int(window()->cmbProfiles->count())};
}

void lockWindow()
{
    frmMain_BackUp* w = window();
    w->rememberFocus();
    w->RtbNews1->setPlainText(LangText(2));
    w->TimerRT->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    w->Frame7->setVisible(false);
    const QString clip = Paths::commonFolder() + QStringLiteral("/avi/findcomp.gif");
    if (QFileInfo::exists(clip)) {
        auto* movie = new QMovie(clip, {}, w->Animation1);
        w->Animation1->setMovie(movie);
        movie->start();
    }
    w->Animation1->setVisible(true);
    w->SSTab1->setEnabled(false);
    w->tbTools->setEnabled(false);
    w->repaint();
}

void unlockWindow()
{
    frmMain_BackUp* w = window();
    QApplication::restoreOverrideCursor();
    if (QMovie* movie = w->Animation1->movie()) {
        movie->stop();
        w->Animation1->setMovie(nullptr);
        movie->deleteLater();
    }
    w->Animation1->setVisible(false);
    w->Frame7->setVisible(!w->optBuMode(2)->isChecked());
    w->SSTab1->setEnabled(true);
    w->tbTools->setEnabled(true);
    w->giveFocusBack();
    w->RtbNews1->setPlainText(LangText(3));
    // The load's own line gives way once it is done.
    w->txtNews->setText(LangText(420) + QStringLiteral(" \"") + currentProfile()
                        + QLatin1Char('"'));
}

void speakIfWanted(const QString& text)
{
    if (chkValue(window()->chkSound) == 1)
        (void)SpeakText(text);
}

// Without a sound device the box stays clear; the device is looked for only when sound is wanted.
void loadSound()
{
    ProfileState state;
    state.chkSound = chkValue(window()->chkSound);
    ProfileStates::loadUserKey(state, QStringLiteral("chkSound"), listedSoFar());
    showKeys(state, {"chkSound"});
    if (chkValue(window()->chkSound) == 1 && !SoundOn()) {
        (void)setChkValue(window()->chkSound, 0);
        return;
    }
    speakIfWanted(LangText(2));
}

void fillLanguageList()
{
    QComboBox* list = window()->cmbLanguage;
    list->clear();
    const QStringList names = ListMatches(Paths::commonFolder() + QStringLiteral("/language/*.lng"),
                                          ListFilter::Plain);
    int current = -1;
    for (const QString& name : names) {
        loadState().lastListed = name;
        list->addItem(name.chopped(4));
        if (name.chopped(4) == g_Language)
            current = list->count() - 1;
        DoEvents();
    }
    // The box would choose its first entry by itself; only the language in use is chosen.
    list->setCurrentIndex(current);
}

// Names the list cannot use (".pfl" alone, names that leave the folder) are passed over.
// "Standard" is always there, with or without a selection file, so that it can be chosen back.
void fillProfileList()
{
    add_profile(QStringLiteral("Standard"), window()->cmbProfiles->count());
    for (const QString& name : ProfileLoad::profileFiles()) {
        loadState().lastListed = name;
        const QString listed = ProfileLoad::listName(name);
        if (!listed.isEmpty())
            add_profile(listed, window()->cmbProfiles->count());
        DoEvents();
    }
}

void applyModeLayout()
{
    for (int index = 0; index <= 2; ++index) {
        if (window()->optBuMode(index)->isChecked())
            window()->optBuMode_Click(index);
    }
}

// The loaded options into the controls, in the order the load reads them: each control's
// handlers see the changes as the load's own, and the mode's layout is in place before the
// options that follow it.
void showProfileOptions(const ProfileState& state)
{
    showKeys(state, ProfileLoad::patternKeys());
    showKeys(state, {"chkRemeberPassword"});
    if (state.chkRemeberPassword == 1)
        showKeys(state, {"txtEncryptPassword"});
    showKeys(state, ProfileLoad::optionKeys());
    applyModeLayout();
    showKeys(state, ProfileLoad::laterKeys());
    showKeys(state, ProfileLoad::deviceKeys());
    showKeys(state, ProfileLoad::lastKeys());
}

// Finished archives never lie where the clean-up looks. Only the loaded profile's own working
// files go, and not while a run of it (in this window or a scheduled one) is using them.
void clearWorkingFiles()
{
    ClearWorkingFilesAtLoad(window()->txtPathTemp->text(), window()->txtPathBackUp->text(),
                            currentProfile());
}

void loadOnce()
{
    lockWindow();
    loadSound();
    fillLanguageList();
    fillProfileList();
    // Each step is shown before the next, which may ask the user something.
    ProfileState state = profileStateOf(*window(), false);
    ProfileStates::loadOptions(state, currentProfile(), listedSoFar());
    showProfileOptions(state);
    ProfileStates::loadSourceRows(state, [] { DoEvents(); });
    loadProfile(state);
    ProfileStates::loadUserKeys(state, listedSoFar());
    showKeys(state, ProfileLoad::userKeys());
    DoEvents();
    load_statistics();
    window()->chkUseCDRecorder_Click();
    clearWorkingFiles();
    unlockWindow();
    storedState() = profileStateOf(*window());
}

// ---- saving -------------------------------------------------------------------------------

void saveGeometry()
{
    frmMain_BackUp* w = window();
    if (w->WindowState() == 1)
        return;
    const QString scope = SettingsKeys::userScope();
    const QString data = QStringLiteral("Data");
    SettingsStore::saveValue(scope, data, QStringLiteral("MainLeft"),
                             QString::number(pixelsToTwips(w->x())));
    SettingsStore::saveValue(scope, data, QStringLiteral("MainTop"),
                             QString::number(pixelsToTwips(w->y())));
    SettingsStore::saveValue(scope, data, QStringLiteral("MainWidth"),
                             QString::number(pixelsToTwips(w->width())));
    SettingsStore::saveValue(scope, data, QStringLiteral("MainHeight"),
                             QString::number(pixelsToTwips(w->height())));
}

void saveIdentity()
{
    const QString common = SettingsKeys::commonScope();
    SettingsStore::saveValue(common, g_User, QStringLiteral("txtUserName"), QString());
    SettingsStore::saveValue(common, g_User, QStringLiteral("txtUserEmail"), QString());
    SettingsStore::saveValue(SettingsKeys::machineScope(), kSettings,
                             QStringLiteral("ProgramVersion"), g_ProgramVersion);
}

void saveUserKeys()
{
    for (const SettingKey& key : SettingsKeys::userKeys()) {
        const QString value
            = key.key == QStringLiteral("ProfileText") ? currentProfile() : readControl(key);
        SettingsStore::saveValue(SettingsKeys::userScope(), kSettings, key.key, value);
    }
}

void saveProfileKeys(const QString& profile)
{
    const QString scope = SettingsKeys::profileScope(profile);
    const bool remember = chkValue(window()->chkRemeberPassword) == 1;
    for (const SettingKey& key : SettingsKeys::profileKeys()) {
        QString value = readControl(key);
        if (key.key == QStringLiteral("txtEncryptPassword") && !remember)
            value.clear();
        SettingsStore::saveValue(scope, kSettings, key.key, value);
    }
}

// A profile that is there keeps the name it has; a new one takes a name the rule allows.
bool mayStoreProfile(const QString& profile, QString* why = nullptr)
{
    if (!SettingsKeys::validProfileName(profile, why))
        return false;
    if (window()->cmbProfiles->findText(profile, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0
        || QFileInfo::exists(ProfileFile::path(profile)))
        return true;
    return ProfileName::isAllowed(profile, why);
}

// What a save stored: the options shown, and the rows when their file was written.
void rememberStored(const QString& profile, bool rowsWritten)
{
    const QList<ProfileRow> rowsBefore = storedState().sources;
    const bool sameProfile = storedState().profile == profile;
    storedState() = profileStateOf(*window());
    if (!rowsWritten)
        storedState().sources = sameProfile ? rowsBefore : QList<ProfileRow>{};
}

// ---- statistics ---------------------------------------------------------------------------

const char* const kStatisticsKeys[] = {"lblTotalSizeOfArchives", "lblNumberOfBackups",
                                       "lblLastBackupDate", "lblAverageBuTime",
                                       "lblTotalNumOfFiles"};

QLabel* statisticsLabel(const char* key)
{
    return window()->findChild<QLabel*>(QString::fromLatin1(key));
}

void storeStatistic(const char* key, const QString& value)
{
    const QString profile = currentProfile();
    if (SettingsKeys::validProfileName(profile))
        SettingsStore::saveValue(SettingsKeys::profileScope(profile), kSettings,
                                 QString::fromLatin1(key), value);
}

bool foldStatistics(QString* error)
{
    frmMain_BackUp* w = window();
    QString value;
    if (!Statistics::addSize(w->lblTotalSizeOfArchives->text(), w->txtTotalSize->text(), &value,
                             error))
        return false;
    w->lblTotalSizeOfArchives->setText(value);
    storeStatistic("lblTotalSizeOfArchives", value);
    if (!Statistics::nextCount(w->lblNumberOfBackups->text(), &value, error))
        return false;
    storeStatistic("lblNumberOfBackups", value);
    storeStatistic("lblLastBackupDate", w->lblLastBackupDate->text());
    if (!Statistics::newAverage(w->lblNumberOfBackups->text(), w->lblAverageBuTime->text(),
                                w->txtBackUpTime->text(), &value, error))
        return false;
    w->lblAverageBuTime->setText(value);
    storeStatistic("lblAverageBuTime", value);
    if (!Statistics::addFiles(w->lblTotalNumOfFiles->text(), w->txtTotalFiles->text(), &value,
                              error))
        return false;
    w->lblTotalNumOfFiles->setText(value);
    storeStatistic("lblTotalNumOfFiles", value);
    return true;
}

bool flushStore(const char* procedure, QString* failure = nullptr)
{
    QString error;
    if (SettingsStore::flush(&error))
        return true;
    ErrorMsg(true, AppName, ModulLabel(procedure, kModule), 0, ErrNo::PathFileAccess, error);
    if (failure)
        *failure = error;
    return false;
}

// ---- source list --------------------------------------------------------------------------

void announceAutoAdd()
{
    frmMain_BackUp* w = window();
    w->txtNews->setText(LangText(204));
    w->RtbNews1->setPlainText(LangText(204) + QLatin1Char('\n') + w->RtbNews1->toPlainText());
    speakIfWanted(LangText(204));
    w->repaint();
}

// The source list's rows as the profile's file holds them.
QList<ProfileRow> sourceRows(const QListWidget* list)
{
    QList<ProfileRow> rows;
    for (int i = 0; i < list->count(); ++i)
        rows.append({list->item(i)->text(), listSelected(list, i)});
    return rows;
}

// The loaded source rows into the list; a file that could not be read whole keeps the window
// from saving over it until the list is changed.
void loadProfile(const ProfileState& state)
{
    QListWidget* list = window()->List1;
    list->clear();
    for (const ProfileRow& row : state.sources)
        setListSelected(list, listAddItem(list, row.text), row.selected);
    for (int i = 0; i < state.autoAddRows; ++i)
        announceAutoAdd();
    if (state.sourcesCutShort)
        failedProfileLoads().insert(state.profile);
    else
        failedProfileLoads().remove(state.profile);
}

// A name typed into the box is trimmed where it becomes a profile, as Save as trims it: blanks
// around it would make a profile no scheduled run can name. A listed profile keeps its name.
QString boxProfileName()
{
    QComboBox* box = window()->cmbProfiles;
    const QString text = box->currentText();
    const QString trimmed = text.trimmed();
    if (trimmed == text || box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return text;
    setComboText(box, trimmed);
    return trimmed;
}

} // namespace

// ---- public procedures --------------------------------------------------------------------

ProfileState profileStateOf(const frmMain_BackUp& w, bool withSources)
{
    ProfileState state;
    state.profile = w.loadedProfile();
    for (const QList<SettingKey>& table : {SettingsKeys::userKeys(), SettingsKeys::profileKeys()})
        for (const SettingKey& key : table)
            if (key.key != QStringLiteral("ProfileText"))
                readValue(w, key, state);
    if (withSources) {
        state.sources = sourceRows(w.List1);
        // What the load found and no control shows: the list is still the part of its file that
        // could be read.
        state.sourcesCutShort = profileLoadFailed(state.profile);
    }
    return state;
}

bool isLoadingSettings() { return loadState().active; }

bool profileShownIsStored(const frmMain_BackUp& window)
{
    return !isLoadingSettings() && profileStateOf(window) == storedState();
}

void Load_Settings()
{
    if (!window())
        return;
    LoadState& state = loadState();
    if (state.active) {
        state.pending = true;
        return;
    }
    state.active = true;
    do {
        state.pending = false;
        window()->setLoadedProfile(boxProfileName());
        loadOnce();
    } while (state.pending && window());
    state.active = false;
    if (window())
        window()->loadFinished();
}

bool Save_Settings(QString* failure)
{
    return window() && saveSettingsAs(currentProfile(), failure);
}

bool saveSettingsAs(const QString& profile, QString* failure)
{
    if (!window() || isLoadingSettings())
        return false;
    QString why;
    const bool validProfile = mayStoreProfile(profile);
    if (validProfile)
        window()->setLoadedProfile(profile);
    saveGeometry();
    // A list whose file could not be read whole leaves the file as it was.
    const bool rowsWritten = validProfile && !profileLoadFailed(profile)
                             && saveProfile(profile, &why);
    saveIdentity();
    saveUserKeys();
    if (validProfile) {
        saveProfileKeys(profile);
    } else if (!profile.trimmed().isEmpty()) { // a cleared box names no profile yet
        why = QStringLiteral("the profile name is refused, its options were not saved: \"")
              + profile + QLatin1Char('"');
        reportSave(why);
    }
    QString unflushed;
    const bool flushed = flushStore("Save_Settings", &unflushed);
    // Only what reached the disk counts as stored: a later save the user does not ask for
    // must still see the edits as not saved.
    if (validProfile && flushed)
        rememberStored(profile, rowsWritten);
    if (why.isEmpty())
        why = unflushed;
    if (failure)
        *failure = why;
    return flushed && validProfile && (rowsWritten || profileLoadFailed(profile));
}

bool profileLoadFailed(const QString& ProfileName)
{
    return failedProfileLoads().contains(ProfileName);
}

void sourceListEdited()
{
    if (window() && !isLoadingSettings())
        failedProfileLoads().remove(currentProfile());
}

bool saveProfile(const QString& ProfileName, QString* failure)
{
    if (!window() || ProfileName.trimmed().isEmpty())
        return false;
    const QString label = ModulLabel("saveProfile", kModule);
    QString error;
    if (!mayStoreProfile(ProfileName, &error)) {
        ErrorMsg(true, AppName, label, 0, ErrNo::BadFileName,
                 error + QStringLiteral(": ") + ProfileName);
        return false;
    }
    const QString file = ProfileFile::path(ProfileName);
    if (!ProfileFile::write(file, sourceRows(window()->List1), &error)) {
        error = QStringLiteral("cannot write ") + file + QStringLiteral(": ") + error;
        if (failure)
            *failure = error;
        ErrorMsg(true, AppName, label, 0, ErrNo::PathFileAccess, error);
        WriteErrorLog(ProfileName, window()->List1->count(), QString(), QString(), QString(),
                      QString(), QString(), QString(), QString(), QString());
        return false;
    }
    failedProfileLoads().remove(ProfileName);
    return true;
}

// Adding to the box must not change its text, which names the current profile.
void add_profile(const QString& ProfileName, int Count)
{
    if (!window() || ProfileName.trimmed().isEmpty())
        return;
    QComboBox* box = window()->cmbProfiles;
    for (int i = 0; i < Count && i < box->count(); ++i) {
        if (box->itemText(i) == ProfileName)
            return;
    }
    const QString current = box->currentText();
    {
        const QSignalBlocker blocker(box);
        box->addItem(ProfileName);
    }
    setComboText(box, current);
}

void cmdClearProfile_Click()
{
    if (!window())
        return;
    window()->List1->clear();
    setComboText(window()->cmbProfiles, QString());
}

void load_statistics()
{
    if (!window())
        return;
    const QString folder = window()->txtPathBackUp->text();
    int archives = 0;
    if (!folder.trimmed().isEmpty())
        archives = GetFileCount(sFixDirString(folder) + QStringLiteral("*.zip"))
                   + GetFileCount(sFixDirString(folder) + QStringLiteral("*.cry"));
    window()->lblAnzOfArchives->setText(QString::number(archives));
    const QString profile = currentProfile();
    for (const char* key : kStatisticsKeys) {
        const QString value = SettingsKeys::validProfileName(profile)
                                  ? SettingsStore::getValue(SettingsKeys::profileScope(profile),
                                                            kSettings, QString::fromLatin1(key),
                                                            QStringLiteral("0"))
                                  : QStringLiteral("0");
        statisticsLabel(key)->setText(value);
    }
}

void save_statistics()
{
    if (!window())
        return;
    QString error;
    if (!foldStatistics(&error))
        ErrorMsg(true, AppName, ModulLabel("save_statistics", kModule), 0, ErrNo::Overflow, error);
    flushStore("save_statistics");
}

void store_statistics()
{
    if (!window())
        return;
    for (const char* key : kStatisticsKeys)
        storeStatistic(key, statisticsLabel(key)->text());
    flushStore("store_statistics");
}

void load_backup_exclusions()
{
    if (window())
        ExclusionList = CutPatternList(window()->txtExclusions->text(), true);
}

void load_backup_DirExclusions()
{
    if (window())
        DirExclusionList = CutPatternList(window()->txtDirExclusions->text(), false);
}

void load_backup_inclusions()
{
    if (window())
        InclusionList = CutPatternList(window()->txtInclusions->text(), true);
}
