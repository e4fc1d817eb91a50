/*
 * Checks the main window's layout and what screen readers get from it, on an offscreen platform
 * whose single screen main writes into a JSON config before the QApplication is built. The
 * anonymous-namespace helpers reduce a page to the visible controls that its holders place:
 * children of plain QWidget, QGroupBox or QStackedWidget. faultsOf then reports each control whose
 * caption lacks room and each pair that overlaps, comparing geometries mapped to the page. Tests
 * resize, maximise and switch modes and tabs, processing events so layouts settle before any
 * geometry is read. Others query QAccessible interfaces for names, states and roles, or read the
 * size the window takes from SettingsStore.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "Globals.h"
#include "ProfileFixture.h"
#include "frmMain_BackUp.h"

namespace {

// Widgets that only hold others.
bool isContainer(const QWidget* w)
{
    // The metaObject comparison matches only an exact QWidget, so a QFrame or any subclass counts
    // as a control, not as a holder.
    return w->metaObject() == &QWidget::staticMetaObject || qobject_cast<const QGroupBox*>(w)
        || qobject_cast<const QStackedWidget*>(w);
}

// What a user sees and works on a page: the visible controls placed by the page's layouts
// (the parts inside a control, such as a combo box's edit, belong to that control).
QList<QWidget*> controlsOf(QWidget* page)
{
    QList<QWidget*> controls;
    // findChildren is recursive, so holders nested in holders are searched too. A child of a
    // control, such as a combo box's line edit, is dropped because its parent is not a holder.
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // isVisibleTo(page) asks whether the widget would show if the page did, so it works before
        // the window is shown and on tabs that are not current.
        if (w->isVisibleTo(page) && !isContainer(w) && w->parentWidget()
            && isContainer(w->parentWidget()))
            controls << w;
    }
    return controls;
}

// mapTo requires page to be an ancestor of w. The rectangle comes back in page coordinates, so
// controls in different holders can be compared.
QRect placeOn(const QWidget* w, const QWidget* page)
{
    return QRect(w->mapTo(page, QPoint(0, 0)), w->size());
}

// Gives text such as "QPushButton cmdOk (10,20 80x24)": class, object name, then position and size
// on the page.
QString describe(const QWidget* w, const QWidget* page)
{
    const QRect r = placeOn(w, page);
    return QStringLiteral("%1 %2 (%3,%4 %5x%6)")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

// A caption is whole when its control has the room its text needs.
bool captionWhole(const QWidget* w)
{
    // A wrapping label needs the height that its text takes at its current width. For example, if
    // heightForWidth(200) is 48, a label 200 wide must be at least 48 high.
    if (const auto* label = qobject_cast<const QLabel*>(w); label && label->wordWrap())
        return w->height() >= label->heightForWidth(w->width());
    // Only labels and buttons carry captions; every other control passes.
    if (!qobject_cast<const QLabel*>(w) && !qobject_cast<const QAbstractButton*>(w))
        return true;
    // For unwrapped labels and buttons, minimumSizeHint is the least size that shows the whole
    // text, and both dimensions must reach it.
    const QSize needed = w->minimumSizeHint();
    return w->width() >= needed.width() && w->height() >= needed.height();
}

QStringList faultsOf(QWidget* page)
{
    QStringList faults;
    const QList<QWidget*> controls = controlsOf(page);
    // Each pair is compared once, since j starts after i; 40 controls give 780 comparisons.
    for (int i = 0; i < controls.size(); ++i) {
        if (!captionWhole(controls[i]))
            faults << QStringLiteral("cut: ") + describe(controls[i], page);
        for (int j = i + 1; j < controls.size(); ++j) {
            // A nested pair is skipped because a child always lies within its ancestor.
            if (controls[i]->isAncestorOf(controls[j]) || controls[j]->isAncestorOf(controls[i]))
                continue;
            // QRect::intersects needs a shared pixel: (0,0 10x10) and (10,0 10x10) sit side by
            // side and are no fault.
            if (placeOn(controls[i], page).intersects(placeOn(controls[j], page)))
                faults << QStringLiteral("overlap: ") + describe(controls[i], page)
                        + QStringLiteral(" / ") + describe(controls[j], page);
        }
    }
    return faults;
}

// Checking another mode's button first makes the final setChecked a real change, even when the
// window already starts in the wanted mode. Mode 0 goes through 1; the others go through 0.
void chooseMode(frmMain_BackUp& w, int mode)
{
    w.optBuMode(mode == 0 ? 1 : 0)->setChecked(true);
    w.optBuMode(mode)->setChecked(true);
}

} // namespace

// The window's layout on a desktop of 1920x1200: every mode, every tab, at 1024x768 and
// maximised, judged by the controls' geometries.
class tst_frmMain_BackUp_Layout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestSupport::prepareProgram()); }
    void firstStartShowsThePagesWhole();
    void aStoredSizeIsKept();
    void nothingOverlapsOrIsCut_data();
    void nothingOverlapsOrIsCut();
    void listsAndNewsGrowWithTheWindow();
    void smallWindowScrollsItsPages();
    void everyControlHasAName();
    void everyButtonHasANameOfItsOwn();
    void textsSpeakOfThisSystem();
    void theReaderSeesTheWindowAsItIs();
    void everyFocusableControlIsNamedForReaders_data();
    void everyFocusableControlIsNamedForReaders();
    void ctrlTabGoesOnFromTheSchedulePage_data();
    void ctrlTabGoesOnFromTheSchedulePage();
};

void tst_frmMain_BackUp_Layout::nothingOverlapsOrIsCut_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("maximised");
    const char* modes[] = {"ZIP archive", "File copy", "File sync"};
    for (int mode = 0; mode < 3; ++mode) {
        // This gives six rows, each mode at 1024x768 and maximised; the row index equals the mode
        // passed to optBuMode.
        QTest::addRow("%s at 1024x768", modes[mode]) << mode << false;
        QTest::addRow("%s maximised", modes[mode]) << mode << true;
    }
}

void tst_frmMain_BackUp_Layout::nothingOverlapsOrIsCut()
{
    QFETCH(int, mode);
    QFETCH(bool, maximised);
    frmMain_BackUp w;
    chooseMode(w, mode);
    w.resize(1024, 768);
    w.show();
    if (maximised)
        w.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (maximised)
        QTRY_VERIFY(w.width() > 1800 && w.height() > 1100);
    else
        QCOMPARE(w.size(), QSize(1024, 768));
    for (int tab = 0; tab < w.SSTab1->count(); ++tab) {
        w.SSTab1->setCurrentIndex(tab);
        // Every tab is required to be a QScrollArea. After the switch, processEvents lets the
        // layout settle, and a visible scroll bar means the page does not fit.
        auto* scroller = qobject_cast<QScrollArea*>(w.SSTab1->widget(tab));
        QVERIFY(scroller);
        QApplication::processEvents();
        QVERIFY2(!scroller->verticalScrollBar()->isVisible()
                     && !scroller->horizontalScrollBar()->isVisible(),
                 qPrintable(QStringLiteral("tab %1 does not fit").arg(tab)));
        // The faults are judged on the page inside the scroll area, not on the area itself.
        const QStringList faults = faultsOf(scroller->widget());
        QVERIFY2(
            faults.isEmpty(),
            qPrintable(QStringLiteral("tab %1: ").arg(tab) + faults.join(QStringLiteral("; "))));
    }
}

void tst_frmMain_BackUp_Layout::listsAndNewsGrowWithTheWindow()
{
    frmMain_BackUp w;
    w.resize(1024, 768);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Each tab is shown once before sizes are read, so the widgets on it have laid-out sizes to
    // compare against the maximised ones.
    for (int tab : {0, 1}) {
        w.SSTab1->setCurrentIndex(tab);
        QApplication::processEvents();
    }
    const QSize news = w.RtbNews1->size();
    const QSize list = w.List1->size();
    w.showMaximized();
    QTRY_VERIFY(w.width() > 1800 && w.height() > 1100);
    for (int tab : {0, 1}) {
        w.SSTab1->setCurrentIndex(tab);
        QApplication::processEvents();
    }
    // Growth must be strict in both width and height for both widgets.
    QVERIFY(w.RtbNews1->width() > news.width() && w.RtbNews1->height() > news.height());
    QVERIFY(w.List1->width() > list.width() && w.List1->height() > list.height());
}

// The window keeps a size smaller than its pages; the pages scroll instead of being cut.
void tst_frmMain_BackUp_Layout::smallWindowScrollsItsPages()
{
    frmMain_BackUp w;
    // This is the same size aStoredSizeIsKept expects from stored values. It is smaller than tab
    // 2's page, which must then scroll while its controls stay whole and apart.
    w.resize(649, 519);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), QSize(649, 519));
    w.SSTab1->setCurrentIndex(2);
    QApplication::processEvents();
    auto* scroller = qobject_cast<QScrollArea*>(w.SSTab1->widget(2));
    QTRY_VERIFY(scroller->verticalScrollBar()->isVisible());
    const QStringList faults = faultsOf(scroller->widget());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

// No size was ever stored: the window opens large enough for its pages, inside the screen.
void tst_frmMain_BackUp_Layout::firstStartShowsThePagesWhole()
{
    // Clearing profiles leaves no stored size, so Form_Load has to choose one itself.
    TestSupport::clearProfiles();
    frmMain_BackUp w;
    g_frmMain = &w;
    w.Form_Load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize room = w.screen()->availableGeometry().size();
    // Width must reach 1000, or 95% of the available width if that is less: on a screen 1024 wide,
    // 1024*95/100 = 972. Height must reach 720.
    QVERIFY2(w.width() >= qMin(1000, room.width() * 95 / 100) && w.height() >= 720,
             qPrintable(QStringLiteral("%1x%2").arg(w.width()).arg(w.height())));
    // The title bar and borders the window manager adds are inside the screen too.
    const QRect framed(w.pos(), w.size() + QSize(16, 40));
    QVERIFY2(w.screen()->availableGeometry().contains(framed),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(w.x()).arg(w.y()).arg(w.width()).arg(w.height())));
    for (int tab = 0; tab < w.SSTab1->count(); ++tab) {
        w.SSTab1->setCurrentIndex(tab);
        QApplication::processEvents();
        // A tab that is not a scroll area is passed over here, whereas nothingOverlapsOrIsCut
        // fails on it.
        if (auto* scroller = qobject_cast<QScrollArea*>(w.SSTab1->widget(tab))) {
            QVERIFY2(!scroller->verticalScrollBar()->isVisible(), qPrintable(QString::number(tab)));
            QVERIFY2(!scroller->horizontalScrollBar()->isVisible(),
                     qPrintable(QString::number(tab)));
        }
    }
    // Reset so nothing after this test reaches the window through the global once it is destroyed.
    g_frmMain = nullptr;
}

// A size the user left, however small, is the size the window opens at; a place off the
// screen is brought back.
void tst_frmMain_BackUp_Layout::aStoredSizeIsKept()
{
    TestSupport::clearProfiles();
    // The values go under the scope "QEV\<AppName>\<g_User>", in section Data, where Form_Load is
    // expected to read them.
    const QString scope = QStringLiteral("QEV\\") + AppName + QLatin1Char('\\') + g_User;
    // The stored numbers are 15 times the pixel size the test expects: 9735/15 = 649 and 7785/15 =
    // 519. A left of 60000 gives 4000, beyond a 1920-wide screen.
    SettingsStore::saveValue(scope, QStringLiteral("Data"), QStringLiteral("MainWidth"),
                             QStringLiteral("9735"));
    SettingsStore::saveValue(scope, QStringLiteral("Data"), QStringLiteral("MainHeight"),
                             QStringLiteral("7785"));
    SettingsStore::saveValue(scope, QStringLiteral("Data"), QStringLiteral("MainLeft"),
                             QStringLiteral("60000"));
    frmMain_BackUp w;
    g_frmMain = &w;
    w.Form_Load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), QSize(649, 519));
    // Only the top-left corner is required to be back on the screen.
    QVERIFY(w.screen()->availableGeometry().contains(w.pos()));
    g_frmMain = nullptr;
}

// The name a screen reader gives a control: its own accessible name, its caption label's
// text, or its own text.
QString readableName(const QWidget* control, const QList<QLabel*>& labels)
{
    // The order is the accessible name, then a label whose buddy is the control, then a button's
    // own text. "&" is removed and blanks are collapsed, so "Pro&file:" becomes "Profile:".
    if (!control->accessibleName().isEmpty())
        return control->accessibleName();
    for (const QLabel* label : labels) {
        if (label->buddy() == control)
            return label->text().remove(QLatin1Char('&')).simplified();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text().remove(QLatin1Char('&')).simplified();
    // Anything else gets an empty name, which the caller reports as a fault.
    return {};
}

// Every control a user can reach on the option pages has a name of its own for assistive
// tools; two controls never share one.
void tst_frmMain_BackUp_Layout::everyControlHasAName()
{
    frmMain_BackUp w;
    const QList<QLabel*> labels = w.findChildren<QLabel*>();
    QMap<QString, QString> owners;
    QStringList faults;
    // The toolbar's buttons are named by their captions, which nothing else may take.
    for (const QAction* button : w.tbTools->actions()) {
        // Toolbar captions are registered first, so a page control that gives the same name counts
        // as a duplicate.
        if (!button->isSeparator())
            owners.insert(button->text().remove(QLatin1Char('&')), button->objectName());
    }
    w.Frame10->setVisible(true); // the FTP page beside the destination page
    QList<QWidget*> pages;
    for (int tab = 0; tab < w.SSTab1->count(); ++tab)
        pages << qobject_cast<QScrollArea*>(w.SSTab1->widget(tab))->widget();
    for (QWidget* page : pages) {
        for (QWidget* control : page->findChildren<QWidget*>()) {
            // The same filter as controlsOf: visible to its page, not a holder itself, and placed
            // directly in a holder.
            if (!control->isVisibleTo(page) || isContainer(control) || !control->parentWidget()
                || !isContainer(control->parentWidget()))
                continue;
            // Controls that take no focus are skipped, except progress bars, which still have to
            // be named.
            if (control->focusPolicy() == Qt::NoFocus && !qobject_cast<QProgressBar*>(control))
                continue;
            // Tab widgets and bars are left to the later accessibility checks.
            if (qobject_cast<QTabWidget*>(control) || qobject_cast<QTabBar*>(control))
                continue;
            const QString name = readableName(control, labels);
            // "..." counts as no name, since such a caption does not say what the control does.
            if (name.isEmpty() || name == QStringLiteral("..."))
                faults << QStringLiteral("no name: ") + control->objectName();
            else if (owners.contains(name))
                faults << QStringLiteral("\"%1\" twice: %2 and %3")
                              .arg(name, owners.value(name), control->objectName());
            // The name is recorded even after a fault, so a third holder is reported against the
            // most recent one.
            owners.insert(name, control->objectName());
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));

    // A withdrawn tab and its page are insensitive to assistive tools as well.
    w.optBuMode(2)->setChecked(true);
    for (int tab : {3, 4}) {
        QVERIFY(!w.tabAvailable(tab));
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(w.SSTab1->widget(tab));
        QVERIFY(page && page->state().disabled);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(
            tab == 3 ? static_cast<QWidget*>(w.txtPathBackUp) : w.txtMaxZIPsize);
        QVERIFY(box && box->state().disabled);
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(w.SSTab1->tabBar());
        QAccessibleInterface* button = bar ? bar->child(tab) : nullptr;
        QVERIFY(button && button->role() == QAccessible::PageTab);
        QVERIFY2(button->state().disabled, qPrintable(button->text(QAccessible::Name)));
        // The reader's order of tabs must match the bar's, so tab 3 is child 3.
        QCOMPARE(bar->indexOfChild(button), tab);
    }
    // Tab 1 stays available, and its reader name is the tab text without "&" and the outer blanks.
    QAccessibleInterface* sources = QAccessible::queryAccessibleInterface(w.SSTab1->tabBar())->child(1);
    QVERIFY(!sources->state().disabled);
    QCOMPARE(sources->text(QAccessible::Name),
             w.SSTab1->tabText(1).remove(QLatin1Char('&')).trimmed());
    QVERIFY(!QAccessible::queryAccessibleInterface(w.SSTab1->widget(1))->state().disabled);
}

// A screen reader names a button by what it does, whichever page or mode shows it: no two
// buttons of the window answer to one name.
void tst_frmMain_BackUp_Layout::everyButtonHasANameOfItsOwn()
{
    frmMain_BackUp w;
    QMap<QString, QString> owners;
    QStringList faults;
    for (QAbstractButton* button : w.findChildren<QAbstractButton*>()) {
        // Radio buttons, check boxes, Command1 and Qt's internal "qt_" buttons are left out; only
        // the remaining buttons must have distinct names.
        if (qobject_cast<QRadioButton*>(button) || button->inherits("QCheckBox")
            || button == w.Command1 || button->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(button);
        // The scroll arrows of tab bars and scroll bars are internal parts and are skipped.
        if (!reader || button->parentWidget()->inherits("QTabBar")
            || button->parentWidget()->inherits("QScrollBar"))
            continue;
        const QString name = reader->text(QAccessible::Name).remove(QLatin1Char('&')).simplified();
        // A button without an object name is reported by its reader name instead.
        const QString who = button->objectName().isEmpty() ? name : button->objectName();
        if (name.isEmpty() || name == QStringLiteral("..."))
            faults << QStringLiteral("no name: ") + who;
        else if (owners.contains(name))
            faults << QStringLiteral("\"%1\" twice: %2 and %3").arg(name, owners.value(name), who);
        owners.insert(name, who);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    // Requiring more than 20 distinct names catches filters that would skip nearly every button
    // and pass vacuously.
    QVERIFY(owners.size() > 20);
}

// A screen reader finds a window named by its title, tabs named without the blanks their
// captions begin with, a name for every toolbar button, and no Tab stop it cannot name.
void tst_frmMain_BackUp_Layout::theReaderSeesTheWindowAsItIs()
{
    frmMain_BackUp w;
    w.setWindowTitle(QStringLiteral("Quillaro"));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Quillaro"));
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(w.SSTab1->tabBar());
    for (int tab = 0; tab < w.SSTab1->count(); ++tab) {
        // Each tab caption must begin with a blank, and the reader's name must be that caption
        // trimmed.
        QVERIFY(w.SSTab1->tabText(tab).startsWith(QLatin1Char(' ')));
        QCOMPARE(bar->child(tab)->text(QAccessible::Name), w.SSTab1->tabText(tab).trimmed());
    }
    w.resize(200, 400); // the toolbar's overflow button shows
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (QToolButton* button : w.tbTools->findChildren<QToolButton*>()) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(button);
        QVERIFY2(reader && !reader->text(QAccessible::Name).isEmpty(),
                 qPrintable(button->objectName()));
    }
    w.resize(1024, 768);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // From the focused tab bar, one Tab must land inside the current page. Landing on the
    // QScrollArea itself would be a stop that readers cannot name.
    for (int tab = 0; tab < w.SSTab1->count(); ++tab) {
        w.SSTab1->setCurrentIndex(tab);
        w.SSTab1->tabBar()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* first = QApplication::focusWidget();
        QVERIFY(first && w.SSTab1->widget(tab)->isAncestorOf(first));
        QVERIFY2(!qobject_cast<QScrollArea*>(first), qPrintable(w.SSTab1->tabText(tab)));
    }
}

// What a screen reader says for each control that can take the focus, on any page, the parts
// inside a control (a box's text field) included; the controls named here by their caption,
// whatever they show.
void tst_frmMain_BackUp_Layout::everyFocusableControlIsNamedForReaders_data()
{
    QTest::addColumn<QString>("control"); // object name; ".bar" or ".edit": its tab bar, its text field
    QTest::addColumn<QString>("name");
    QTest::newRow("main tab bar") << QStringLiteral("SSTab1.bar") << QStringLiteral("Pages");
    QTest::newRow("schedule tab bar") << QStringLiteral("SSTab2.bar") << QStringLiteral("Schedule pages");
    QTest::newRow("profile box") << QStringLiteral("cmbProfiles") << QStringLiteral("Profile");
    QTest::newRow("profile text field") << QStringLiteral("cmbProfiles.edit") << QStringLiteral("Profile");
}

void tst_frmMain_BackUp_Layout::everyFocusableControlIsNamedForReaders()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    frmMain_BackUp w;
    // Setting the edit text gives the combo a value for the last check in this row.
    w.cmbProfiles->setEditText(QStringLiteral("Docs"));
    QStringList unnamed;
    for (QWidget* widget : w.findChildren<QWidget*>()) {
        // A combo box's list is a window of its own while it is open.
        if (widget->focusPolicy() == Qt::NoFocus || widget->window() != &w)
            continue;
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(widget);
        if (!reader || reader->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ')
                           + widget->objectName() + QStringLiteral(" in ")
                           + widget->parentWidget()->objectName();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    // The part before the first "." is the object name; the suffix selects the tab widget's bar or
    // the combo's line edit.
    QWidget* target = w.findChild<QWidget*>(control.section(QLatin1Char('.'), 0, 0));
    QVERIFY(target);
    if (control.endsWith(QStringLiteral(".bar")))
        target = qobject_cast<QTabWidget*>(target)->tabBar();
    else if (control.endsWith(QStringLiteral(".edit")))
        target = qobject_cast<QComboBox*>(target)->lineEdit();
    // The target must take focus itself or pass it on through a focus proxy.
    QVERIFY(target->focusPolicy() != Qt::NoFocus || target->focusProxy());
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(target);
    QCOMPARE(reader->text(QAccessible::Name), name);
    if (target == w.cmbProfiles)
        QCOMPARE(reader->text(QAccessible::Value), QStringLiteral("Docs"));
}

// On the " Schedule" page Ctrl+Tab first goes to the other inner page, then on through the
// window's pages; Ctrl+Shift+Tab the same way back.
void tst_frmMain_BackUp_Layout::ctrlTabGoesOnFromTheSchedulePage_data()
{
    QTest::addColumn<int>("innerPage");
    QTest::addColumn<bool>("back");
    QTest::addColumn<int>("pageAfter");
    QTest::addColumn<int>("innerPageAfter");
    // Page 5 holds two inner pages. Forward from inner 0 moves to inner 1; forward from inner 1
    // wraps to page 0. Back from inner 1 returns to inner 0; back from inner 0 goes to page 4. The
    // inner index stays where it was when the outer page changes.
    QTest::newRow("scheduler, forward") << 0 << false << 5 << 1;
    QTest::newRow("shutdown utility, forward") << 1 << false << 0 << 1;
    QTest::newRow("shutdown utility, back") << 1 << true << 5 << 0;
    QTest::newRow("scheduler, back") << 0 << true << 4 << 0;
}

void tst_frmMain_BackUp_Layout::ctrlTabGoesOnFromTheSchedulePage()
{
    QFETCH(int, innerPage);
    QFETCH(bool, back);
    QFETCH(int, pageAfter);
    QFETCH(int, innerPageAfter);
    frmMain_BackUp w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.SSTab1->setCurrentIndex(5);
    w.SSTab2->setCurrentIndex(innerPage);
    QWidget* inside = nullptr;
    // Focus starts on the first child that takes Tab focus and is visible and enabled, in
    // findChildren order.
    for (QWidget* c : w.SSTab2->currentWidget()->findChildren<QWidget*>()) {
        if ((c->focusPolicy() & Qt::TabFocus) && c->isVisible() && c->isEnabled()) {
            inside = c;
            break;
        }
    }
    QVERIFY(inside);
    inside->setFocus();
    // Focus may settle on a child of the chosen widget, such as through a focus proxy, hence the
    // ancestor test.
    QTRY_VERIFY(inside->hasFocus() || inside->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                    back ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    QCOMPARE(w.SSTab1->currentIndex(), pageAfter);
    QCOMPARE(w.SSTab2->currentIndex(), innerPageAfter);
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    // After the keystroke, focus must be inside the new current page or on the main tab bar.
    QVERIFY2(w.SSTab1->currentWidget()->isAncestorOf(focused) || focused == w.SSTab1->tabBar(),
             qPrintable(focused->objectName()));
}

// The shipped English texts speak of the system the program runs on.
void tst_frmMain_BackUp_Layout::textsSpeakOfThisSystem()
{
    frmMain_BackUp w;
    QStringList faults;
    // Any match anywhere in a text is a fault. Because of \b, ".exe" matches only as a whole word,
    // so ".exec" passes.
    static const QRegularExpression other(
        QStringLiteral("Windows|\\.exe\\b|Administrator|your PC|Tendravel|system registry|"
                       "\\.reg file|Outlook"));
    auto check = [&](const QObject* control, const QString& text) {
        if (other.match(text).hasMatch())
            faults << control->objectName() + QStringLiteral(": ") + text;
    };
    // Every widget is searched, including hidden ones and those on withdrawn pages, for its
    // tooltip, button text, label text and group box title.
    for (const QWidget* control : w.findChildren<QWidget*>()) {
        check(control, control->toolTip());
        if (const auto* button = qobject_cast<const QAbstractButton*>(control))
            check(control, button->text());
        if (const auto* label = qobject_cast<const QLabel*>(control))
            check(control, label->text());
        if (const auto* frame = qobject_cast<const QGroupBox*>(control))
            check(control, frame->title());
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

// Tests run on the offscreen platform; give it a desktop larger than 1024x768, or the one
// QUILLARO_TEST_SCREEN names ("1024x768").
int main(int argc, char** argv)
{
    // A value of "1024x768" splits into two parts. An unset variable, or anything else that does
    // not give exactly two parts, falls back to 1920x1200. The parts are not checked for being
    // numbers.
    const QList<QByteArray> size = qgetenv("QUILLARO_TEST_SCREEN").split('x');
    const QByteArray width = size.size() == 2 ? size[0] : QByteArray("1920");
    const QByteArray height = size.size() == 2 ? size[1] : QByteArray("1200");
    // The process id in the name keeps parallel runs from sharing one config file.
    const QString config = QDir::temp().filePath(
        QStringLiteral("quillaro-layout-screen-%1.json").arg(QCoreApplication::applicationPid()));
    QFile file(config);
    // Exit code 2 means no test ran because the config could not be written.
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    // One screen at the origin with 96 DPI and a device pixel ratio of 1, so the sizes in the
    // tests are plain pixels.
    file.write(R"({"screens":[{"name":"desk","x":0,"y":0,"width":)" + width + R"(,"height":)"
               + height + R"(,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    file.close();
    // This must be set before the QApplication is built, because the platform plugin is chosen at
    // construction.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    tst_frmMain_BackUp_Layout test;
    const int result = QTest::qExec(&test, argc, argv);
    // The config is removed once all tests have run, and qExec's result is the exit code.
    QFile::remove(config);
    return result;
}

#include "tst_frmMain_BackUp_Layout.moc"
