/*
 * Replaces Qt's default accessibility interfaces for tab bars, combo boxes and top-level windows
 * of class frmMain_BackUp by installing three factories that Qt consults when it needs an
 * interface for an object. A tab bar becomes a TabList whose children are TabButton objects, made
 * on first request, registered with Qt and cached by tab index until the list is destroyed. A
 * combo box becomes a LabelledComboBox that separates its name from its current value. install
 * must run before screen readers query the widgets, and repeated calls register nothing twice.
 */
#include "AccessibleRoles.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>

namespace {

// Stands for one tab, found by its bar and index; it has no QObject of its own, so its
// registration is owned and released by TabList.
class TabButton final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TabButton(QTabBar* bar, int index)
        : m_bar(bar)
        , m_index(index)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is offered; any other interface type yields nullptr.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    // QPointer turns null once the bar is destroyed, and removing tabs can leave m_index at or
    // past count(); either makes the tab invalid.
    [[nodiscard]] bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::PageTab; }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // Starting from the bar's state lets a disabled or hidden bar carry over to every tab; the
        // tab's own flags are then ORed in.
        s = parent()->state();
        // The current tab is reported as both focused and selected, e.g. with currentIndex 2 only
        // the tab with index 2 has both set.
        s.focused = s.selected = m_index == m_bar->currentIndex();
        s.disabled = s.disabled || !m_bar->isTabEnabled(m_index);
        s.invisible = s.invisible || !m_bar->isTabVisible(m_index);
        s.selectable = !s.disabled;
        s.focusable = s.focusable && !s.disabled;
        return s;
    }
    [[nodiscard]] QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect tab = m_bar->tabRect(m_index);
        // tabRect is in bar coordinates, so only the corner is mapped to the screen; the size is
        // unchanged.
        return {m_bar->mapToGlobal(tab.topLeft()), tab.size()};
    }
    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        if (kind == QAccessible::Description)
            return m_bar->tabToolTip(m_index);
        if (kind != QAccessible::Name)
            return {};
        // The captions keep their leading blanks on screen; a reader says the name alone.
        const QString name = m_bar->accessibleTabName(m_index);
        // With no accessible name set, a caption "  &Files" loses the mnemonic to give "  Files"
        // and is trimmed to "Files".
        return name.isEmpty() ? QString(m_bar->tabText(m_index)).remove(QLatin1Char('&')).trimmed()
                              : name;
    }
    // Names come from the bar, so setting text is ignored.
    void setText(QAccessible::Text, const QString&) override {}
    [[nodiscard]] QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_bar.data());
    }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    [[nodiscard]] QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Pressing selects the tab, but never a disabled one.
        if (isValid() && name == pressAction() && m_bar->isTabEnabled(m_index))
            m_bar->setCurrentIndex(m_index);
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString&) const override { return {}; }

    [[nodiscard]] int index() const { return m_index; }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

class TabList final : public QAccessibleWidget
{
public:
    explicit TabList(QTabBar* bar)
        : QAccessibleWidget(bar, QAccessible::PageTabList)
    {
    }
    ~TabList() override
    {
        // The registry owns each TabButton created in child(), so deleting by id frees them
        // together with the list.
        for (const QAccessible::Id id : std::as_const(m_tabs))
            QAccessible::deleteAccessibleInterface(id);
    }

    [[nodiscard]] int childCount() const override { return bar()->count(); }
    [[nodiscard]] QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= bar()->count())
            return nullptr;
        // A cached interface is reused while its id still resolves; otherwise a new TabButton is
        // made and its id replaces the entry for that index.
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(m_tabs.value(index)))
            return known;
        auto* tab = new TabButton(bar(), index);
        m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override
    {
        // These checks guard the static_cast: only a page tab whose parent is this list can be a
        // TabButton made here.
        if (!child || child->role() != QAccessible::PageTab || child->parent() != this)
            return -1;
        return static_cast<const TabButton*>(child)->index();
    }
    [[nodiscard]] QAccessibleInterface* focusChild() const override
    {
        // With no tabs currentIndex is -1, which child() turns into nullptr.
        return child(bar()->currentIndex());
    }

private:
    [[nodiscard]] QTabBar* bar() const { return static_cast<QTabBar*>(object()); }
    // Mutable because the const child() fills it; keyed by tab index, not by tab identity.
    mutable QHash<int, QAccessible::Id> m_tabs;
};

// On this system Qt names a combo box by its value, whatever name or caption it has: "Docs"
// for the profile box. Here a box is called by its own name or its caption label and tells its
// value as a value; only a box without either is called by its value. The rest is Qt's combo
// box: the list and the text field as children, the popup as action.
class LabelledComboBox final : public QAccessibleWidget
{
public:
    explicit LabelledComboBox(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {
    }

    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        // An editable box reports what is typed in its field, which can differ from the selected
        // item's text.
        const QString value = box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
        if (kind == QAccessible::Value)
            return value;
        const QString own = QAccessibleWidget::text(kind);
        // Only the Name falls back to the value: a box named "Profile" showing "Docs" gives Name
        // "Profile" and Value "Docs", while an unnamed, unlabelled one gives Name "Docs".
        return own.isEmpty() && kind == QAccessible::Name ? value : own;
    }
    // Child 0 is the popup list; child 1, the text field, exists only while the box is editable.
    [[nodiscard]] int childCount() const override { return box()->isEditable() ? 2 : 1; }
    [[nodiscard]] QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->object() == box()->view())
            return 0;
        return box()->isEditable() && child->object() == box()->lineEdit() ? 1 : -1;
    }
    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override
    {
        // Only the text field is hit-tested; the list is never returned from here.
        if (box()->isEditable() && box()->lineEdit()->rect().contains(x, y))
            return child(1);
        return nullptr;
    }
    // The text field takes no focus of its own: the box is its focus proxy.
    [[nodiscard]] QAccessibleInterface* focusChild() const override
    {
        return box()->isEditable() ? child(1) : nullptr;
    }
    [[nodiscard]] QStringList actionNames() const override
    {
        return {showMenuAction(), pressAction()};
    }
    void doAction(const QString& name) override
    {
        // Both accepted actions toggle the popup; any other name does nothing.
        if (name != showMenuAction() && name != pressAction())
            return;
        // A visible view means the popup is open, so the same action closes it.
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    [[nodiscard]] QComboBox* box() const { return static_cast<QComboBox*>(object()); }
};

// Qt passes the class name; returning nullptr leaves the object to other factories or Qt's
// defaults.
QAccessibleInterface* comboBoxFor(const QString& className, QObject* object)
{
    if (className != QLatin1String("QComboBox") || !object || !object->isWidgetType())
        return nullptr;
    return new LabelledComboBox(static_cast<QComboBox*>(object));
}

QAccessibleInterface* tabListFor(const QString& className, QObject* object)
{
    if (className != QLatin1String("QTabBar") || !object || !object->isWidgetType())
        return nullptr;
    return new TabList(static_cast<QTabBar*>(object));
}

// A window of the program's own made of a plain widget would be a "filler" to a reader, which
// then names no window at all; it is a window, named by its title.
QAccessibleInterface* windowFor(const QString& className, QObject* object)
{
    // The isWindow check leaves the same class embedded inside another widget to the defaults.
    if (className != QLatin1String("frmMain_BackUp") || !object || !object->isWidgetType()
        || !static_cast<QWidget*>(object)->isWindow())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

} // namespace

void AccessibleRoles::install()
{
    // A function-local static is initialised once, even across threads, so each factory is
    // installed a single time however often install is called.
    static const bool installed = [] {
        QAccessible::installFactory(tabListFor);
        QAccessible::installFactory(comboBoxFor);
        QAccessible::installFactory(windowFor);
        return true;
    }();
    (void)installed;
}
