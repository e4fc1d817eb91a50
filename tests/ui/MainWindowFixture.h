#pragma once

#include <QString>

#include "FormControls.h"
#include "Globals.h"
#include "Paths.h"
#include "QEV_Language.h"
#include "TestSupport.h"
#include "frmMain_BackUp.h"

// What start-up gives the main window before it is made: folders, language texts, names.
[[nodiscard]] inline bool prepareMainWindowTest(const QString& user)
{
    AppName = QStringLiteral("Quillaro");
    g_User = user;
    return Paths::prepareFolders()
           && LoadLanguageFile(TestSupport::sourceCommonFolder() + QStringLiteral("/language/english.lng"));
}

// The window shows the profile as a load of it leaves it, without reading the stores: the box
// names it and every save goes to it.
inline void showProfile(frmMain_BackUp& window, const QString& name)
{
    setComboText(window.cmbProfiles, name);
    window.setLoadedProfile(name);
}
