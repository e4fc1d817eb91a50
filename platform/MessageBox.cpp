/*
 * Every box passes through one process-wide State: the request is first recorded in the shown
 * list, then answered by the next scripted answer, else by the safe button when the run is
 * unattended or no presenter is installed, else by the presenter. Tests queue answers and read
 * back what was asked, the user interface installs the presenter, and an unattended run hands each
 * unshown text to the sink.
 */
#include "MessageBox.h"

#include <QList>

namespace {

struct State
{
    MessageBoxSeam::Presenter presenter;
    MessageBoxSeam::Sink sink;
    bool unattended = false;
    QList<MsgResult> script;
    QList<MsgRequest> shown;
};

State& state()
{
    // A function-local static is built on first use, so the seams work before any other setup has
    // run.
    static State s;
    return s;
}

} // namespace

MsgResult MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title)
{
    return MsgBox(text, buttons, icon, title, {});
}

MsgResult MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                 const QStringList& captions)
{
    State& s = state();
    // Line breaks of the Windows texts are one break here: a reader would say the "\r".
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const MsgRequest request{shown, buttons, icon, title, captions};
    s.shown.append(request);
    // A scripted answer wins over both the unattended policy and the presenter, and the request
    // has already been recorded either way.
    if (!s.script.isEmpty())
        return s.script.takeFirst();
    // With no presenter and no unattended flag, the safe button is still chosen, but the sink
    // receives nothing.
    if (s.unattended || !s.presenter) {
        if (s.unattended && s.sink)
            s.sink(request);
        return MessageBoxSeam::safeAnswer(buttons);
    }
    return s.presenter(request);
}

namespace MessageBoxSeam {

void setPresenter(Presenter presenter) { state().presenter = std::move(presenter); }
void setUnattendedSink(Sink sink) { state().sink = std::move(sink); }
void setUnattended(bool unattended) { state().unattended = unattended; }
bool isUnattended() { return state().unattended; }
void scriptAnswer(MsgResult answer) { state().script.append(answer); }
void clearScript() { state().script.clear(); }
const QList<MsgRequest>& shown() { return state().shown; }
void clearShown() { state().shown.clear(); }

MsgResult safeAnswer(MsgButtons buttons)
{
    // Example: YesNo gives No, and Ok leaves the switch and gives Ok.
    switch (buttons) {
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel:
        return MsgResult::Cancel;
    case MsgButtons::YesNo:
        return MsgResult::No;
    case MsgButtons::AbortRetryIgnore:
        return MsgResult::Abort;
    case MsgButtons::Ok:
        break;
    }
    return MsgResult::Ok;
}

} // namespace MessageBoxSeam
