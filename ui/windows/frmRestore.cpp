/*
 * Builds and runs the search-and-restore dialog. The constructor creates the widgets, names them
 * for screen readers, connects their signals, loads the saved search settings and then sizes the
 * window, in that order. Toolbar and help-menu actions are told apart by object name, and button()
 * looks them up again the same way. startWork and endWork bracket any running job with m_busy, the
 * wait cursor and the animation. A close or Escape during that time only sets cancelSearch and
 * m_closeWhenIdle, and endWork finishes the close. Form_Unload saves the settings and the window
 * size once.
 */
#include "frmRestore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStorageInfo>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "DecryptedCopy.h"
#include "Globals.h"
#include "MessageBox.h"
#include "Paths.h"
#include "QEV_ErrorLog.h"
#include "QEV_Language.h"
#include "RestoreGrid.h"
#include "SettingsStore.h"
#include "SettingsKeys.h"
#include "WidgetDialogs.h"
#include "ZipArchive.h"

namespace {

// Used as the window's object name and as the form part of error labels.
const char* const kForm = "frmRestore";

// Returns the widget it was given, so a widget can be created, named and assigned in one
// expression.
template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Grid column widths in twips, 15 to a pixel.
constexpr int kColumnTwips[RestoreGrid::ColumnCount] = {300, 2800, 2000, 1000, 2800, 500, 5000};

QString settingsSection() { return QStringLiteral("Settings"); }

// What the bottom line says until the window has done something.
const QString kKeysNote = QStringLiteral(
    "Return in the name box searches; Return on a found row restores the rows chosen "
    "(Ctrl+Return from anywhere).");

// The smallest screen the window is made for, title bar and panels aside.
constexpr QSize kSmallest(800, 600);

} // namespace

// The order matters. nameForReaders and connectEvents use the widgets createControls makes.
// Form_Load runs after the textChanged connection, so setting the archive folder fills List3.
// restoreSize runs last, so sizeHint and minimumSize reflect the finished layout.
frmRestore::frmRestore(const RestoreContext& context, QWidget* parent)
    : QDialog(parent), m_context(context)
{
    setObjectName(QString::fromLatin1(kForm));
    setWindowTitle(QStringLiteral("Search & Restore"));
    createControls();
    nameForReaders();
    connectEvents();
    Form_Load();
    restoreSize();
}

frmRestore::~frmRestore() = default;

void frmRestore::createControls()
{
    auto* layout = new QVBoxLayout(this);
    createToolbar();
    // As the layout's menu bar, the toolbar sits above every other row and spans the full width.
    layout->setMenuBar(tbTools);
    layout->addWidget(createSearchPanel());
    lblSearchNote = named(new QLabel(this), "lblSearchNote");
    lblSearchNote->setWordWrap(true);
    lblSearchNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblSearchNote->hide();
    layout->addWidget(lblSearchNote);
    m_grid = new RestoreGrid(this);
    FG3 = named(new QTableView(this), "FG3");
    FG3->setModel(m_grid);
    FG3->setToolTip(QStringLiteral("Double Click on file to restore it"));
    FG3->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A contiguous block of rows is the multiple selection the restore command works on.
    FG3->setSelectionMode(QAbstractItemView::ContiguousSelection);
    FG3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the restore command; the arrow keys move in the grid.
    FG3->setTabKeyNavigation(false);
    FG3->verticalHeader()->hide();
    // Row height follows the font: its line height plus 4 pixels.
    FG3->verticalHeader()->setDefaultSectionSize(FG3->fontMetrics().height() + 4);
    setColumnWidths();
    layout->addWidget(FG3, 1);
    ProgressBar3 = named(new QProgressBar(this), "ProgressBar3");
    ProgressBar3->setValue(0);
    ProgressBar3->setTextVisible(false);
    layout->addWidget(ProgressBar3);
    sbStatusBar = named(new QStatusBar(this), "sbStatusBar");
    layout->addWidget(sbStatusBar);
    // The minimum is what the layout needs, capped at 800 by 600, so the window can still shrink
    // to fit the smallest screen it targets.
    setMinimumSize(minimumSizeHint().boundedTo(kSmallest));
}

// The size it had when it was last closed, or the size its parts want, within the room the
// screen gives beside its panels; never smaller than it can be used at.
void frmRestore::restoreSize()
{
    const QString scope = SettingsKeys::userScope();
    // Stored values are twips. Example: "15000" becomes 1000 pixels. A missing value, a non-number
    // or a value of 0 or less becomes 0.
    const auto stored = [&scope](const char* key) {
        bool ok = false;
        const double twips = SettingsStore::getValue(scope, QStringLiteral("Data"),
                                                     QString::fromLatin1(key), QString())
                                 .toDouble(&ok);
        return ok && twips > 0 ? qRound(twips / 15) : 0;
    };
    QSize wanted(stored("RestoreWidth"), stored("RestoreHeight"));
    // isEmpty is true when either side is 0 or less, so one missing value discards both. The
    // fallback is the layout's wish, widened to at least 1000 by 640.
    if (wanted.isEmpty())
        wanted = sizeHint().expandedTo(QSize(1000, 640));
    // The parent's screen is preferred, so the dialog opens on the same monitor as the window that
    // opened it.
    const QScreen* shown = parentWidget() ? parentWidget()->screen() : screen();
    if (!shown) {
        // Without a screen there is no room to fit, so only the minimum is enforced.
        resize(wanted.expandedTo(minimumSize()));
        return;
    }
    const QRect room = shown->availableGeometry();
    // The window manager's title bar and borders lie outside the window.
    const QSize frame(16, 40);
    // Example: an available area of 1366 by 728 less the frame gives at most 1350 by 688. A wanted
    // 1000 by 640 passes unchanged and is then raised to the minimum size if smaller.
    const QSize fits = wanted.boundedTo(room.size() - frame).expandedTo(minimumSize());
    resize(fits);
    // Centres the window and its frame in the available area. With a 1366-wide area and a
    // 1000-wide window, x = left + (1366 - 1000 - 16) / 2 = left + 175. qMax keeps the window from
    // starting left of or above the area when it is larger than the area.
    move(room.left() + qMax(0, (room.width() - fits.width() - frame.width()) / 2),
         room.top() + qMax(0, (room.height() - fits.height() - frame.height()) / 2));
}

void frmRestore::saveSize()
{
    // Only a normal-state size is stored, so reopening does not bring back a maximized or
    // full-screen size as a plain size.
    if (isMinimized() || isMaximized() || isFullScreen())
        return;
    const QString scope = SettingsKeys::userScope();
    // Pixels times 15 gives twips, the inverse of the conversion in restoreSize.
    SettingsStore::saveValue(scope, QStringLiteral("Data"), QStringLiteral("RestoreWidth"),
                             QString::number(width() * 15));
    SettingsStore::saveValue(scope, QStringLiteral("Data"), QStringLiteral("RestoreHeight"),
                             QString::number(height() * 15));
}

// A screen reader names each control by its caption, also where the caption stands above a row
// that holds the control beside its button, which no label can name by itself.
void frmRestore::nameForReaders()
{
    const std::pair<QWidget*, const char*> names[] = {
        {txtPathSearch, "Archive directory"},
        {cmdSearchPath, "Choose the archive directory"},
        {List3, "Selected ZIP archives (multi selections)"},
        {txtFileSearch, "Search ZIP archive(s) for the file name"},
        {chkCaseSensitive, "Case sensitive"},
        {txtEncryptPassword, "Archive Encryption Password"},
        {Drive1, "Restore to folder"},
        {cmdRestorePath, "Choose the folder to restore to"},
        {FG3, "Found files"},
        {ProgressBar3, "Search and restore progress"}};
    // Every control listed here already exists at this point, because createControls ran first.
    for (const auto& [control, name] : names)
        control->setAccessibleName(QString::fromLatin1(name));
    // The typed part of the folder box and its list are the box itself to a reader.
    Drive1->lineEdit()->setAccessibleName(Drive1->accessibleName());
    Drive1->view()->setAccessibleName(QStringLiteral("Folders to restore to"));
    // A caption above a row labels the row's box, which readers that go by labels then name.
    for (const QFormLayout* form : findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            // Rows whose field is a layout (the archive-folder row and the restore-folder row) get
            // their caption buddied to the first widget of that layout. Rows whose field is a
            // single widget are left unchanged.
            QLayoutItem* caption = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            auto* label = caption ? qobject_cast<QLabel*>(caption->widget()) : nullptr;
            if (label && field && field->layout() && field->layout()->count() > 0)
                label->setBuddy(field->layout()->itemAt(0)->widget());
        }
    }
    // Shown when the window is too narrow for every toolbar button.
    if (auto* more = tbTools->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("More commands"));
}

// The widths the grid has always had, widened where this font needs more for a caption or a
// date.
void frmRestore::setColumnWidths()
{
    const QFontMetrics metrics = FG3->fontMetrics();
    // Every field of this date takes two digits, so it serves as a wide sample of the date
    // column's text.
    const QString date = GeneralDate(QDateTime(QDate(2000, 12, 30), QTime(23, 59, 58)));
    for (int c = 0; c < RestoreGrid::ColumnCount; ++c) {
        const QString widest = c == RestoreGrid::DateTime
            ? date
            : QStringLiteral("%1 ").arg(RestoreGrid::caption(c));
        // Example: the file-name column gets at least 2800 / 15 = 186 pixels. The index column's
        // 500 / 15 = 33 pixels is raised whenever "Index " plus 12 pixels is wider.
        FG3->setColumnWidth(c, qMax(kColumnTwips[c] / 15, metrics.horizontalAdvance(widest) + 12));
    }
}

// Two columns: where the archives are, and what to find and where it goes; the rest of the
// window's height is the grid's.
QWidget* frmRestore::createSearchPanel()
{
    auto* panel = new QWidget(this);
    auto* columns = new QHBoxLayout(panel);
    columns->setContentsMargins(0, 0, 0, 0);
    auto* archives = new QFormLayout;
    // Every caption stands above its field. This gives the rows whose field is a button row
    // captions that nameForReaders then buddies.
    archives->setRowWrapPolicy(QFormLayout::WrapAllRows);
    auto* pathRow = new QHBoxLayout;
    txtPathSearch = named(new QLineEdit(panel), "txtPathSearch");
    cmdSearchPath = named(new QPushButton(QStringLiteral("..."), panel), "cmdSearchPath");
    pathRow->addWidget(txtPathSearch, 1);
    pathRow->addWidget(cmdSearchPath);
    archives->addRow(QStringLiteral("Archive directory :"), pathRow);
    List3 = named(new QListWidget(panel), "List3");
    List3->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List3->setMinimumHeight(70);
    // The archive list stays between 70 and 110 pixels high, so the grid keeps the remaining
    // height.
    List3->setMaximumHeight(110);
    archives->addRow(QStringLiteral("Selected  ZIP archives (multi selections) :"), List3);
    columns->addLayout(archives, 2);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    txtFileSearch = named(new QLineEdit(panel), "txtFileSearch");
    form->addRow(QStringLiteral("Search  ZIP  archive(s) for the file name :"), txtFileSearch);
    chkCaseSensitive = named(new QCheckBox(QStringLiteral("Case sensitive"), panel),
                             "chkCaseSensitive");
    // An empty caption keeps the check box aligned with the fields above it.
    form->addRow(QString(), chkCaseSensitive);
    txtEncryptPassword = named(new QLineEdit(panel), "txtEncryptPassword");
    txtEncryptPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Archive Encryption Password :"), txtEncryptPassword);
    auto* targetRow = new QHBoxLayout;
    Drive1 = named(new QComboBox(panel), "Drive1");
    Drive1->setEditable(true);
    // Typed folders are used as text and never added to the list of mounted roots.
    Drive1->setInsertPolicy(QComboBox::NoInsert);
    fillDrives();
    cmdRestorePath = named(new QPushButton(QStringLiteral("..."), panel), "cmdRestorePath");
    cmdRestorePath->setToolTip(QStringLiteral("Choose the folder to restore to"));
    targetRow->addWidget(Drive1, 1);
    targetRow->addWidget(cmdRestorePath);
    form->addRow(QStringLiteral("Restore to folder :"), targetRow);
    // The counters go below the fields they count for, so that both fit the smallest screen.
    auto* fields = new QVBoxLayout;
    fields->addLayout(form);
    fields->addLayout(createCounters());
    columns->addLayout(fields, 3);
    // Return in a box searches; no button of the window is the default one.
    for (QPushButton* b : {cmdSearchPath, cmdRestorePath}) {
        // With autoDefault off, Return in a line edit does not press these buttons. Each button is
        // fixed at its caption width plus 24 pixels.
        b->setAutoDefault(false);
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
    }
    // Room for 24 characters keeps typed folder paths readable without the box growing with each
    // entry.
    Drive1->setMinimumContentsLength(24);
    Drive1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return panel;
}

// The statistics, and beside them the picture or the animation of the work that runs.
QHBoxLayout* frmRestore::createCounters()
{
    auto* counters = new QHBoxLayout;
    counters->addWidget(createStatistics());
    Image1 = named(new QLabel(this), "Image1");
    Image1->setPixmap(QIcon::fromTheme(QStringLiteral("system-search")).pixmap(48, 48));
    Animation2 = named(new QLabel(this), "Animation2");
    // Hidden until playClip swaps it in for Image1.
    Animation2->hide();
    counters->addWidget(Image1, 0, Qt::AlignCenter);
    counters->addWidget(Animation2, 0, Qt::AlignCenter);
    counters->addStretch();
    return counters;
}

QWidget* frmRestore::createStatistics()
{
    auto* frame = new QGroupBox(QStringLiteral("Statistics"), this);
    auto* grid = new QGridLayout(frame);
    // Each counter starts at "0", aligned right with a minimum width, so growing numbers do not
    // shift the labels beside them.
    auto counter = [frame](const char* name) {
        auto* label = named(new QLabel(QStringLiteral("0"), frame), name);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setMinimumWidth(60);
        return label;
    };
    lblSearchedFiles = counter("lblSearchedFiles");
    lblSearchedArchives = counter("lblSearchedArchives");
    lblFoundFiles = counter("lblFoundFiles");
    lblFoundArchives = counter("lblFoundArchives");
    // The two grid rows read as "searched : N files in M archives" and "found : N files in M
    // archives".
    grid->addWidget(new QLabel(QStringLiteral("searched :"), frame), 0, 0);
    grid->addWidget(lblSearchedFiles, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("files  in"), frame), 0, 2);
    grid->addWidget(lblSearchedArchives, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("archives"), frame), 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("found :"), frame), 1, 0);
    grid->addWidget(lblFoundFiles, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("files  in"), frame), 1, 2);
    grid->addWidget(lblFoundArchives, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("archives"), frame), 1, 4);
    return frame;
}

void frmRestore::createToolbar()
{
    tbTools = named(new QToolBar(this), "tbTools");
    tbTools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // One toolbar command: the object name used for dispatch, the caption, the tooltip, the theme
    // icon name and any shortcuts.
    struct Button
    {
        const char* key;
        const char* caption;
        const char* tip;
        const char* icon;
        QList<QKeySequence> keys;
    };
    // Keys that reach the commands from any box of the window; Escape closes it, or cancels
    // the work that runs.
    const Button buttons[] = {
        {"exitsearch", "Exit Search", "Exit Search && Restore Program", "application-exit", {}},
        {"restore",
         "Restore Selected Files",
         "Multiple selection is possible",
         "document-save",
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}},
        {"cancel", "Cancel Search", "Cancel current search", "process-stop", {}},
        {"search",
         "Search Now ...",
         "Search for defined file names",
         "edit-find",
         {QKeySequence(Qt::CTRL | Qt::Key_F)}},
        {"help", "Help", "Get Help", "help-contents", {QKeySequence(QKeySequence::HelpContents)}}};
    for (const Button& b : buttons) {
        QAction* action = tbTools->addAction(QIcon::fromTheme(QString::fromLatin1(b.icon)),
                                             QString::fromLatin1(b.caption));
        // The key becomes the action's object name, which both button() and tbTools_ButtonClick
        // match on.
        action->setObjectName(QString::fromLatin1(b.key));
        // The doubled ampersand in a tip is reduced to one. The shortcut's native text is then
        // appended, giving for example "Search for defined file names (Ctrl+F)".
        QString tip = QString::fromLatin1(b.tip).replace(QStringLiteral("&&"), QStringLiteral("&"));
        if (!b.keys.isEmpty()) {
            action->setShortcuts(b.keys);
            // A window-level context lets the shortcut work from any control of the dialog, not
            // only from the toolbar.
            action->setShortcutContext(Qt::WindowShortcut);
            tip += QStringLiteral(" (") + b.keys.first().toString(QKeySequence::NativeText)
                   + QLatin1Char(')');
        }
        action->setToolTip(tip);
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuHelpMenu"));
    static const char* const items[][2] = {{"Product", "Product description"},
                                           {"Tips", "Tips and Tricks"},
                                           {"Forum", "Support forum"},
                                           {"About", "About"}};
    for (const auto& item : items)
        menu->addAction(QString::fromLatin1(item[1]))->setObjectName(QString::fromLatin1(item[0]));
    button("help")->setMenu(menu);
    // In MenuButtonPopup mode, clicking the button itself opens help and its arrow opens the menu.
    if (auto* helpButton = qobject_cast<QToolButton*>(tbTools->widgetForAction(button("help"))))
        helpButton->setPopupMode(QToolButton::MenuButtonPopup);
    // Cancel stays disabled until setCommandsIdle(false) enables it for running work.
    button("cancel")->setEnabled(false);
    // The restore command is a stop of the Tab key. Made before the boxes, it comes last in
    // the circle of the Tab key: after the grid it works on.
    if (auto* restore = qobject_cast<QToolButton*>(tbTools->widgetForAction(button("restore"))))
        restore->setFocusPolicy(Qt::TabFocus);
}

// The folders offered to restore to: the root first (the files' own places), then the other
// mounted file systems; any other folder is typed or chosen.
void frmRestore::fillDrives()
{
    QStringList roots{QStringLiteral("/")};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // A mounted volume is offered only if it is valid, ready and writable, not already listed,
        // and not under /proc, /sys, /dev or /run.
        if (volume.isValid() && volume.isReady() && !volume.isReadOnly() && !roots.contains(root)
            && !root.startsWith(QStringLiteral("/proc")) && !root.startsWith(QStringLiteral("/sys"))
            && !root.startsWith(QStringLiteral("/dev")) && !root.startsWith(QStringLiteral("/run")))
            roots.append(root);
    }
    Drive1->addItems(roots);
}

void frmRestore::connectEvents()
{
    // A single handler serves all toolbar actions and tells them apart by object name.
    connect(tbTools, &QToolBar::actionTriggered, this, &frmRestore::tbTools_ButtonClick);
    connect(button("help")->menu(), &QMenu::triggered, this, &frmRestore::tbTools_ButtonMenuClick);
    connect(FG3, &QTableView::doubleClicked, this, &frmRestore::FG3_DblClick);
    // The grid's focus and key events pass through eventFilter before the view handles them.
    FG3->installEventFilter(this);
    connect(cmdSearchPath, &QPushButton::clicked, this, &frmRestore::cmdSearchPath_Click);
    connect(txtPathSearch, &QLineEdit::textChanged, this, &frmRestore::txtPathSearch_Change);
    // Return in the name box starts a search, since no button is the default.
    connect(txtFileSearch, &QLineEdit::returnPressed, this, &frmRestore::cmdSearch_Click);
    connect(cmdRestorePath, &QPushButton::clicked, this, &frmRestore::cmdRestorePath_Click);
}

QAction* frmRestore::button(const char* key) const
{
    // Limited to direct children of the toolbar, where addAction put the commands. Help-menu items
    // belong to the menu and are not found here. An unknown key returns null.
    return tbTools->findChild<QAction*>(QString::fromLatin1(key), Qt::FindDirectChildrenOnly);
}

void frmRestore::Form_Load()
{
    // Setting this text fires txtPathSearch_Change, which fills the archive list.
    txtPathSearch->setText(m_context.archiveFolder);
    const QString scope = SettingsKeys::userScope();
    txtFileSearch->setText(SettingsStore::getValue(scope, settingsSection(),
                                                   QStringLiteral("txtFileSearch"),
                                                   QStringLiteral("*.*")));
    const int caseSensitive = SettingsStore::getValue(scope, settingsSection(),
                                                      QStringLiteral("chkCaseSensitive"),
                                                      QStringLiteral("0"))
                                  .toInt();
    // Only a stored "1" checks the box; a missing or other value leaves it unchecked.
    chkCaseSensitive->setChecked(caseSensitive == 1);
    sbStatusBar->showMessage(kKeysNote);
    // The window opens where a search begins: the name to look for.
    txtFileSearch->setFocus();
    // The password comes only from the context; Form_Unload does not store it.
    txtEncryptPassword->setText(m_context.password);
}

void frmRestore::Form_Unload()
{
    // closeEvent and reject can both reach this method, so the settings are saved only once.
    if (m_unloaded)
        return;
    m_unloaded = true;
    const QString scope = SettingsKeys::userScope();
    SettingsStore::saveValue(scope, settingsSection(), QStringLiteral("txtFileSearch"),
                             txtFileSearch->text());
    SettingsStore::saveValue(scope, settingsSection(), QStringLiteral("chkCaseSensitive"),
                             SettingsKeys::checkText(chkCaseSensitive->isChecked() ? 1 : 0));
    saveSize();
    QString error;
    if (!SettingsStore::flush(&error))
        ReportError(FormularLabel("Form_Unload", kForm), ErrNo::DeviceIO, error);
    Zip.reset();
}

// Closing while a search runs cancels it; the window closes once the search has unwound.
void frmRestore::closeEvent(QCloseEvent* event)
{
    // The event is ignored so the window stays open. endWork sees m_closeWhenIdle and calls
    // close() again once m_busy is false.
    if (m_busy) {
        m_closeWhenIdle = true;
        cancelSearch = true;
        event->ignore();
        return;
    }
    Form_Unload();
    QDialog::closeEvent(event);
}

// Escape ends a dialog without a close event; it follows the same rule.
void frmRestore::reject()
{
    // QDialog::reject is not called while busy, so the dialog stays open until endWork closes it.
    if (m_busy) {
        m_closeWhenIdle = true;
        cancelSearch = true;
        return;
    }
    Form_Unload();
    QDialog::reject();
}

void frmRestore::tbTools_ButtonClick(QAction* action)
{
    const QString key = action->objectName();
    // The help action does nothing when the context supplies no help callback.
    if (key == QStringLiteral("exitsearch"))
        close();
    else if (key == QStringLiteral("restore"))
        cmdRestore_Click();
    else if (key == QStringLiteral("cancel"))
        cmdCacelSearch_Click();
    else if (key == QStringLiteral("search"))
        cmdSearch_Click();
    else if (key == QStringLiteral("help") && m_context.help)
        m_context.help();
}

void frmRestore::tbTools_ButtonMenuClick(QAction* item)
{
    const QString key = item->objectName();
    // Product and Tips both open the same help callback.
    if ((key == QStringLiteral("Product") || key == QStringLiteral("Tips")) && m_context.help)
        m_context.help();
    else if (key == QStringLiteral("Forum") && m_context.forum)
        m_context.forum();
    else if (key == QStringLiteral("About") && m_context.about)
        m_context.about();
}

// A double-click restores the current selection, not only the row that was clicked.
void frmRestore::FG3_DblClick() { cmdRestore_Click(); }

// Return on a chosen row restores, as a double-click does. A keyboard user who enters the grid
// sees the row the keys start from chosen, and a reader names it by its file name.
bool frmRestore::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FG3 && event->type() == QEvent::FocusIn && m_grid->rowCount() > 0
        && !FG3->selectionModel()->hasSelection()) {
        // Selecting the current row, or row 0, in the file-name column gives keyboard users a
        // selected row to start from. With row selection that selects the whole row.
        const int row = FG3->currentIndex().isValid() ? FG3->currentIndex().row() : 0;
        FG3->setCurrentIndex(m_grid->index(row, RestoreGrid::FileName));
    }
    if (watched == FG3 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdRestore_Click();
            // Consuming the key stops the view from also handling Return.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmRestore::cmdSearchPath_Click()
{
    // The dialog starts in the program folder; an empty result means it was cancelled and the
    // field is left as it was.
    const QString chosen = WidgetDialogs::chooseFolder(
        this, QStringLiteral("Select a Folder where the ZIP archives are located"),
        Paths::programFolder());
    if (!chosen.isEmpty())
        txtPathSearch->setText(chosen);
}

void frmRestore::cmdRestorePath_Click()
{
    const QString chosen = WidgetDialogs::chooseFolder(
        this, QStringLiteral("Select the folder to restore the files to"), Drive1->currentText());
    if (!chosen.isEmpty())
        Drive1->setCurrentText(chosen);
}

// Typing a path creates nothing: the list shows the archives once the folder exists.
void frmRestore::txtPathSearch_Change()
{
    List3->clear();
    const QString folder = txtPathSearch->text();
    if (folder.trimmed().isEmpty())
        return;
    // This language text is always the first entry, so item(0) exists further down even when the
    // folder holds no archives.
    List3->addItem(LangText(243));
    const QDir dir(folder);
    // An unreadable folder is logged, but listing is still attempted.
    if (dir.exists() && !QFileInfo(folder).isReadable())
        ReportError(FormularLabel("txtPathSearch_Change", kForm), ErrNo::PermissionDenied,
                    QStringLiteral("cannot list ") + folder);
    const QStringList names = dir.exists() ? dir.entryList(QDir::Files, QDir::Name) : QStringList();
    for (const QString& name : names) {
        // Only the last three letters are compared, in any case. Example: "Set1.ZIP" gives "zip"
        // and is listed.
        const QString tail = name.right(3).toLower();
        if (tail == QStringLiteral("zip") || tail == QStringLiteral("cry"))
            List3->addItem(name);
    }
    // The first entry is made current and selected, so a search has an archive entry chosen from
    // the start.
    List3->setCurrentRow(0);
    List3->item(0)->setSelected(true);
}

void frmRestore::playClip(const QString& name)
{
    Image1->hide();
    Animation2->show();
    Animation2->setToolTip(name);
    // The clip is read from the common folder as avi/<name>.gif. If the file is missing, the
    // stopped movie leaves the label empty while it is shown.
    const QString path = Paths::commonFolder() + QStringLiteral("/avi/") + name + QStringLiteral(".gif");
    // A single QMovie is created on first use and reused by every later clip.
    if (!m_movie)
        m_movie = new QMovie(this);
    m_movie->stop();
    if (!QFileInfo::exists(path))
        return;
    m_movie->setFileName(path);
    Animation2->setMovie(m_movie);
    m_movie->start();
}

void frmRestore::startWork(const QString& clip)
{
    // m_busy is set first, so a close during the work is deferred. The override cursor is paired
    // with restoreOverrideCursor in endWork.
    m_busy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    playClip(clip);
    setCommandsIdle(false);
}

void frmRestore::endWork()
{
    QApplication::restoreOverrideCursor();
    if (m_movie)
        m_movie->stop();
    Animation2->hide();
    Image1->show();
    // The progress bar returns to zero, so a finished job leaves no partial bar.
    ProgressBar3->setValue(0);
    setCommandsIdle(true);
    // m_busy is cleared before the deferred close(), so closeEvent now saves the settings and lets
    // the window close.
    m_busy = false;
    if (m_closeWhenIdle)
        close();
}

void frmRestore::setCommandsIdle(bool idle)
{
    button("search")->setEnabled(idle);
    button("restore")->setEnabled(idle);
    // Cancel is the opposite of search and restore, so exactly one of the two states can be
    // started from the toolbar.
    button("cancel")->setEnabled(!idle);
}

void frmRestore::cmdCacelSearch_Click()
{
    // While idle nothing is set, so pressing cancel then has no effect on the next search.
    if (m_busy)
        cancelSearch = true;
}

bool frmRestore::temporaryFolderUsable() const
{
    const QString folder = m_context.tempFolder.trimmed();
    // The temporary folder must be non-blank after trimming, must be a directory and must be
    // writable.
    return !folder.isEmpty() && QFileInfo(folder).isDir() && QFileInfo(folder).isWritable();
}

void frmRestore::showDecryptionError()
{
    MsgBox(QStringLiteral("Decryption error - please check the password"), MsgButtons::Ok,
           MsgIcon::Critical, QStringLiteral("Error"));
}
