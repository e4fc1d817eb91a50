/*
 * Builds the controls and layouts of the window's pages. Each control helper creates a Qt widget
 * parented to the given widget, passes it through named() with its name where one is given, and
 * returns it so the caller can place it in a layout from columnOf, gridOf or rowOf. Caption labels
 * take their control's object name, and status labels carry a property that isStatusLabel reads
 * back.
 */
#include "FormLayout.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

QString caption(const char* text) { return QString::fromUtf8(text); }

QLabel* plainLabel(const char* text, QWidget* parent) { return new QLabel(caption(text), parent); }

QLabel* captionFor(const QString& text, QWidget* control, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The label's mnemonic key moves the focus to this control.
    label->setBuddy(control);
    // Named after its control, so that the language master file can list it.
    if (!control->objectName().isEmpty())
        label->setObjectName(QStringLiteral("lbl") + control->objectName());
    return label;
}

QCheckBox* checkBox(const char* name, const char* text, QWidget* parent)
{
    return named(new QCheckBox(caption(text), parent), name);
}

QLineEdit* textBox(const char* name, QWidget* parent) { return named(new QLineEdit(parent), name); }

QLineEdit* numberBox(const char* name, QWidget* parent)
{
    QLineEdit* box = textBox(name, parent);
    // Ten digits' width plus 12 pixels for the box's frame and margins: if a zero is 7 pixels
    // wide, the box is at most 82 pixels wide.
    box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12);
    return box;
}

QPushButton* button(const char* name, const char* text, QWidget* parent)
{
    return named(new QPushButton(caption(text), parent), name);
}

QPushButton* browseButton(const char* name, const QString& readerName, QWidget* parent)
{
    QPushButton* browse = button(name, "...", parent);
    // Keeps the button from widening beyond what its "..." caption needs.
    browse->setMaximumWidth(browse->minimumSizeHint().width());
    nameForReaders(browse, readerName);
    return browse;
}

QGroupBox* frame(const char* name, const char* text, QWidget* parent)
{
    return named(new QGroupBox(caption(text), parent), name);
}

QLabel* statusLabel(const char* name, QWidget* parent)
{
    auto* label = named(new QLabel(parent), name);
    label->setProperty("statusOnly", true);
    return label;
}

// A control that never had the property returns an invalid value, which reads as false.
bool isStatusLabel(const QObject* control) { return control->property("statusOnly").toBool(); }

QVBoxLayout* columnOf(QWidget* container) { return new QVBoxLayout(container); }

QGridLayout* gridOf(QWidget* container) { return new QGridLayout(container); }

QHBoxLayout* rowOf(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    for (QWidget* widget : widgets) {
        // With rowOf({nullptr, ok}), the stretch comes first and pushes ok to the right edge.
        if (widget)
            row->addWidget(widget);
        else
            row->addStretch(1);
    }
    return row;
}

// The part of a control that takes the focus with it (a combo box's or a date box's text field,
// a tab control's tabs) is a stop of a reader too: it bears the control's name.
void nameForReaders(QWidget* control, const QString& name)
{
    control->setAccessibleName(name);
    QWidget* part = nullptr;
    if (auto* tabs = qobject_cast<QTabWidget*>(control))
        part = tabs->tabBar();
    else if (qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSpinBox*>(control))
        part = control->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    if (part)
        part->setAccessibleName(name);
}
