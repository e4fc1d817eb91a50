// The controls of the " Backup", " Sources" and " Options" tabs, each page in Qt layouts.
#include "frmMain_BackUp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>

#include "FormLayout.h"

// Builds the tab's three bands from top to bottom: the profile row, the options frame beside the
// statistics frame, and then the run totals. createRunTotals appends its rows to the same column,
// so it must run after the middle band has been added.
void frmMain_BackUp::createBackupTab(QWidget* page)
{
    QVBoxLayout* column = columnOf(page);
    cmbProfiles = named(new QComboBox(page), "cmbProfiles");
    cmbProfiles->setEditable(true);
    // A typed name is a profile to save, not a list entry to choose.
    cmbProfiles->setInsertPolicy(QComboBox::NoInsert);
    // Room for a whole profile name rather than the width of its first entry.
    cmbProfiles->setMinimumContentsLength(20);
    cmbProfiles->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Named by its caption, not by the profile it shows.
    nameForReaders(cmbProfiles, caption("Profile"));
    txtProfile = textBox("txtProfile", page);
    nameForReaders(txtProfile, caption("Profile name"));
    // The profile row holds a caption bound to the editable combo box, then the combo box, then
    // the separate profile name box.
    column->addLayout(
        rowOf({captionFor(caption("&Profile:"), cmbProfiles, page), cmbProfiles, txtProfile}));
    auto* top = new QHBoxLayout;
    // Frame7 and frmZipStatistc are created by these calls, so each call must come before its
    // member is added to the row.
    createRunOptions(page);
    // The stretch factors 3 and 2 share the row's spare width 3:2. For example, 500 spare pixels
    // give 300 to the options frame and 200 to the statistics.
    top->addWidget(Frame7, 3);
    createStatistics(page);
    top->addWidget(frmZipStatistc, 2);
    column->addLayout(top);
    createRunTotals(page, column);
}

void frmMain_BackUp::createRunOptions(QWidget* page)
{
    // In these captions "&&" shows a literal ampersand, while a single "&" marks the next letter
    // as the keyboard shortcut.
    Frame7 = frame("Frame7", "Backup options for checked sources (files && folders) :", page);
    QGridLayout* grid = gridOf(Frame7);
    optNewOnly = named(
        new QRadioButton(caption("&new or changed files&&folders / incremental  (using filters)"),
                         Frame7),
        "optNewOnly");
    // The three radio buttons share the parent Frame7, so Qt makes them exclusive. The incremental
    // choice spans both columns of row 0, and the two complete choices split row 1.
    grid->addWidget(optNewOnly, 0, 0, 1, 2);
    optComplete
        = named(new QRadioButton(caption("&complete  (using filters)"), Frame7), "optComplete");
    grid->addWidget(optComplete, 1, 0);
    optCompleteNoFilter = named(new QRadioButton(caption("complete  (no &filters)"), Frame7),
                                "optCompleteNoFilter");
    grid->addWidget(optCompleteNoFilter, 1, 1);
    chkHiddenFolders = checkBox("chkHiddenFolders", "Include &hidden files && folders", Frame7);
    grid->addWidget(chkHiddenFolders, 2, 0, 1, 2);
    chkExclOldFiles = checkBox("chkExclOldFiles", "Excl. files &older than", Frame7);
    DTPicker1 = named(new QDateEdit(Frame7), "DTPicker1");
    DTPicker1->setCalendarPopup(true);
    nameForReaders(DTPicker1, caption("Exclude files older than this date"));
    chkExclYoungFiles = checkBox("chkExclYoungFiles", "Excl. files &younger than", Frame7);
    DTPicker2 = named(new QDateEdit(Frame7), "DTPicker2");
    DTPicker2->setCalendarPopup(true);
    nameForReaders(DTPicker2, caption("Exclude files younger than this date"));
    chkExclYoungDayFiles
        = checkBox("chkExclYoungDayFiles", "Excl. files younger than (&days)", Frame7);
    txtExclYoungDay = numberBox("txtExclYoungDay", Frame7);
    nameForReaders(txtExclYoungDay, caption("Days"));
    // Each pair is a check box and the value it enables. The pairs go below the first three grid
    // rows, one pair per row.
    const std::pair<QWidget*, QWidget*> rows[] = {{chkExclOldFiles, DTPicker1},
                                                  {chkExclYoungFiles, DTPicker2},
                                                  {chkExclYoungDayFiles, txtExclYoungDay}};
    // Rows 0–2 are taken, so the pairs land on rows 3, 4 and 5, and the loop leaves row at 6.
    int row = 3;
    for (auto [box, value] : rows) {
        grid->addWidget(box, row, 0);
        // AlignLeft keeps the date and day editors at their own width instead of filling column 1.
        grid->addWidget(value, row++, 1, Qt::AlignLeft);
    }
    // Stretching the empty row 6 puts the frame's spare height below the last pair, so the rows
    // are not spread apart.
    grid->setRowStretch(row, 1);
}

// Adds three bands to the caller's column: a totals row, a current-archive row, and then the
// progress bars and news box.
void frmMain_BackUp::createRunTotals(QWidget* page, QVBoxLayout* column)
{
    txtTotalFiles = numberBox("txtTotalFiles", page);
    txtTotalSize = numberBox("txtTotalSize", page);
    txtCompSize = numberBox("txtCompSize", page);
    txtBackUpTime = numberBox("txtBackUpTime", page);
    // The label is stored at index 0 of the Label43 control array, and Label43(0) in the row below
    // reads it back.
    element(Label43, "Label43", 0, captionFor(caption("Files total :"), txtTotalFiles, page));
    element(Label44, "Label44", 0, captionFor(caption("Total size :"), txtTotalSize, page));
    // The caption begins with "Mb", so this one label gives the unit for txtTotalSize before it
    // and the caption for txtCompSize after it.
    Label56 = named(captionFor(caption("Mb   Zipped size :"), txtCompSize, page), "Label56");
    Label42 = named(plainLabel("Mb", page), "Label42");
    column->addLayout(
        rowOf({Label43(0), txtTotalFiles, Label44(0), txtTotalSize, Label56, txtCompSize, Label42,
               nullptr, captionFor(caption("Backup time (seconds) :"), txtBackUpTime, page),
               txtBackUpTime}));
    txtZipSize = numberBox("txtZipSize", page);
    txtAnzFiles = numberBox("txtAnzFiles", page);
    nameForReaders(txtAnzFiles, caption("Files in the current archive"));
    txtZipArchive = textBox("txtZipArchive", page);
    // The archive name is only shown here and cannot be typed in.
    txtZipArchive->setReadOnly(true);
    nameForReaders(txtZipArchive, caption("Archive name"));
    element(Label41, "Label41", 0, captionFor(caption("Current archive:"), txtZipSize, page));
    Label18 = named(plainLabel("Mb", page), "Label18");
    Label19 = named(plainLabel("Files", page), "Label19");
    column->addLayout(
        rowOf({Label41(0), txtZipSize, Label18, txtAnzFiles, Label19, txtZipArchive}));
    // ProgressBar1 tracks the whole run and ProgressBar2 the current source, as their reader names
    // say.
    ProgressBar1 = named(new QProgressBar(page), "ProgressBar1");
    nameForReaders(ProgressBar1, caption("Data of the run done"));
    ProgressBar2 = named(new QProgressBar(page), "ProgressBar2");
    nameForReaders(ProgressBar2, caption("Data of the current source done"));
    column->addWidget(ProgressBar1);
    column->addWidget(ProgressBar2);
    RtbNews1 = named(new QTextEdit(page), "RtbNews1");
    RtbNews1->setReadOnly(true);
    nameForReaders(RtbNews1, caption("News"));
    // Stretch 1 gives the news box all the height left over in the column.
    column->addWidget(RtbNews1, 1);
}

void frmMain_BackUp::createStatistics(QWidget* page)
{
    // The tooltip promises a reset on double click, but nothing in this function reacts to clicks.
    frmZipStatistc
        = frame("frmZipStatistc",
                "ZIP archive backup statistics for current profile - (since last reset)", page);
    frmZipStatistc->setToolTip(caption("DblClick to reset backup statistics"));
    QGridLayout* grid = gridOf(frmZipStatistc);
    // Each entry holds a caption, an object name and the address of the member that receives the
    // label. The loop stores each new label through target, which sets all six members in table
    // order.
    const struct {
        const char* caption;
        const char* name;
        QLabel** target;
    } rows[] = {
        {"Archives in media  :", "lblAnzOfArchives", &lblAnzOfArchives},
        {"Total size (MByte)  :", "lblTotalSizeOfArchives", &lblTotalSizeOfArchives},
        {"Num. of backups   :", "lblNumberOfBackups", &lblNumberOfBackups},
        {"Last backup date :", "lblLastBackupDate", &lblLastBackupDate},
        {"Average  BU time (seconds) :", "lblAverageBuTime", &lblAverageBuTime},
        {"Files copied to BU archives  :", "lblTotalNumOfFiles", &lblTotalNumOfFiles},
    };
    int row = 0;
    for (const auto& r : rows) {
        *r.target = named(new QLabel(caption("0"), frmZipStatistc), r.name);
        // The caption goes in column 0 and its value label in column 1, and every value starts as
        // "0".
        grid->addWidget(captionFor(caption(r.caption), *r.target, frmZipStatistc), row, 0);
        grid->addWidget(*r.target, row++, 1);
    }
    // Column 1 takes the spare width, so the captions keep their size.
    grid->setColumnStretch(1, 1);
    // After six rows, row is 6, and stretching that empty row keeps the labels together at the
    // top.
    grid->setRowStretch(row, 1);
}

// Label1 is created here before createSourceListControls runs, because that function makes it the
// buddy of List1.
void frmMain_BackUp::createSourcesTab(QWidget* page)
{
    QVBoxLayout* column = columnOf(page);
    column->addWidget(element(Label1, "Label1", 0,
                              plainLabel("Profile - Files / Directories to backup :", page)));
    // The source list and the sync folders share one place; the mode shows one of them.
    m_sourcesArea = named(new QStackedWidget(page), "sourcesArea");
    column->addWidget(m_sourcesArea, 1);
    auto* listPage = new QWidget(m_sourcesArea);
    // The list page is added first, so it is index 0 of the stacked area, and the sync page is
    // index 1.
    createSourceListControls(listPage);
    m_sourcesArea->addWidget(listPage);
    auto* syncPage = new QWidget(m_sourcesArea);
    createSyncControls(syncPage);
    m_sourcesArea->addWidget(syncPage);
}

void frmMain_BackUp::createSourceListControls(QWidget* page)
{
    QVBoxLayout* column = columnOf(page);
    // The page already sits inside the tab's column, so its own margins are removed.
    column->setContentsMargins(0, 0, 0, 0);
    List1 = named(new QListWidget(page), "List1");
    nameForReaders(List1, caption("Source list"));
    // Label1 has no "&" shortcut; the buddy link ties the caption to the list it describes.
    Label1(0)->setBuddy(List1);
    // List1 gets stretch 2 and the browse row stretch 3, so they share the spare height 2:3.
    column->addWidget(List1, 2);
    cmdSelect = button("cmdSelect", "    Select &all", page);
    cmdUnselect = button("cmdUnselect", "&Unselect all", page);
    cmdExclude = button("cmdExclude", "&Remove selected", page);
    column->addLayout(rowOf({cmdSelect, cmdUnselect, cmdExclude, nullptr}));
    FolderTreeview1 = named(new QTreeView(page), "FolderTreeview1");
    nameForReaders(FolderTreeview1, caption("Folder tree"));
    File1 = named(new QListWidget(page), "File1");
    nameForReaders(File1, caption("Files of the chosen folder"));
    cmdDirPlus = button("cmdDirPlus", "Add  &Directory", page);
    cmdSubPlus = button("cmdSubPlus", "Add Directory / +&SubDir(s)", page);
    chkAddNewSub = checkBox("chkAddNewSub", "Incl.ne&w SubDirs", page);
    cmdFilesPlus = button("cmdFilesPlus", "Add (multiple) selected  &File(s)", page);
    auto* adders = new QVBoxLayout;
    // The casts give the initializer list one element type, since it mixes push buttons with a
    // check box.
    for (QWidget* w : {static_cast<QWidget*>(cmdDirPlus), static_cast<QWidget*>(cmdSubPlus),
                       static_cast<QWidget*>(chkAddNewSub), static_cast<QWidget*>(cmdFilesPlus)})
        adders->addWidget(w);
    // The stretch holds the add buttons at the top of their column.
    adders->addStretch(1);
    auto* browse = new QHBoxLayout;
    browse->addWidget(FolderTreeview1, 1);
    browse->addWidget(File1, 1);
    browse->addLayout(adders);
    // The folder tree and the file list each take stretch 1, so they split the row's width equally
    // beside the button column.
    column->addLayout(browse, 3);
}

void frmMain_BackUp::createSyncControls(QWidget* page)
{
    // Lays out a three-column grid: caption, path box and browse button for source and
    // destination, then the options and a note.
    QGridLayout* grid = gridOf(page);
    txtSourceSync = textBox("txtSourceSync", page);
    Label24 = named(captionFor(caption("S&ource:"), txtSourceSync, page), "Label24");
    cmdSelectSyncSourceDirectory
        = browseButton("cmdSelectSyncSourceDirectory", caption("Choose the folder to synchronise from"), page);
    txtDestinySync = textBox("txtDestinySync", page);
    Label25 = named(captionFor(caption("D&estination:"), txtDestinySync, page), "Label25");
    cmdSelectSyncDestinyDirectory = browseButton("cmdSelectSyncDestinyDirectory",
                                                 caption("Choose the folder to synchronise to"), page);
    grid->addWidget(Label24, 0, 0);
    grid->addWidget(txtSourceSync, 0, 1);
    grid->addWidget(cmdSelectSyncSourceDirectory, 0, 2);
    grid->addWidget(Label25, 1, 0);
    grid->addWidget(txtDestinySync, 1, 1);
    grid->addWidget(cmdSelectSyncDestinyDirectory, 1, 2);
    chkSyncBothDirections
        = checkBox("chkSyncBothDirections", "Synchronize in &both directions", page);
    // The check boxes sit in column 1, under the path boxes they apply to.
    grid->addWidget(chkSyncBothDirections, 2, 1);
    chkSyncSubDirs = checkBox("chkSyncSubDirs", "Synchronize inclusive sub&directories", page);
    grid->addWidget(chkSyncSubDirs, 3, 1);
    Label26 = named(plainLabel("This function compares the source and destination directory trees "
                               "and copies files that are newer or missing, optionally both ways.",
                               page),
                    "Label26");
    // Word wrap lets the long note fit within the grid width, and it spans all three columns.
    Label26->setWordWrap(true);
    grid->addWidget(Label26, 4, 0, 1, 3);
    // Stretching row 5, past the note, keeps the controls at the top of the page.
    grid->setRowStretch(5, 1);
}
