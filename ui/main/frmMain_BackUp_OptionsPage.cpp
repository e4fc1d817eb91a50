// The controls of the " Options" tab.
#include "frmMain_BackUp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "FormLayout.h"

void frmMain_BackUp::createOptionsTab(QWidget* page)
{
    QGridLayout* grid = gridOf(page);
    auto* left = new QVBoxLayout;
    // This call assigns Frame2, so it has to run before the next line adds Frame2 to the left
    // column.
    createModeFrame(page);
    left->addWidget(Frame2);
    createPatternFrames(page, left);
    left->addStretch(1);
    grid->addLayout(left, 0, 0);
    auto* right = new QVBoxLayout;
    createProgramRows(page, right);
    createTempRow(page, right);
    right->addStretch(1);
    grid->addLayout(right, 0, 1);
    grid->addWidget(createUserOptions(page), 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Row 2 holds no widget. Its stretch takes the spare height, so the two filled rows keep their
    // natural height.
    grid->setRowStretch(2, 1);
}

void frmMain_BackUp::createModeFrame(QWidget* page)
{
    Frame2 = frame("Frame2", "Backup mode (current profile)", page);
    QVBoxLayout* column = columnOf(Frame2);
    const char* modes[] = {"&ZIP archive", "File cop&y", "File s&ync"};
    auto* modeRow = new QHBoxLayout;
    // The three mode buttons go to optBuMode with the indexes 0 to 2, in the order of modes, so
    // index 1 is the copy mode.
    for (int i = 0; i < 3; ++i)
        modeRow->addWidget(
            element(optBuMode, "optBuMode", i, new QRadioButton(caption(modes[i]), Frame2)));
    modeRow->addStretch(1);
    column->addLayout(modeRow);
    // The period row sits in its own widget, pctArchive, so the whole row goes into the column as
    // one widget. Its zero margins keep it in line with the mode row above.
    pctArchive = named(new QWidget(Frame2), "pctArchive");
    auto* periodRow = new QHBoxLayout(pctArchive);
    periodRow->setContentsMargins(0, 0, 0, 0);
    periodRow->addWidget(named(plainLabel("Archive:", pctArchive), "lblArchivePeriod"));
    const char* periods[] = {"Daily", "Weekly", "Monthly"};
    for (int i = 0; i < 3; ++i)
        periodRow->addWidget(element(optArchive, "optArchive", i,
                                     new QRadioButton(caption(periods[i]), pctArchive)));
    periodRow->addStretch(1);
    column->addWidget(pctArchive);
    // This call assigns m_modeFrameLower, which the next line adds to the column.
    createModeFrameLower();
    column->addWidget(m_modeFrameLower);
}

// The lower part of the mode frame: the copy options, or the sync panel over them. A short
// frame cuts it off.
void frmMain_BackUp::createModeFrameLower()
{
    // The stack's pages are the copy part (index 0) and the sync part (index 1), in the order they
    // are added. A stacked widget shows one page at a time, and the first page added becomes the
    // current one.
    m_modeFrameLower = new QStackedWidget(Frame2);
    auto* copyPart = new QWidget(m_modeFrameLower);
    QVBoxLayout* copyColumn = columnOf(copyPart);
    copyColumn->setContentsMargins(0, 0, 0, 0);
    chkInclSubDirStruct = checkBox(
        "chkInclSubDirStruct", "Copy backup subdirectory structure to destiny directory", copyPart);
    Label3 = named(plainLabel("Please note: older files will be overwritten", copyPart), "Label3");
    Label3->setWordWrap(true);
    copyColumn->addWidget(chkInclSubDirStruct);
    copyColumn->addWidget(Label3);
    m_modeFrameLower->addWidget(copyPart);
    auto* syncPart = new QWidget(m_modeFrameLower);
    QVBoxLayout* syncColumn = columnOf(syncPart);
    syncColumn->setContentsMargins(0, 0, 0, 0);
    picSync = named(plainLabel("Synchronisation copies newer and missing files between the two "
                               "folders of the Sources tab.",
                               syncPart),
                    "picSync");
    picSync->setWordWrap(true);
    syncColumn->addWidget(picSync);
    m_modeFrameLower->addWidget(syncPart);
}

void frmMain_BackUp::createPatternFrames(QWidget* page, QVBoxLayout* column)
{
    // Each entry names a frame and its text box and points to the members that receive them. The
    // loop fills Frame5, Frame12 and Frame4 in this order, top to bottom in the column.
    const struct {
        const char* frameName;
        const char* caption;
        const char* boxName;
        QGroupBox** frameTarget;
        QLineEdit** boxTarget;
    } frames[] = {
        {"Frame5", "File filter (current profile)", "txtExclusions", &Frame5, &txtExclusions},
        {"Frame12", "Dir filter (current profile)", "txtDirExclusions", &Frame12,
         &txtDirExclusions},
        {"Frame4", "Forced files (current prof)", "txtInclusions", &Frame4, &txtInclusions},
    };
    for (const auto& f : frames) {
        *f.frameTarget = frame(f.frameName, f.caption, page);
        *f.boxTarget = textBox(f.boxName, *f.frameTarget);
        // The filter box has no label of its own, so readers get the frame's caption as its name.
        nameForReaders(*f.boxTarget, caption(f.caption));
        columnOf(*f.frameTarget)->addWidget(*f.boxTarget);
        column->addWidget(*f.frameTarget);
        // The tooltip follows only later text changes. A text set before this connection would not
        // reach it, and here the box is still new.
        showWholeList(*f.boxTarget);
    }
}

// A list longer than its box is read whole in the box's tooltip.
void frmMain_BackUp::showWholeList(QLineEdit* box)
{
    // The connection's receiver is the box itself, so it ends with the box. A text of only spaces
    // clears the tooltip; any other text is shown untrimmed.
    connect(box, &QLineEdit::textChanged, box, [box](const QString& text) {
        box->setToolTip(text.trimmed().isEmpty() ? QString() : text);
    });
}

void frmMain_BackUp::createTempRow(QWidget* page, QVBoxLayout* column)
{
    txtPathTemp = textBox("txtPathTemp", page);
    cmdSelectPathTemp
        = browseButton("cmdSelectPathTemp", caption("Choose the temp directory"), page);
    // The row lays out the caption, then the box, then its browse button.
    column->addLayout(rowOf({captionFor(caption("&Temp directory:"), txtPathTemp, page),
                             txtPathTemp, cmdSelectPathTemp}));
}

void frmMain_BackUp::createProgramRows(QWidget* page, QVBoxLayout* column)
{
    // The two rows list the same wait captions in reverse order.
    const char* before[] = {"Do not wait", "Wait for exit", "Wait"};
    const char* after[] = {"Wait", "Wait for exit", "Do not wait"};
    // Each entry is positional: the widget names, then the members to fill, the first wait index,
    // the wait captions and the word for the row. With a first index of 0 and 3, the before
    // buttons take indexes 0 to 2 ("Do not wait", "Wait for exit", "Wait"). The after buttons take
    // 3 to 5 ("Wait", "Wait for exit", "Do not wait").
    const ProgramRow rows[] = {
        {"chkRunBefore", "Run program &before backup", "txtPathBefore", "cmdSelectPathBefore",
         "txtCommandlineBefore", "optWaitBefore", "txtWaitSecondsBefore", &chkRunBefore,
         &txtPathBefore, &cmdSelectPathBefore, &txtCommandlineBefore, &optWaitBefore,
         &txtWaitSecondsBefore, 0, before, "before"},
        {"chkRunAfter", "Run program a&fter backup", "txtPathAfter", "cmdSelectPathAfter",
         "txtCommandlineAfter", "optWaitAfter", "txtWaitSecondsAfter", &chkRunAfter, &txtPathAfter,
         &cmdSelectPathAfter, &txtCommandlineAfter, &optWaitAfter, &txtWaitSecondsAfter, 3, after,
         "after"},
    };
    for (const ProgramRow& row : rows)
        column->addWidget(createProgramRow(page, row));
}

QWidget* frmMain_BackUp::createProgramRow(QWidget* page, const ProgramRow& row)
{
    // The grid has five columns. The check box spans all of them. Row 1 holds the caption, the
    // path across columns 1 to 3 and the browse button in column 4. Row 2 holds the parameters
    // across columns 1 to 4. Row 3 holds the wait choices. Only column 1 stretches.
    auto* box = new QGroupBox(page);
    QGridLayout* grid = gridOf(box);
    *row.check = checkBox(row.checkName, row.checkCaption, box);
    grid->addWidget(*row.check, 0, 0, 1, 5);
    *row.path = textBox(row.pathName, box);
    // Both rows hold the same captions; a screen reader tells their controls apart by the row.
    const QString when
        = QLatin1Char(' ') + QString::fromLatin1(row.when) + QStringLiteral(" the backup");
    *row.browse
        = browseButton(row.browseName, QStringLiteral("Choose the program to run") + when, box);
    // The row word set above turns into names such as "Program to run before the backup".
    nameForReaders(*row.path, QStringLiteral("Program to run") + when);
    grid->addWidget(captionFor(caption("Program:"), *row.path, box), 1, 0);
    grid->addWidget(*row.path, 1, 1, 1, 3);
    grid->addWidget(*row.browse, 1, 4);
    *row.commandLine = textBox(row.commandLineName, box);
    nameForReaders(*row.commandLine, QStringLiteral("Parameters of the program") + when);
    grid->addWidget(captionFor(caption("Parameters:"), *row.commandLine, box), 2, 0);
    grid->addWidget(*row.commandLine, 2, 1, 1, 4);
    auto* waits = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        // Each wait button's name for readers is its shown text plus the row word, for example
        // "Wait for exit after the backup".
        auto* wait = new QRadioButton(caption(row.waitCaptions[i]), box);
        nameForReaders(wait, wait->text() + when);
        waits->addWidget(element(*row.wait, row.waitName, row.firstWait + i, wait));
    }
    *row.seconds = numberBox(row.secondsName, box);
    nameForReaders(*row.seconds, QStringLiteral("Seconds to wait") + when);
    waits->addWidget(*row.seconds);
    waits->addStretch(1);
    grid->addLayout(waits, 3, 0, 1, 5);
    grid->setColumnStretch(1, 1);
    // This call gets only this row's wait buttons, once per row.
    groupOptions(this, row.wait->controls());
    return box;
}

QWidget* frmMain_BackUp::createUserOptions(QWidget* page)
{
    auto* box = new QGroupBox(page);
    QGridLayout* grid = gridOf(box);
    const struct {
        const char* name;
        const char* caption;
        QCheckBox** target;
    } boxes[] = {
        {"chkInclRegistry", "Include backup of the program and desktop settings (&registry)",
         &chkInclRegistry},
        {"chkInclOutlook", "Include backup of the mail program's messages (next version)",
         &chkInclOutlook},
        {"chkInclOutlookE", "Include backup of the mail program's address book (next version)",
         &chkInclOutlookE},
        {"chkWriteLog", "&Log backup operation", &chkWriteLog},
        {"chkSelectionWarning", "Show warning if double selection of source files",
         &chkSelectionWarning},
        {"chkShutdown", "Forced shutdown (PowerOff) after backup run", &chkShutdown},
        {"chkResetArchiveBit", "Reset the archive attribute (bit) after backup",
         &chkResetArchiveBit},
        {"chkStartWithWindow", "Start when I log in", &chkStartWithWindow},
        {"chkSystray", "Start in sys tray", &chkSystray},
        {"chkWinOnTop", "Window always on top", &chkWinOnTop},
        {"chkSound", "Enable voice && sound", &chkSound},
        {"chkProfileStandard", "Start program with profile - Standard -", &chkProfileStandard},
    };
    // The two format buttons are made before the check boxes so that they can take row 0, column
    // 1, beside the registry box.
    optRegistryTXT = named(new QRadioButton(caption("text, named .txt"), box), "optRegistryTXT");
    optRegistryREG = named(new QRadioButton(caption("text, named .reg"), box), "optRegistryREG");
    // Both write one plain text: the settings files and the desktop's dconf database.
    for (QRadioButton* format : {optRegistryTXT, optRegistryREG})
        format->setToolTip(QStringLiteral("The export of the settings is plain text either way: this "
                                          "chooses the ending of its name in the archive."));
    // The two format buttons are passed to groupOptions as a pair of their own.
    groupOptions(this, {optRegistryTXT, optRegistryREG});
    grid->addLayout(rowOf({optRegistryTXT, optRegistryREG, nullptr}), 0, 1);
    // The cell counter runs two cells to a grid row: cell / 2 gives the row and cell % 2 the
    // column.
    int cell = 0;
    for (const auto& b : boxes) {
        *b.target = checkBox(b.name, b.caption, box);
        grid->addWidget(*b.target, cell / 2, cell % 2);
        // The 12 boxes take cells 0 and 2 to 12, so cell 1 stays with the format row. The last box
        // lands in cell 12 (row 6, column 0), and the counter ends at 13.
        cell += cell == 0 ? 2 : 1; // the registry format sits beside its box
    }
    cmbLanguage = named(new QComboBox(box), "cmbLanguage");
    // The language row takes cell 13, which is row 6, column 1, beside the last check box.
    grid->addLayout(
        rowOf({captionFor(caption("Lan&guage:"), cmbLanguage, box), cmbLanguage, nullptr}),
        cell / 2, cell % 2);
    return box;
}
