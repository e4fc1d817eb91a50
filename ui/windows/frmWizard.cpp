/*
 * Walks the user through making a new backup profile on three pages: an intro with an animated
 * picture, a page for the name and a page to confirm it. Step numbers the pages from FirstStep to
 * LastStep; Next and Back move it, show its page through ShowStep and keep the Back, Next and
 * Finish buttons and the Return key in step. Finish checks the name, then has the main window
 * store its current edits, take the new name and save the profile. Timer1 turns the intro's
 * picture frames until Next is first pressed, and a hidden e-mail panel writes the mail settings.
 */
#include "frmWizard.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "Globals.h"
#include "InPlaceWindow.h"
#include "MessageBox.h"
#include "Paths.h"
#include "ProfileName.h"
#include "QEV_ErrorLog.h"
#include "QEV_Language.h"
#include "Quillaro_Sub.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "frmMain_BackUp.h"

namespace {

// Timer1's interval between picture frames, in milliseconds: 190 ms gives about five frames a
// second.
constexpr int kTickMs = 190;

QLabel* wrapped(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setWordWrap(true);
    return label;
}

// The settings section the mail values are written under.
QString settings() { return QStringLiteral("Settings"); }

} // namespace

frmWizard::frmWizard(frmMain_BackUp& main, QWidget* parent)
    : QDialog(parent)
    , m_main(main)
{
    setObjectName(QStringLiteral("frmWizard"));
    setWindowTitle(QStringLiteral("Create a Profile Wizard"));
    // The controls come first: connectEvents wires them, and Form_Load shows the first page and
    // starts Timer1.
    createControls();
    connectEvents();
    Form_Load();
}

void frmWizard::createControls()
{
    auto* layout = new QVBoxLayout(this);
    // The pages share one place; the one shown fills it.
    auto* pageArea = new QGridLayout;
    const QList<QGroupBox*> pages = {createIntroPage(), createNamePage(), createConfirmPage()};
    for (int i = 0; i < pages.size(); ++i) {
        pages[i]->setObjectName(elementName(QStringLiteral("Frame1"), i));
        pages[i]->setMinimumSize(460, 260);
        // Frame1(i) then gives the page of step i: 0 the intro, 1 the name, 2 the confirmation.
        Frame1.add(i, pages[i]);
        pageArea->addWidget(pages[i], 0, 0);
    }
    layout->addLayout(pageArea, 1);
    auto* buttons = new QHBoxLayout;
    cmdBack = named(new QPushButton(QStringLiteral("<< Back"), this), "cmdBack");
    cmdNext = named(new QPushButton(QStringLiteral("Next >>"), this), "cmdNext");
    cmdFinish = named(new QPushButton(QStringLiteral("Finish"), this), "cmdFinish");
    cmdCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    buttons->addStretch();
    for (QPushButton* button : {cmdBack, cmdNext, cmdFinish, cmdCancel}) {
        // Without autoDefault a button does not become the default when it takes focus, so Return
        // follows only what followWithReturn and the setDefault below set.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    cmdNext->setDefault(true);
    createEmailPanel();
    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(kTickMs);
}

QGroupBox* frmWizard::createIntroPage()
{
    auto* page = new QGroupBox(this);
    auto* layout = new QHBoxLayout(page);
    GifView = named(new QLabel(page), "GifView");
    GifView->setFixedSize(96, 96);
    layout->addWidget(GifView, 0, Qt::AlignTop);
    QLabel* intro = wrapped("This Wizard will help you to create a new backup PROFILE ", page);
    QFont big = intro->font();
    // Half as large again in whole points: 8 becomes 12, 9 becomes 13.
    big.setPointSize(big.pointSize() * 3 / 2);
    big.setBold(true);
    intro->setFont(big);
    layout->addWidget(intro, 1, Qt::AlignTop);
    // A hidden label at index 1 of GifSrc, parented to the window rather than the page;
    // Timer1_Timer shows the pixmap of the GifSrc label whose index is the current frame.
    GifSrc[1] = named(new QLabel(this), "GifSrc");
    GifSrc[1]->setProperty("Index", 1);
    GifSrc[1]->hide();
    return page;
}

QGroupBox* frmWizard::createNamePage()
{
    auto* page = new QGroupBox(QStringLiteral("Step 1 of 2"), this);
    auto* layout = new QVBoxLayout(page);
    QLabel* prompt = wrapped("Type into the combo box a new backup profile name ...", page);
    layout->addWidget(prompt);
    txtProfile = named(new QLineEdit(page), "txtProfile");
    prompt->setBuddy(txtProfile); // a reader names the box by its prompt, not by the step
    layout->addWidget(txtProfile);
    layout->addWidget(wrapped("You should choose a profile name which has some releation to the "
                              "data you are going to backup with this profile.",
                              page));
    for (const char* example : {"Financial data", "MyPhotos", "e.g.  Office dailybackup"})
        layout->addWidget(new QLabel(QString::fromLatin1(example), page));
    layout->addStretch();
    return page;
}

QGroupBox* frmWizard::createConfirmPage()
{
    auto* page = new QGroupBox(QStringLiteral("Step 2 of 2"), this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(wrapped("Click on Finish to create the new profile :", page));
    // Filled by cmdNext_Click with the typed name each time Next is pressed.
    lblProfileName = named(new QLabel(page), "lblProfileName");
    QFont bold = lblProfileName->font();
    bold.setBold(true);
    lblProfileName->setFont(bold);
    layout->addWidget(lblProfileName);
    layout->addWidget(wrapped("The new profile will be generated using standard options. Before "
                              "you use the profile the first time, you should click on the "
                              "option menu to configure the profile in accordance to your needs.",
                              page));
    layout->addWidget(wrapped("or click on Cancle to abbort ...", page));
    layout->addStretch();
    return page;
}

// No page shows this panel; it is kept for the mail settings it writes.
void frmWizard::createEmailPanel()
{
    fraEmail = named(new QGroupBox(QStringLiteral("E-mail"), this), "fraEmail");
    auto* form = new QFormLayout(fraEmail);
    txtSMTPserver = named(new QLineEdit(fraEmail), "txtSMTPserver");
    txtSMTPport = named(new QLineEdit(fraEmail), "txtSMTPport");
    txtSMTPeMail = named(new QLineEdit(fraEmail), "txtSMTPeMail");
    cmdSaveEmailSetup
        = named(new QPushButton(QStringLiteral("Save"), fraEmail), "cmdSaveEmailSetup");
    form->addRow(QStringLiteral("SMTP server"), txtSMTPserver);
    form->addRow(QStringLiteral("SMTP port"), txtSMTPport);
    form->addRow(QStringLiteral("E-mail address"), txtSMTPeMail);
    form->addRow(cmdSaveEmailSetup);
    fraEmail->hide();
}

void frmWizard::connectEvents()
{
    connect(cmdBack, &QPushButton::clicked, this, &frmWizard::cmdBack_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmWizard::cmdNext_Click);
    connect(cmdFinish, &QPushButton::clicked, this, &frmWizard::cmdFinish_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmWizard::cmdCancel_Click);
    connect(cmdSaveEmailSetup, &QPushButton::clicked, this, &frmWizard::cmdSaveEmailSetup_Click);
    connect(Timer1, &QTimer::timeout, this, &frmWizard::Timer1_Timer);
}

void frmWizard::Form_Load()
{
    // Steps run from 0 to 2 and the wizard starts on the intro.
    FirstStep = 0;
    LastStep = 2;
    Step = 0;
    ShowStep(QString::number(Step));
    // Sized before it is centred, so width() and height() are the laid-out size: a window 500 wide
    // in an area 1920 wide at x 0 goes to x 710.
    adjustSize();
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    cmdBack->setEnabled(false);
    cmdFinish->setEnabled(false);
    // m_frames is read from iGifFrames after LoadGif has run; with no frames Timer1_Timer does
    // nothing.
    LoadGif(Paths::commonFolder() + QStringLiteral("/bitmap/q.e.v2.gif"), this, GifSrc);
    m_frames = iGifFrames;
    Timer1->start();
}

void frmWizard::ShowStep(const QString& page)
{
    // Every page in the range is hidden first, so only the asked-for one shows; the text goes
    // through toInt, so text that is no number gives 0, the intro, and a step without a page shows
    // none.
    for (int i = FirstStep; i <= LastStep; ++i)
        Frame1(i)->setVisible(false);
    if (QGroupBox* shown = Frame1(page.toInt()))
        shown->setVisible(true);
}

void frmWizard::cmdNext_Click()
{
    // Step is held at LastStep, where Next turns off and Finish on: from 1, Step becomes 2, which
    // is LastStep.
    ++Step;
    if (Step < LastStep) {
        cmdNext->setEnabled(true);
    } else {
        Step = LastStep;
        cmdNext->setEnabled(false);
        cmdFinish->setEnabled(true);
    }
    ShowStep(QString::number(Step));
    cmdBack->setEnabled(true);
    followWithReturn();
    // The intro is left for good here, so its animation stops.
    Timer1->stop();
    // Copied on every Next so the confirmation shows the name as it is typed now.
    lblProfileName->setText(txtProfile->text());
    if (Step == 1)
        txtProfile->setFocus();
}

// The intro page is not shown again.
void frmWizard::cmdBack_Click()
{
    --Step;
    // The lower bound is FirstStep + 1, so Back stops at the name page: from 2, Step becomes 1,
    // which is not above 1, and Back turns off.
    if (Step > FirstStep + 1) {
        cmdBack->setEnabled(true);
    } else {
        Step = static_cast<qint16>(FirstStep + 1);
        cmdBack->setEnabled(false);
    }
    ShowStep(QString::number(Step));
    cmdNext->setEnabled(true);
    // Finish belongs to the last page, which Back has just left.
    cmdFinish->setEnabled(false);
    followWithReturn();
}

// Return takes a keyboard user on: Next while there is a next page, then Finish.
void frmWizard::followWithReturn()
{
    (cmdFinish->isEnabled() ? cmdFinish : cmdNext)->setDefault(true);
}

void frmWizard::cmdFinish_Click()
{
    // The trimmed name is written back so the box shows what is checked and saved: " MyPhotos "
    // becomes "MyPhotos".
    const QString name = txtProfile->text().trimmed();
    txtProfile->setText(name);
    QString why;
    if (!ProfileName::isAllowed(name, &why)) {
        askForAnotherName(LangText(273) + QLatin1Char('\n') + LangText(274) + QLatin1Char('\n')
                          + LangText(277) + QStringLiteral("\n\n\"") + name + QStringLiteral("\": ")
                          + why);
        return;
    }
    // Nothing is saved under a name that is taken: that profile would open in place of a new one.
    if (m_main.isStoredProfile(name)) {
        askForAnotherName(LangText(456) + QStringLiteral(" \"") + name + QStringLiteral("\"\n\n")
                          + LangText(274));
        return;
    }
    // When createProfile returns false the wizard closes with reject and the main window keeps its
    // current profile.
    if (createProfile(name))
        accept();
    else
        reject();
}

// The name page again, its name ready to be typed over.
void frmWizard::askForAnotherName(const QString& why)
{
    MsgBox(why, MsgButtons::Ok, MsgIcon::Exclamation, LangText(23));
    // Finish is enabled only on the last page, so this goes back to the name page.
    cmdBack_Click();
    txtProfile->setFocus();
    txtProfile->selectAll();
}

// The current profile's edits are stored first, as choosing another profile in the box
// stores them; the new profile must not take them away unasked. False: the user stays with them.
bool frmWizard::createProfile(const QString& name)
{
    // When saveBeforeLeaving returns false nothing below runs, and the main window's profile stays
    // as it was.
    if (!m_main.saveBeforeLeaving())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The main window's name box and profile list take the new name before Load_Settings and
    // cmdSaveProfile run.
    cmdClearProfile_Click();
    m_main.txtProfile->setText(name);
    setComboText(m_main.cmbProfiles, name);
    Load_Settings();
    m_main.cmdSaveProfile();
    QApplication::restoreOverrideCursor();
    return true;
}

void frmWizard::cmdCancel_Click() { reject(); }

void frmWizard::Timer1_Timer()
{
    // With no frames loaded the picture is left as it is.
    if (m_frames < 1)
        return;
    ++m_frame;
    // Frames count from 1 and wrap: with 3 frames, frame 3 is followed by frame 1.
    if (m_frame > m_frames)
        m_frame = 1;
    // An index with no label in GifSrc leaves the current picture shown.
    if (const QLabel* frame = GifSrc.value(m_frame))
        GifView->setPixmap(frame->pixmap());
}

void frmWizard::cmdSaveEmailSetup_Click()
{
    const QString label = FormularLabel("cmdSaveEmailSetup_Click", "frmWizard");
    // Server and port go to the user's scope, the address to the loaded profile's scope, and only
    // under a name ProfileName allows; a refused name is logged and the address is not written.
    SettingsStore::saveValue(SettingsKeys::userScope(), settings(), QStringLiteral("txtSMTPserver"),
                             txtSMTPserver->text());
    SettingsStore::saveValue(SettingsKeys::userScope(), settings(), QStringLiteral("txtSMTPport"),
                             txtSMTPport->text());
    const QString profile = m_main.loadedProfile();
    QString why;
    if (ProfileName::isAllowed(profile, &why))
        SettingsStore::saveValue(SettingsKeys::profileScope(profile), settings(),
                                 QStringLiteral("txtSMTPeMail"), txtSMTPeMail->text());
    else
        ReportError(label, ErrNo::BadFileName, why + QStringLiteral(": ") + profile);
    QString error;
    // A failed flush is logged only; no box is shown.
    if (!SettingsStore::flush(&error))
        ReportError(label, ErrNo::PathFileAccess, error);
}

void ShowWizard(frmMain_BackUp& main)
{
    // Nothing opens while a run is active.
    if (main.isRunActive())
        return;
    frmWizard wizard(main, &main);
    ExecInPlaceOf(main, wizard);
}
