// The controls of the " BU Media", " ZIP Options" and " Schedule" tabs, each page in Qt layouts.
#include "frmMain_BackUp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "FormLayout.h"
#include "ProfileLoad.h"

// Builds the media page from top to bottom: the destination check boxes with their Setup buttons,
// then the destination frame, then the FTP frame. A closing stretch holds all three at the top of
// the page.
void frmMain_BackUp::createMediaTab(QWidget* page)
{
    QVBoxLayout* column = columnOf(page);
    auto* media = frame("Frame9", "Backup Media", page);
    QGridLayout* grid = gridOf(media);
    // Each entry writes its two new widgets back through the member pointers, so the loop below
    // fills chkMedia, cmdSetupMedia and the other members directly.
    const struct {
        const char* checkName;
        const char* checkCaption;
        const char* setupName;
        const char* readerName;
        QCheckBox** check;
        QPushButton** setup;
    } destinations[] = {
        {"chkMedia", "local or network &drive", "cmdSetupMedia", "Set up the drive", &chkMedia,
         &cmdSetupMedia},
        {"chkFTP", "Internet/Intranet &FTP server", "cmdSetupFTP", "Set up the FTP server", &chkFTP,
         &cmdSetupFTP},
        {"chkSendEmail", "Send archive per e&Mail", "cmdSetupEmail", "Set up the e-mail",
         &chkSendEmail, &cmdSetupEmail},
    };
    // Each destination takes two columns of grid row 0: the check box at col and its Setup button
    // at col + 1. So chkMedia lands in columns 0 and 1, chkFTP in 2 and 3, and chkSendEmail in 4
    // and 5.
    int col = 0;
    for (const auto& d : destinations) {
        *d.check = checkBox(d.checkName, d.checkCaption, media);
        *d.setup = button(d.setupName, "Setup", media);
        // All three buttons show the same caption, Setup, so each gets its own name for screen
        // readers.
        nameForReaders(*d.setup, caption(d.readerName));
        grid->addWidget(*d.check, 0, col);
        grid->addWidget(*d.setup, 0, col + 1, Qt::AlignLeft);
        // The button columns take the spare width. Each button stays left-aligned beside its check
        // box, and the extra room opens up after it.
        grid->setColumnStretch(col + 1, 1);
        col += 2;
    }
    column->addWidget(media);
    // Frame3 and Frame10 are only set by their create calls, so each call has to come before its
    // frame is added to the column.
    createDestinationFrame(page);
    column->addWidget(Frame3);
    createFtpFrame(page);
    column->addWidget(Frame10);
    column->addStretch(1);
}

void frmMain_BackUp::createDestinationFrame(QWidget* page)
{
    Frame3 = frame("Frame3", "Backup Destination Information", page);
    QVBoxLayout* column = columnOf(Frame3);
    txtPathBackUp = textBox("txtPathBackUp", Frame3);
    Label4 = named(captionFor(caption("Dest. Directory:"), txtPathBackUp, Frame3), "Label4");
    cmdSelectPath = browseButton("cmdSelectPath", caption("Choose the backup destination folder"), Frame3);
    cboDevices = named(new QComboBox(Frame3), "cboDevices");
    nameForReaders(cboDevices, caption("CD writer"));
    cboWriteSpeed = named(new QComboBox(Frame3), "cboWriteSpeed");
    nameForReaders(cboWriteSpeed, caption("Write speed"));
    chkUseBurnProof = checkBox("chkUseBurnProof", "Use Burn Proof", Frame3);
    auto* destination
        = rowOf({Label4, txtPathBackUp, cmdSelectPath, cboDevices, cboWriteSpeed, chkUseBurnProof});
    // The path box and the device list share the spare width of the row, while the other controls
    // keep their natural size.
    destination->setStretchFactor(txtPathBackUp, 1);
    destination->setStretchFactor(cboDevices, 1);
    column->addLayout(destination);
    chkUseCDRecorder = checkBox(
        "chkUseCDRecorder",
        "Write to CD-R/RW using the in built CD &recorder - you need access to the writer device", Frame3);
    column->addWidget(chkUseCDRecorder);
    // The recorder controls are in the row but start hidden.
    for (QWidget* w : std::initializer_list<QWidget*> {cboDevices, cboWriteSpeed, chkUseBurnProof})
        w->setVisible(false);
    column->addLayout(createDriveInfo());
}

// Returns the grid for the caller to add to Frame3's column. The labels themselves are parented to
// Frame3 directly.
QGridLayout* frmMain_BackUp::createDriveInfo()
{
    auto* grid = new QGridLayout;
    // lblDriveInfo(i) shows the value for lblDesc(i); the panel fills them by these indexes.
    const char* captions[] = {"Available Space:",
                              "Drive Type:",
                              "File System:",
                              "Free Space:",
                              "Is Ready:",
                              "Path:",
                              "Root Folder:",
                              "Serial Number:",
                              "Share Name:",
                              "Total Size:",
                              "Volume Name:",
                              "Sub Folders:",
                              "Kb",
                              "Remain. Spare Space:"};
    // The first twelve captions become description-value pairs in two blocks of six rows, both on
    // row i % 6. Indexes below 6 use columns 0 and 1; the rest use columns 2 and 3. For example, i
    // = 7 ("Serial Number:") lands on row 1, in columns 2 and 3.
    for (int i = 0; i < 12; ++i) {
        QLabel* value
            = element(lblDriveInfo, "lblDriveInfo", i, new QLabel(QStringLiteral("x"), Frame3));
        element(lblDesc, "lblDesc", i, captionFor(caption(captions[i]), value, Frame3));
        const int col = i < 6 ? 0 : 2;
        grid->addWidget(lblDesc(i), i % 6, col);
        grid->addWidget(value, i % 6, col + 1);
    }
    txtSpareSpace = numberBox("txtSpareSpace", Frame3);
    // Captions 12 and 13 are not a description-value pair. Caption 13 labels the spare-space box
    // and caption 12 is the unit shown after that box. Both are placed by hand on row 6, below the
    // two blocks.
    element(lblDesc, "lblDesc", 13, captionFor(caption(captions[13]), txtSpareSpace, Frame3));
    element(lblDesc, "lblDesc", 12, plainLabel(captions[12], Frame3));
    grid->addWidget(lblDesc(13), 6, 0);
    grid->addLayout(rowOf({txtSpareSpace, lblDesc(12), nullptr}), 6, 1);
    txtRemainSpace = numberBox("txtRemainSpace", Frame3);
    // Remaining space is shown, not entered.
    txtRemainSpace->setReadOnly(true);
    grid->addWidget(captionFor(caption("Remaining space (MB):"), txtRemainSpace, Frame3), 6, 2);
    grid->addWidget(txtRemainSpace, 6, 3);
    // Value columns 1 and 3 take the extra width, so the descriptions stay at their natural size.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return grid;
}

void frmMain_BackUp::createFtpFrame(QWidget* page)
{
    Frame10 = frame("Frame10", "FTP Server Connection", page);
    QGridLayout* grid = gridOf(Frame10);
    const struct {
        const char* name;
        const char* caption;
        QLineEdit** target;
    } rows[] = {{"txtFTPserver", "FTP server:", &txtFTPserver},
                {"txtFTPuser", "User:", &txtFTPuser},
                {"txtFTPpassword", "Password:", &txtFTPpassword},
                {"txtFTPport", "Port:", &txtFTPport},
                {"txtFTPdir", "Remote directory:", &txtFTPdir},
                {"txtFTPProxy", "Proxy host:", &txtFTPProxy},
                {"txtFTPrestoreDir", "Restore to:", &txtFTPrestoreDir},
                {"txtRetrieveMask", "Retrieve mask:", &txtRetrieveMask}};
    int row = 0;
    // Each of the eight rows puts its caption in column 0 and its box in column 1. When the loop
    // ends, row is 8.
    for (const auto& r : rows) {
        *r.target = textBox(r.name, Frame10);
        grid->addWidget(captionFor(caption(r.caption), *r.target, Frame10), row, 0);
        grid->addWidget(*r.target, row++, 1);
    }
    // The FTP password is masked as it is typed.
    txtFTPpassword->setEchoMode(QLineEdit::Password);
    txtRetrieveMask->setText(QStringLiteral("*_Backup_*.cry"));
    chkProxy = checkBox("chkProxy", "Proxy", Frame10);
    // Rows 5 and 6 hold the proxy host and the restore folder. The Proxy check box and the browse
    // button therefore sit in column 2, beside the field each belongs to.
    grid->addWidget(chkProxy, 5, 2);
    cmdSelectPathFTPrestore = browseButton("cmdSelectPathFTPrestore",
                                           caption("Choose the folder for FTP downloads"), Frame10);
    grid->addWidget(cmdSelectPathFTPrestore, 6, 2, Qt::AlignLeft);
    cmdTestFTPconnection = button("cmdTestFTPconnection", "Test connection", Frame10);
    cmdFTPretrieve = button("cmdFTPretrieve", "Retrieve", Frame10);
    // The two buttons take row 8 across the first three columns, and row moves on to 9 for the
    // status label.
    grid->addLayout(rowOf({cmdTestFTPconnection, cmdFTPretrieve, nullptr}), row++, 0, 1, 3);
    lblFTPstatus = named(new QLabel(Frame10), "lblFTPstatus");
    lblFTPstatus->setWordWrap(true);
    grid->addWidget(lblFTPstatus, row, 0, 1, 3);
    lstServerFiles = named(new QListWidget(Frame10), "lstServerFiles");
    lstServerFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    nameForReaders(lstServerFiles, caption("Files on the FTP server"));
    // The server list fills column 3 from row 0 through the status row. That span is row + 1 = 10
    // rows, so the list runs the full height of the form.
    grid->addWidget(lstServerFiles, 0, 3, row + 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // The FTP frame starts hidden, even though it is already in the page's column.
    Frame10->setVisible(false);
}

void frmMain_BackUp::createZipTab(QWidget* page)
{
    QVBoxLayout* column = columnOf(page);
    // Frame8 goes into the column before its grid is filled. The stretch after it keeps the frame
    // at the top of the page.
    Frame8 = frame("Frame8", "Zip archive options of current profile", page);
    column->addWidget(Frame8);
    column->addStretch(1);
    QGridLayout* grid = gridOf(Frame8);
    chkMaxZIPsize = checkBox("chkMaxZIPsize", "Maximum  ZIP archive si&ze in MByte:", Frame8);
    txtMaxZIPsize = numberBox("txtMaxZIPsize", Frame8);
    nameForReaders(txtMaxZIPsize, caption("Maximum ZIP archive size in MByte"));
    chkMaxFiles = checkBox("chkMaxFiles", "Max. &number of files in one ZIP archive :", Frame8);
    txtMaxFiles = numberBox("txtMaxFiles", Frame8);
    nameForReaders(txtMaxFiles, caption("Maximum number of files in one ZIP archive"));
    Slider1 = named(new QSlider(Qt::Horizontal, Frame8), "Slider1");
    // The compression slider takes its bounds from ProfileLoad's level constants rather than from
    // numbers of its own.
    Slider1->setRange(ProfileLoad::kLevelMin, ProfileLoad::kLevelMax);
    grid->addWidget(chkMaxZIPsize, 0, 0);
    grid->addWidget(txtMaxZIPsize, 0, 1);
    grid->addWidget(chkMaxFiles, 1, 0);
    grid->addWidget(txtMaxFiles, 1, 1);
    grid->addWidget(captionFor(caption("&Compression:"), Slider1, Frame8), 2, 0);
    grid->addWidget(Slider1, 2, 1, 1, 2);
    const struct {
        const char* name;
        const char* caption;
        QCheckBox** target;
    } boxes[]
        = {{"chkSplit", "S&plit large files - if greater than max. ZIP archive size", &chkSplit},
           {"chkOverwriteFile", "&Overwrite existing old files in the backup archive",
            &chkOverwriteFile},
           {"chkAppendArchive", "&Append existing ZIP archive", &chkAppendArchive}};
    // The three check boxes take rows 3 to 5 and span columns 0 to 2. Row then stands at 6 for the
    // password row, and the deletion row follows on row 7.
    int row = 3;
    for (const auto& b : boxes) {
        *b.target = checkBox(b.name, b.caption, Frame8);
        grid->addWidget(*b.target, row++, 0, 1, 3);
    }
    // Created in the order of the rows, so that the tab key follows them.
    chkEncrypt = checkBox("chkEncrypt", "&Encrypt archive with password:", Frame8);
    txtEncryptPassword = textBox("txtEncryptPassword", Frame8);
    txtEncryptPassword->setEchoMode(QLineEdit::Password);
    nameForReaders(txtEncryptPassword, caption("Archive password"));
    chkRemeberPassword = checkBox("chkRemeberPassword", "Remember pass&word", Frame8);
    chkDeleteArchive = checkBox("chkDeleteArchive", "&Delete backup archives older than", Frame8);
    txtDeleteArchive = numberBox("txtDeleteArchive", Frame8);
    nameForReaders(txtDeleteArchive, caption("Days to keep backup archives"));
    // The password box and the remember box share the encrypt row. The row counter moves on only
    // after the last of them is placed.
    grid->addWidget(chkEncrypt, row, 0);
    grid->addWidget(txtEncryptPassword, row, 1);
    grid->addWidget(chkRemeberPassword, row++, 2);
    grid->addWidget(chkDeleteArchive, row, 0);
    grid->addWidget(txtDeleteArchive, row, 1);
    grid->addWidget(named(plainLabel("days", Frame8), "lblDeleteDays"), row, 2);
    // Column 3 holds nothing and takes all spare width, so the three columns to its left keep
    // their natural size.
    grid->setColumnStretch(3, 1);
}

void frmMain_BackUp::createScheduleTab(QWidget* page)
{
    // A second tab widget is nested inside the schedule page. It holds two pages: the scheduler
    // and the shutdown utility.
    SSTab2 = named(new QTabWidget(page), "SSTab2");
    nameForReaders(SSTab2, caption("Schedule pages"));
    columnOf(page)->addWidget(SSTab2);
    auto* scheduler = named(new QWidget(SSTab2), "schedulerPage");
    columnOf(scheduler);
    SSTab2->addTab(scheduler, caption("Scheduler"));
    auto* utility = named(new QWidget(SSTab2), "utilityPage");
    SSTab2->addTab(utility, caption("Shutdown utility"));
    // Frame11 is created inside the utility page and then added to that page's column.
    Frame11 = frame("Frame11", "Shutdown utility", utility);
    columnOf(Frame11);
    columnOf(utility)->addWidget(Frame11);
    // createTaskPages runs last, once both pages and Frame11 exist.
    createTaskPages();
}
