/*
 * FtpTransfer hands each FTP operation to an FtpSession that the FTP module creates through
 * Modules::entry, or to a MissingFtpSession that refuses everything when the module cannot be
 * loaded. Logon, timeout and stop check are kept in Private, replayed onto the session when it is
 * made, and passed on at once if it already exists. Every operation goes through start(), which
 * clears the last locally met failure. A download writes into a private file beside its target.
 * When the module reports an end state through emitState, settled() places or removes that file
 * before stateChanged is emitted.
 */
#include "FtpTransfer.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <unistd.h>

#include <QFile>

#include "FtpSession.h"
#include "Modules.h"
#include "PrivateFile.h"

namespace {

// In place of the real session when the FTP module cannot be loaded: every operation is
// refused with the reason.
class MissingFtpSession final : public FtpSession
{
public:
    explicit MissingFtpSession(QString why)
        : m_why(std::move(why))
    {
    }
    void setLogon(const FtpLogon& /*logon*/) override {}
    void setRequestTimeout(int /*seconds*/) override {}
    bool list(const FtpFolder& /*folder*/) override { return false; }
    bool makeDirectory(const FtpFolder& /*parent*/, const QString& /*name*/) override { return false; }
    bool changeDirectory(const FtpFolder& /*folder*/) override { return false; }
    bool upload(const QString& /*localPath*/, const FtpFolder& /*folder*/, const QString& /*name*/,
                const std::optional<FtpFileFacts>& /*replaces*/) override
    {
        return false;
    }
    bool download(const FtpFolder& /*folder*/, const QString& /*name*/, QIODevice* /*target*/) override
    {
        return false;
    }
    bool remove(const FtpFolder& /*folder*/, const QString& /*name*/) override { return false; }
    bool look(const FtpFolder& /*folder*/, const QString& /*name*/) override { return false; }
    void setStopCheck(std::function<bool()> /*stop*/) override {}
    void close() override {}
    bool isBusy() const override { return false; }
    bool succeeded() const override { return false; }
    int responseCode() const override { return 0; }
    // The load error from Modules::entry becomes the response text, so a refused operation still
    // tells why.
    QString responseText() const override { return m_why; }
    QStringList listing() const override { return {}; }
    FtpFileFacts facts() const override { return {}; }
    FtpEnding ending() const override { return FtpEnding::Failed; }

private:
    QString m_why;
};

// Puts a whole download at its name. The rename takes the name itself, never what a link
// there points at; a name another user holds is left as it is.
QString placed(const QString& working, const QString& target)
{
    QString why;
    // Only Self and Nobody fall through, meaning an own file or a free name may be taken by the
    // rename.
    switch (PrivateFile::holderOf(target, &why)) {
    case PrivateFile::Holder::Other:
        return QStringLiteral("another user's file or a link holds the name: ") + target;
    case PrivateFile::Holder::Unreachable:
        return QStringLiteral("cannot write ") + target + QStringLiteral(": ") + why;
    case PrivateFile::Holder::Self:
    case PrivateFile::Holder::Nobody:
        break;
    }
    // POSIX rename replaces an existing target in one step, so the name never holds a partial
    // file.
    if (::rename(QFile::encodeName(working).constData(), QFile::encodeName(target).constData()) != 0)
        return QStringLiteral("cannot write ") + target + QStringLiteral(": ")
               + QString::fromLocal8Bit(std::strerror(errno));
    // An empty string means the file was placed; settled() treats anything else as a failure.
    return {};
}

} // namespace

// The session is made, and the module loaded, by the first operation: a window that never
// transfers anything loads no FTP library.
struct FtpTransfer::Private
{
    // A download under way: a private file beside its name, which it takes once whole.
    struct Download
    {
        std::unique_ptr<QFile> file;
        QString working;
        // The path the caller asked for, which working replaces once the download is whole.
        QString target;
    };

    FtpLogon logon;
    // Used until setRequestTimeout changes it, and applied to a session only when one is made.
    int timeoutSeconds = 60;
    std::function<bool()> stop;
    std::unique_ptr<FtpSession> session;
    // Set only from a started download to its end state; while it is set, a second download is
    // refused.
    std::optional<Download> download;
    QString failure; // of the last operation, met here rather than by the session
};

void FtpTransfer::emitState(QObject* owner, int state)
{
    // The owner is always this FtpTransfer, because session() passes this to the module's create
    // function.
    auto* transfer = static_cast<FtpTransfer*>(owner);
    emit transfer->stateChanged(transfer->settled(state));
}

// The end of a download places its file or removes it, before anyone hears of the end.
int FtpTransfer::settled(int state)
{
    // States other than the two end states pass unchanged, as does any state when no download is
    // under way.
    if (!d->download || (state != FtpState::ResponseCompleted && state != FtpState::Error))
        return state;
    // The download is taken out and cleared first, so it is settled only once.
    const Private::Download done = std::move(*d->download);
    d->download.reset();
    // The flush comes before close so that a write error is still seen, and errorString is read
    // before close can reset it.
    const bool written = done.file->flush();
    const QString why = done.file->errorString();
    done.file->close();
    // On ResponseCompleted, a good flush and an empty result from placed() keep the state as it
    // is; any failure turns it into Error and deletes the working file. On Error, failure keeps
    // whatever it held.
    if (state == FtpState::ResponseCompleted)
        d->failure = written ? placed(done.working, done.target)
                             : QStringLiteral("cannot write ") + done.target + QStringLiteral(": ") + why;
    if (state == FtpState::ResponseCompleted && d->failure.isEmpty())
        return state;
    (void)PrivateFile::removeOwn(done.working);
    return FtpState::Error;
}

FtpTransfer::FtpTransfer(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
}

FtpTransfer::~FtpTransfer()
{
    // The session is destroyed first, as it may still hold the download's QFile.
    d->session.reset();
    if (d->download)
        (void)PrivateFile::removeOwn(d->download->working);
}

FtpSession& FtpTransfer::start()
{
    d->failure.clear();
    return session();
}

FtpSession& FtpTransfer::session()
{
    // The module is loaded once, on the first operation; later calls reuse the same session.
    if (!d->session) {
        QString error;
        const auto create = reinterpret_cast<FtpModule::Create>(
            Modules::entry(FtpModule::kName, FtpModule::kCreate, &error));
        if (create)
            d->session.reset(create(this, emitState));
        else
            d->session = std::make_unique<MissingFtpSession>(error);
        // Settings made before the session existed are replayed here.
        d->session->setLogon(d->logon);
        d->session->setRequestTimeout(d->timeoutSeconds);
        d->session->setStopCheck(d->stop);
    }
    return *d->session;
}

void FtpTransfer::setLogon(const FtpLogon& logon)
{
    d->logon = logon;
    if (d->session)
        d->session->setLogon(logon);
}

void FtpTransfer::setRequestTimeout(int seconds)
{
    // The value is clamped to at least one second; for example, 0 or -5 becomes 1.
    d->timeoutSeconds = qMax(1, seconds);
    if (d->session)
        d->session->setRequestTimeout(d->timeoutSeconds);
}

void FtpTransfer::setStopCheck(std::function<bool()> stop)
{
    d->stop = std::move(stop);
    if (d->session)
        d->session->setStopCheck(d->stop);
}

bool FtpTransfer::isBusy() const { return d->session && d->session->isBusy(); }
bool FtpTransfer::succeeded() const
{
    // A local failure outweighs the session, and with no session yet the result counts as success.
    return d->failure.isEmpty() && (!d->session || d->session->succeeded());
}
int FtpTransfer::responseCode() const { return d->session ? d->session->responseCode() : 0; }
QString FtpTransfer::responseText() const
{
    if (!d->failure.isEmpty())
        return d->failure;
    return d->session ? d->session->responseText() : QString();
}
QStringList FtpTransfer::listing() const { return d->session ? d->session->listing() : QStringList(); }
FtpFileFacts FtpTransfer::facts() const { return d->session ? d->session->facts() : FtpFileFacts(); }
// With nothing run yet, the ending is Done rather than Failed.
FtpEnding FtpTransfer::ending() const { return d->session ? d->session->ending() : FtpEnding::Done; }

bool FtpTransfer::list(const FtpFolder& folder) { return start().list(folder); }

bool FtpTransfer::makeDirectory(const FtpFolder& parent, const QString& name)
{
    return start().makeDirectory(parent, name);
}

bool FtpTransfer::changeDirectory(const FtpFolder& folder) { return start().changeDirectory(folder); }

bool FtpTransfer::upload(const QString& localPath, const FtpFolder& folder, const QString& name,
                         const std::optional<FtpFileFacts>& replaces)
{
    return start().upload(localPath, folder, name, replaces);
}

bool FtpTransfer::download(const FtpFolder& folder, const QString& name, const QString& localPath)
{
    FtpSession& session = start();
    // A download still set has not reached its end state; the failure is recorded here because the
    // session never saw this call.
    if (d->download) {
        d->failure = QStringLiteral("the transfer control is still executing the last request");
        return false;
    }
    Private::Download download{std::make_unique<QFile>(), {}, localPath};
    // openBeside fills working with the private file's path.
    const PrivateFile::Opened opened = PrivateFile::openBeside(localPath, &download.working);
    if (!opened.ok()) {
        d->failure = QStringLiteral("cannot write ") + localPath + QStringLiteral(": ") + opened.error;
        return false;
    }
    // With AutoCloseHandle, closing the QFile closes the descriptor; if open fails, the descriptor
    // is closed by hand.
    if (!download.file->open(opened.fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        d->failure = QStringLiteral("cannot write ") + localPath + QStringLiteral(": ") + download.file->errorString();
        (void)PrivateFile::removeOwn(download.working);
        return false;
    }
    // The raw pointer is taken before the move, since moving the unique_ptr leaves the QFile
    // object where it is.
    QFile* file = download.file.get();
    d->download = std::move(download);
    if (session.download(folder, name, file))
        return true;
    // The session refused the download, so the working file is closed, deleted and forgotten here.
    file->close();
    (void)PrivateFile::removeOwn(d->download->working);
    d->download.reset();
    return false;
}

bool FtpTransfer::remove(const FtpFolder& folder, const QString& name) { return start().remove(folder, name); }

bool FtpTransfer::look(const FtpFolder& folder, const QString& name) { return start().look(folder, name); }

// Closing what never connected tells the same states, without loading anything.
void FtpTransfer::close()
{
    // An open session reports its own closing states through the callback.
    if (d->session) {
        d->session->close();
        return;
    }
    emit stateChanged(FtpState::Disconnecting);
    emit stateChanged(FtpState::Disconnected);
}
