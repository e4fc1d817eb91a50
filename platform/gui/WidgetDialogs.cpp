/*
 * Shows the program's modal dialogs with Qt widgets: message boxes, a folder picker, an open-file
 * picker and a text prompt. Each picker first calls its installed answer function, which lives in
 * a function-local static and is set through the matching setter. Only when no answer is installed
 * does a picker check MessageBoxSeam::isUnattended, which returns a null string instead of opening
 * a dialog. Message boxes reach the screen only after installMessageBoxPresenter hands present to
 * MessageBoxSeam, which then calls it for each request.
 */
#include "WidgetDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "MessageBox.h"

namespace {

// A function-local static exists from its first use, whatever the static initialisation order; an
// empty function means no answer is installed.
WidgetDialogs::FolderAnswer& folderAnswer()
{
    static WidgetDialogs::FolderAnswer answer;
    return answer;
}

WidgetDialogs::TextAnswer& textAnswer()
{
    static WidgetDialogs::TextAnswer answer;
    return answer;
}

WidgetDialogs::OpenFileAnswer& openFileAnswer()
{
    static WidgetDialogs::OpenFileAnswer answer;
    return answer;
}

// MsgIcon::None and any value outside the listed cases fall through to NoIcon.
QMessageBox::Icon toQtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonMap {
    QMessageBox::StandardButton qt;
    MsgResult result;
};

// Gives the Qt buttons of a set in the order they are added, each paired with the result it stands
// for; Ok and any unlisted value give a single Ok button. The order matters because present
// matches request.captions to it by position.
QList<ButtonMap> buttonsOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OkCancel:
        return {{QMessageBox::Ok, MsgResult::Ok}, {QMessageBox::Cancel, MsgResult::Cancel}};
    case MsgButtons::AbortRetryIgnore:
        return {{QMessageBox::Abort, MsgResult::Abort},
                {QMessageBox::Retry, MsgResult::Retry},
                {QMessageBox::Ignore, MsgResult::Ignore}};
    case MsgButtons::YesNoCancel:
        return {{QMessageBox::Yes, MsgResult::Yes},
                {QMessageBox::No, MsgResult::No},
                {QMessageBox::Cancel, MsgResult::Cancel}};
    case MsgButtons::YesNo:
        return {{QMessageBox::Yes, MsgResult::Yes}, {QMessageBox::No, MsgResult::No}};
    case MsgButtons::RetryCancel:
        return {{QMessageBox::Retry, MsgResult::Retry}, {QMessageBox::Cancel, MsgResult::Cancel}};
    case MsgButtons::Ok:
        break;
    }
    return {{QMessageBox::Ok, MsgResult::Ok}};
}

// A question a user answers with Enter or Space at once removes, overwrites or ends nothing:
// No is its default, Cancel where there is one beside Yes and No. OK and Retry go on with the
// work and stay the default of their boxes.
QMessageBox::StandardButton defaultButton(MsgButtons buttons)
{
    if (buttons == MsgButtons::YesNoCancel)
        return QMessageBox::Cancel;
    if (buttons == MsgButtons::YesNo)
        return QMessageBox::No;
    // The other sets default to their first listed button, e.g. OkCancel gives Ok and RetryCancel
    // gives Retry.
    return buttonsOf(buttons).first().qt;
}

// Relabels the first request.captions.size() buttons in order, so extra captions are ignored and
// missing ones keep Qt's text. exec returns the clicked StandardButton, which is mapped back to a
// MsgResult; a value that matches no added button gives the seam's safe answer for the set.
MsgResult present(const MsgRequest& request)
{
    QMessageBox box(toQtIcon(request.icon), request.title, request.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    const QList<ButtonMap> map = buttonsOf(request.buttons);
    for (qsizetype i = 0; i < map.size(); ++i) {
        QPushButton* added = box.addButton(map.at(i).qt);
        if (i < request.captions.size())
            added->setText(request.captions.at(i));
    }
    box.setDefaultButton(defaultButton(request.buttons));
    const int chosen = box.exec();
    for (const ButtonMap& b : map) {
        if (chosen == b.qt)
            return b.result;
    }
    return MessageBoxSeam::safeAnswer(request.buttons);
}

} // namespace

namespace WidgetDialogs {

// Until this runs, MessageBoxSeam never calls present.
void installMessageBoxPresenter() { MessageBoxSeam::setPresenter(present); }

QString chooseFolder(QWidget* owner, const QString& prompt, const QString& start)
{
    // An installed answer decides the result even in unattended mode, and no dialog opens.
    if (folderAnswer())
        return folderAnswer()(prompt, start);
    // Unattended runs get a null string, the same as a cancelled dialog, so callers need only one
    // check.
    if (MessageBoxSeam::isUnattended())
        return {};
    return QFileDialog::getExistingDirectory(owner, prompt, start, QFileDialog::ShowDirsOnly);
}

QString chooseOpenFile(QWidget* owner, const QString& title, const QString& filter,
                       const QString& start)
{
    if (openFileAnswer())
        return openFileAnswer()(title, filter);
    if (MessageBoxSeam::isUnattended())
        return {};
    return QFileDialog::getOpenFileName(owner, title, start, filter);
}

void setFolderAnswer(FolderAnswer answer) { folderAnswer() = std::move(answer); }
void setOpenFileAnswer(OpenFileAnswer answer) { openFileAnswer() = std::move(answer); }

QString askText(QWidget* owner, const QString& prompt, const QString& title,
                const QString& proposed)
{
    if (textAnswer())
        return textAnswer()(prompt, title, proposed);
    if (MessageBoxSeam::isUnattended())
        return {};
    bool ok = false;
    const QString text
        = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, proposed, &ok);
    // An empty answer given with OK is still an answer; only a cancel gives the null text.
    if (!ok)
        return {};
    // The text is made non-null, so an OK on an empty field gives "" rather than QString();
    // isNull() then marks only a cancel or an unattended run.
    return text.isNull() ? QStringLiteral("") : text;
}

void setTextAnswer(TextAnswer answer) { textAnswer() = std::move(answer); }

} // namespace WidgetDialogs
