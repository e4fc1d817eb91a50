// The profile commands and the handlers of the main window that save or load settings.
#include "frmMain_BackUp.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include "Globals.h"
#include "MessageBox.h"
#include "ProfileFile.h"
#include "ProfileName.h"
#include "QEV_File_Dir.h"
#include "QEV_Language.h"
#include "Quillaro_Sub.h"
#include "SettingsKeys.h"

namespace {

// A click, Tab or the box's Alt key: the user goes to the box, maybe to choose another profile.
// A tab change, a load giving the focus back or the window coming to the front is not that.
bool userWentTo(Qt::FocusReason reason)
{
    return reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason
           || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

} // namespace

void frmMain_BackUp::cmdSaveProfile()
{
    // Trimmed as every new name is.
    const QString name = txtProfile->text().trimmed();
    txtProfile->setText(name);
    if (name.trimmed().isEmpty()) {
        MsgBox(LangText(171) + QStringLiteral("\n") + LangText(172), MsgButtons::Ok,
               MsgIcon::Exclamation, LangText(16));
        txtProfile->setText(QStringLiteral("Standard"));
        return;
    }
    if (profileNameRefused(name))
        return;
    if (!mayReplaceProfile(name)) {
        txtNews->setText(LangText(212));
        return;
    }
    const bool listSaved = saveProfile(name);
    add_profile(name, cmbProfiles->count());
    setComboText(cmbProfiles, name);
    const bool optionsSaved = saveSettingsAs(name);
    txtNews->setText(LangText(listSaved && optionsSaved ? 441 : 442) + QStringLiteral(" \"") + name
                     + QLatin1Char('"'));
}

bool frmMain_BackUp::isStoredProfile(const QString& name) const
{
    return cmbProfiles->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0
           || QFileInfo(ProfileFile::path(name)).isFile();
}

// Saving under the name of another stored profile puts the set-up on screen in its place: only
// when the user says so.
bool frmMain_BackUp::mayReplaceProfile(const QString& name)
{
    if (name == loadedProfile() || !isStoredProfile(name))
        return true;
    return MsgBox(LangText(456) + QStringLiteral(" \"") + name + QStringLiteral("\"\n\n")
                      + LangText(457),
                  MsgButtons::YesNo, MsgIcon::Exclamation, LangText(211))
           == MsgResult::Yes;
}

bool frmMain_BackUp::saveBeforeLeaving(bool* saved)
{
    // The box open already decides: what its showing set off (the box losing the focus, a
    // close) stays.
    if (m_askingToLeave)
        return false;
    QString why;
    const bool written = Save_Settings(&why);
    if (saved)
        *saved = written;
    if (written || why.isEmpty())
        return true;
    // No, the default and the safe side, stays.
    const QScopedValueRollback asking(m_askingToLeave, true);
    return MsgBox(LangText(534) + QStringLiteral(" \"") + loadedProfile() + QStringLiteral("\"\n\n")
                      + why + QStringLiteral("\n\n") + LangText(535),
                  MsgButtons::YesNo, MsgIcon::Exclamation, LangText(16),
                  {LangText(536), LangText(537)})
           == MsgResult::Yes;
}

void frmMain_BackUp::selectProfile(int index)
{
    {
        const QSignalBlocker blocker(cmbProfiles);
        cmbProfiles->setCurrentIndex(index);
        cmbProfiles->setEditText(cmbProfiles->itemText(index));
    }
    cmbProfiles_Click();
}

// The profile being left is stored before another can be chosen.
void frmMain_BackUp::cmbProfiles_GotFocus(Qt::FocusReason reason)
{
    if (userWentTo(reason))
        Save_Settings();
}

// A listed name typed into the box is that profile chosen. Any other name is no profile: the
// box names the loaded one again, so that it never shows one profile's options under another
// name (Save makes a new profile, under the name its prompt asks for).
void frmMain_BackUp::cmbProfiles_NameTyped()
{
    if (m_askingToLeave)
        return;
    const QString typed = cmbProfiles->currentText();
    if (typed == loadedProfile())
        return;
    const int index = cmbProfiles->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        selectProfile(index);
    else
        setComboText(cmbProfiles, loadedProfile());
}

// Whichever way another profile is chosen, the one being left keeps the edits on screen. While
// a run is active nothing is chosen: the box names the profile that runs.
void frmMain_BackUp::cmbProfiles_Click()
{
    if (m_askingToLeave)
        return;
    if (m_runActive) {
        setComboText(cmbProfiles, loadedProfile());
        return;
    }
    if (!profileShownIsStored(*this) && !saveBeforeLeaving()) {
        setComboText(cmbProfiles, loadedProfile());
        txtNews->setText(LangText(212));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Load_Settings();
    txtProfile->setText(loadedProfile());
    QApplication::restoreOverrideCursor();
}

void frmMain_BackUp::txtExclusions_LostFocus()
{
    Save_Settings();
    load_backup_exclusions();
}

void frmMain_BackUp::txtDirExclusions_LostFocus()
{
    Save_Settings();
    load_backup_DirExclusions();
}

void frmMain_BackUp::txtInclusions_LostFocus()
{
    Save_Settings();
    load_backup_inclusions();
}

// The reset stores the figures it shows, so that the next load shows them again.
void frmMain_BackUp::frmZipStatistc_DblClick()
{
    for (QLineEdit* box : {txtTotalFiles, txtTotalSize, txtCompSize})
        box->setText(QStringLiteral("0"));
    lblTotalSizeOfArchives->setText(QStringLiteral("0"));
    lblNumberOfBackups->setText(QStringLiteral("0"));
    lblLastBackupDate->setText(QStringLiteral("N/A"));
    lblTotalNumOfFiles->setText(QStringLiteral("0"));
    lblAverageBuTime->setText(QStringLiteral("0"));
    store_statistics();
}
