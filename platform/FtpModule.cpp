// The FTP module: the transfer control's FTP side over libcurl, loaded for the first
// transfer.
#include <functional>
#include <map>
#include <vector>

#include <climits>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <curl/curl.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimeZone>

#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include "FtpListing.h"
#include "FtpSession.h"
#include "Modules.h"

namespace {

// A name for the partial upload that no archive pattern takes for an archive.
QString partialName(const QString& name) { return name + QStringLiteral(".part"); }
// A partial name of one upload alone: two runs uploading one name at once never write one file.
QString ownPartialName(const QString& name)
{
    return name + QLatin1Char('.')
           + QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))
           + QStringLiteral(".part");
}
// Where the earlier file of a name waits while a server that will not rename over it takes
// the new copy under that name.
QString asideName(const QString& name) { return name + QStringLiteral(".old"); }

QStringList renameCommands(const QString& from, const QString& to)
{
    return {QStringLiteral("RNFR ") + from, QStringLiteral("RNTO ") + to};
}

QByteArray folderUrl(const FtpLogon& logon, const FtpFolder& folder)
{
    const QString host = logon.host.trimmed();
    // An IPv6 address stands in brackets; a name goes in its ASCII form.
    const QByteArray hostPart = host.contains(QLatin1Char(':')) ? '[' + host.toLatin1() + ']' : QUrl::toAce(host);
    QByteArray url = "ftp://" + hostPart + ':' + QByteArray::number(logon.port) + '/';
    if (folder.fromRoot)
        url += "%2F";
    for (const QString& name : folder.names)
        url += QUrl::toPercentEncoding(name) + '/';
    return url;
}

QByteArray fileUrl(const FtpLogon& logon, const FtpFolder& folder, const QString& name)
{
    return folderUrl(logon, folder) + QUrl::toPercentEncoding(name);
}

} // namespace

namespace {

// One step is one request of libcurl; an operation is one step or a short chain of them.
struct Private
{
    QObject* q = nullptr;
    FtpModule::StateChanged stateChanged = nullptr;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    QTimer timer;
    std::map<curl_socket_t, std::pair<QPointer<QSocketNotifier>, QPointer<QSocketNotifier>>> sockets;
    curl_slist* quotes = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    FtpLogon logon;
    int timeoutSeconds = 60;
    bool busy = false;
    bool connected = false;
    bool ok = true;
    int code = 0;
    QString text;
    QString lastReply;
    QStringList names;

    QByteArray received;
    // Silence: what moved last (a reply, bytes handed over or taken, bytes the kernel sent on),
    // watched while a step runs; a step is given up only when nothing moved for the time-out.
    QTimer silenceWatch;
    QElapsedTimer lastMoved;
    std::vector<curl_socket_t> stepSockets;
    qint64 lastUnsent = 0;
    bool drainPaused = false;
    bool silenced = false; // the step ended for silence
    // Asked during a transfer step; true ends it.
    std::function<bool()> stopCheck;
    bool stoppable = false; // the step moves a file's bytes, which a stop ends
    FtpEnding ending = FtpEnding::Done;
    FtpFileFacts facts;

    QFile* source = nullptr;
    QIODevice* target = nullptr;
    // Decides what follows a finished step: another step, or the end of the operation.
    std::function<void(CURLcode)> onStepDone;

    ~Private()
    {
        dropHandles();
    }

    void dropHandles()
    {
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        easy = nullptr;
        multi = nullptr;
        for (auto& [socket, notifiers] : sockets) {
            delete notifiers.first;
            delete notifiers.second;
        }
        sockets.clear();
        clearQuotes();
        timer.stop();
        silenceWatch.stop();
    }

    void clearQuotes()
    {
        curl_slist_free_all(quotes);
        quotes = nullptr;
    }

    void ensureHandles()
    {
        if (multi)
            return;
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Private::socketCallback);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Private::timerCallback);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        easy = curl_easy_init();
    }

    static int socketCallback(CURL*, curl_socket_t socket, int what, void* self, void*)
    {
        static_cast<Private*>(self)->watch(socket, what);
        return 0;
    }

    static int timerCallback(CURLM*, long milliseconds, void* self)
    {
        auto* d = static_cast<Private*>(self);
        if (milliseconds < 0)
            d->timer.stop();
        else
            d->timer.start(int(milliseconds));
        return 0;
    }

    void watch(curl_socket_t socket, int what)
    {
        auto& [reader, writer] = sockets[socket];
        if (what == CURL_POLL_REMOVE) {
            for (QSocketNotifier* n : {reader.data(), writer.data()}) {
                if (n) {
                    n->setEnabled(false);
                    n->deleteLater();
                }
            }
            sockets.erase(socket);
            return;
        }
        if (!reader)
            reader = notifier(socket, QSocketNotifier::Read, CURL_CSELECT_IN);
        if (!writer)
            writer = notifier(socket, QSocketNotifier::Write, CURL_CSELECT_OUT);
        reader->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        writer->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    }

    QSocketNotifier* notifier(curl_socket_t socket, QSocketNotifier::Type type, int select)
    {
        auto* n = new QSocketNotifier(qintptr(socket), type, q);
        QObject::connect(n, &QSocketNotifier::activated, q, [this, socket, select] { drive(socket, select); });
        return n;
    }

    void drive(curl_socket_t socket, int select)
    {
        if (!multi)
            return;
        int running = 0;
        curl_multi_socket_action(multi, socket, select, &running);
        collect();
    }

    void collect()
    {
        int left = 0;
        while (CURLMsg* message = multi ? curl_multi_info_read(multi, &left) : nullptr) {
            if (message->msg != CURLMSG_DONE)
                continue;
            endStep(message->data.result);
            return;
        }
    }

    static size_t replyCallback(char* data, size_t size, size_t count, void* self)
    {
        auto* d = static_cast<Private*>(self);
        d->moved();
        const QString line = QString::fromUtf8(data, qsizetype(size * count)).trimmed();
        // The first refusal tells why a step failed; the replies to closing follow it.
        if (d->lastReply.isEmpty() && line.size() >= 3 && line.left(3).toInt() >= 400)
            d->lastReply = line;
        return size * count;
    }

    static size_t receiveCallback(char* data, size_t size, size_t count, void* self)
    {
        auto* d = static_cast<Private*>(self);
        d->moved();
        const auto bytes = qsizetype(size * count);
        if (d->target)
            return d->target->write(data, bytes) == bytes ? size * count : 0;
        d->received.append(data, bytes);
        return size * count;
    }

    static size_t sendCallback(char* buffer, size_t size, size_t count, void* self)
    {
        auto* d = static_cast<Private*>(self);
        const qint64 read = d->source->read(buffer, qint64(size * count));
        if (read < 0)
            return CURL_READFUNC_ABORT;
        if (read > 0) {
            d->moved();
            return size_t(read);
        }
        // The end is told only once the kernel sent every byte: the server's last reply comes
        // after it has them all, and the wait for it counts silence from there.
        if (d->unsentBytes() > 0) {
            d->drainPaused = true;
            return CURL_READFUNC_PAUSE;
        }
        return 0;
    }

    static int socketMade(void* self, curl_socket_t socket, curlsocktype)
    {
        static_cast<Private*>(self)->stepSockets.push_back(socket);
        return CURL_SOCKOPT_OK;
    }

    void moved() { lastMoved.start(); }

    // Bytes handed to the step's connections that the kernel has not yet seen taken.
    [[nodiscard]] qint64 unsentBytes() const
    {
        qint64 unsent = 0;
        for (const curl_socket_t socket : stepSockets) {
            int queued = 0;
            if (::ioctl(socket, SIOCOUTQ, &queued) == 0 && queued > 0)
                unsent += queued;
        }
        return unsent;
    }

    // Milliseconds since anything moved: a reply, bytes handed over or taken, or any byte the
    // kernel received on one of the step's connections, a reply that trickles in included.
    [[nodiscard]] qint64 silentFor() const
    {
        qint64 silent = lastMoved.elapsed();
        for (const curl_socket_t socket : stepSockets) {
            tcp_info info{};
            socklen_t length = sizeof info;
            if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0)
                silent = qMin(silent, qint64(info.tcpi_last_data_recv));
        }
        return silent;
    }

    // After a stop, what is left to do (taking a partial copy away) waits only briefly.
    [[nodiscard]] int silenceLimit() const
    {
        constexpr int kAfterStopSeconds = 2;
        return ending == FtpEnding::Stopped ? qMin(timeoutSeconds, kAfterStopSeconds)
                                            : timeoutSeconds;
    }

    // Bytes the kernel sent on count as moving; true once nothing moved for the time-out.
    [[nodiscard]] bool tooSilent()
    {
        const qint64 unsent = unsentBytes();
        if (unsent != lastUnsent) {
            lastUnsent = unsent;
            moved();
        }
        if (silentFor() >= qint64(silenceLimit()) * 1000)
            silenced = true;
        return silenced;
    }

    [[nodiscard]] bool stopAsked()
    {
        if (stoppable && ending != FtpEnding::Stopped && stopCheck && stopCheck())
            ending = FtpEnding::Stopped;
        return stoppable && ending == FtpEnding::Stopped;
    }

    // libcurl waits for some replies without returning (the one ending an upload): it asks
    // here, once a second, whether to go on waiting.
    static int progressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* d = static_cast<Private*>(self);
        return d->stopAsked() || d->tooSilent() ? 1 : 0;
    }

    // Once a second while a step runs: a paused end goes on once every byte is sent; silence
    // for the whole time-out ends the step.
    void watchSilence()
    {
        if (!busy || !multi)
            return;
        if (stopAsked()) {
            endStep(CURLE_ABORTED_BY_CALLBACK);
            return;
        }
        const bool silent = tooSilent();
        if (drainPaused && lastUnsent == 0) {
            drainPaused = false;
            curl_easy_pause(easy, CURLPAUSE_CONT);
            int running = 0;
            curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
            collect();
            return;
        }
        if (silent)
            endStep(CURLE_OPERATION_TIMEDOUT);
    }

    void endStep(CURLcode result)
    {
        curl_multi_remove_handle(multi, easy);
        clearQuotes();
        drainPaused = false;
        // The step's end may start the next step, which sets a new callback.
        const auto done = std::move(onStepDone);
        if (done)
            done(result);
    }

    // The options every step shares: log-on, time-outs on silence only, no proxy for this host
    // when it is a loopback address.
    void prepareStep(const QByteArray& url)
    {
        ensureHandles();
        curl_easy_reset(easy);
        errorBuffer[0] = 0;
        lastReply.clear();
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // A reused connection is not announced to the socket watch again: each step logs on anew.
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_USERNAME, logon.user.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, logon.password.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.0/8,::1");
        // libcurl's own limits count a whole wait, however much arrives: they are set beyond
        // reach, and silence alone ends a step (tooSilent).
        constexpr long kBeyondReach = INT_MAX / 1000;
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kBeyondReach);
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, kBeyondReach);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Private::progressCallback);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        silenced = false;
        stoppable = false;
        curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &Private::socketMade);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
        stepSockets.clear();
        lastUnsent = 0;
        drainPaused = false;
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Private::replyCallback);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Private::receiveCallback);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    }

    void setQuotes(const QStringList& commands)
    {
        clearQuotes();
        for (const QString& c : commands)
            quotes = curl_slist_append(quotes, c.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_POSTQUOTE, quotes);
    }

    void runStep(std::function<void(CURLcode)> done)
    {
        onStepDone = std::move(done);
        received.clear();
        moved();
        silenceWatch.start();
        curl_multi_add_handle(multi, easy);
        int running = 0;
        curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
        QTimer::singleShot(0, q, [this] { collect(); });
    }

    bool begin()
    {
        if (busy) {
            refuse(QStringLiteral("the transfer control is still executing the last request"));
            return false;
        }
        busy = true;
        ok = true;
        code = 0;
        text.clear();
        ending = FtpEnding::Done;
        facts = {};
        if (!connected)
            QTimer::singleShot(0, q, [this] { stateChanged(q, FtpState::Connecting); });
        QTimer::singleShot(0, q, [this] { stateChanged(q, FtpState::Requesting); });
        return true;
    }

    void refuse(const QString& why)
    {
        ok = false;
        code = 0;
        text = why;
    }

    // The step's result as the callers read it: any curl failure fails the operation.
    [[nodiscard]] int refusal() const { return lastReply.left(3).toInt(); }

    void noteResult(CURLcode result)
    {
        code = refusal();
        if (result == CURLE_OK) {
            code = 0;
            text.clear();
            return;
        }
        ok = false;
        if (ending == FtpEnding::Stopped) {
            text = QStringLiteral("the transfer was stopped");
            code = int(CURLE_ABORTED_BY_CALLBACK);
            return;
        }
        if (silenced)
            result = CURLE_OPERATION_TIMEDOUT;
        QString detail = silenced
                             ? QStringLiteral("the server was silent for %1 seconds: no reply and "
                                              "no byte moved")
                                   .arg(timeoutSeconds)
                         : errorBuffer[0] ? QString::fromUtf8(errorBuffer)
                                          : QString::fromUtf8(curl_easy_strerror(result));
        // Every time-out here is one of silence: it is named so, whoever noticed it first.
        if (result == CURLE_OPERATION_TIMEDOUT
            && !detail.startsWith(QStringLiteral("the server was silent")))
            detail = QStringLiteral("the server was silent for %1 seconds (%2)")
                         .arg(timeoutSeconds)
                         .arg(detail);
        text = lastReply.isEmpty() || code < 400 ? detail : lastReply + QStringLiteral(" (") + detail + QLatin1Char(')');
        // No refusing reply: the transport failed, and its own number tells how.
        if (code < 400)
            code = int(result);
    }

    // A failed upload takes its partial copy away where the server still answers; the
    // failure is the upload's (noted already), whatever the removal gives.
    void dropPartial(const FtpFolder& folder, const QString& partial)
    {
        const int failedCode = code;
        const QString failedText = text;
        prepareStep(folderUrl(logon, folder));
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        setQuotes({QStringLiteral("*DELE ") + partial});
        runStep([this, failedCode, failedText](CURLcode) {
            code = failedCode;
            text = failedText;
            ok = false;
            end();
        });
    }

    void finish(CURLcode result)
    {
        noteResult(result);
        end();
    }
    void end()
    {
        if (!ok && ending == FtpEnding::Done)
            ending = FtpEnding::Failed;
        silenceWatch.stop();
        connected = ok || code >= 400;
        busy = false;
        stateChanged(q, ok ? FtpState::ResponseCompleted : FtpState::Error);
    }

    [[nodiscard]] bool notUnderstood() const
    {
        const int reply = refusal();
        return reply == 500 || reply == 501 || reply == 502 || reply == 504;
    }
    void listStep(const FtpFolder& folder, int method);

    // Enters the folder and sends the commands there.
    void commandStep(const FtpFolder& folder, const QStringList& commands, std::function<void(CURLcode)> done)
    {
        prepareStep(folderUrl(logon, folder));
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        if (!commands.isEmpty())
            setQuotes(commands);
        runStep(std::move(done));
    }
    // The same, and the operation ends with this step.
    void folderStep(const FtpFolder& folder, const QStringList& commands)
    {
        commandStep(folder, commands, [this](CURLcode result) { finish(result); });
    }

    void placeAside(const FtpFolder& folder, const QString& name, const QString& partial);
    void takeFinalName(const FtpFolder& folder, const QString& name, const QString& partial);
    void lookStep(const FtpFolder& folder, const QString& name, std::function<void(CURLcode)> done);
    void renameIfStill(const FtpFolder& folder, const QString& name, const QString& partial,
                       const FtpFileFacts& replaces);
    void renameStep(const FtpFolder& folder, const QString& name, const QString& partial);

    [[nodiscard]] bool acceptName(const QString& name)
    {
        if (FtpTransfer::isPlainRemoteName(name))
            return true;
        refuse(QStringLiteral("not a plain remote name: ") + name);
        return false;
    }
};

// The complete upload lies under its partial name and the server would not rename it over
// the earlier file: that one is renamed aside first, so that nothing is deleted before the new
// copy has the name.
void Private::placeAside(const FtpFolder& folder, const QString& name, const QString& partial)
{
    commandStep(folder, renameCommands(name, asideName(name)), [this, folder, name, partial](CURLcode result) {
        if (result != CURLE_OK) {
            noteResult(result);
            text += QStringLiteral(": the server renames neither ") + partial + QStringLiteral(" to ") + name
                    + QStringLiteral(" nor ") + name + QStringLiteral(" aside; the new copy stays as ") + partial
                    + QStringLiteral(", any earlier ") + name + QStringLiteral(" as it was");
            end();
            return;
        }
        takeFinalName(folder, name, partial);
    });
}

void Private::takeFinalName(const FtpFolder& folder, const QString& name, const QString& partial)
{
    commandStep(folder, renameCommands(partial, name), [this, folder, name, partial](CURLcode result) {
        if (result == CURLE_OK) {
            // The earlier copy goes only now; a server that will not delete it keeps it aside.
            commandStep(folder, {QStringLiteral("*DELE ") + asideName(name)}, [this](CURLcode) { finish(CURLE_OK); });
            return;
        }
        noteResult(result);
        const int failedCode = code;
        const QString failedText = text;
        commandStep(folder, renameCommands(asideName(name), name), [this, name, partial, failedCode, failedText](CURLcode back) {
            code = failedCode;
            text = failedText + QStringLiteral(": the server would not rename ") + partial + QStringLiteral(" to ")
                   + name + QStringLiteral("; the new copy stays as ") + partial
                   + QStringLiteral(", the earlier ") + name
                   + (back == CURLE_OK ? QStringLiteral(" as it was") : QStringLiteral(" as ") + asideName(name));
            ok = false;
            end();
        });
    });
}

// MDTM and SIZE of the file, as libcurl asks them for a request without a body: facts holds
// them, or nothing when the server has no file of that name.
void Private::lookStep(const FtpFolder& folder, const QString& name, std::function<void(CURLcode)> done)
{
    prepareStep(fileUrl(logon, folder, name));
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
    runStep([this, done = std::move(done)](CURLcode result) {
        facts = {};
        if (result == CURLE_OK) {
            curl_off_t size = -1;
            curl_off_t modified = -1;
            curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
            curl_easy_getinfo(easy, CURLINFO_FILETIME_T, &modified);
            facts = {true, qint64(size), qint64(modified)};
        } else if (result == CURLE_REMOTE_FILE_NOT_FOUND) {
            result = CURLE_OK;
        }
        done(result);
    });
}

// The look just before the rename: the copy takes the name only where the file of that name is
// still the one it may replace; else that file is kept and the copy taken away.
void Private::renameIfStill(const FtpFolder& folder, const QString& name, const QString& partial,
                            const FtpFileFacts& replaces)
{
    lookStep(folder, name, [this, folder, name, partial, replaces](CURLcode result) {
        if (result != CURLE_OK) {
            noteResult(result);
            text = QStringLiteral("the file of the name could not be looked at before the rename (") + text
                   + QStringLiteral("); the new copy is not put in its place: ") + name;
            dropPartial(folder, partial);
            return;
        }
        if (facts.known() && replaces.known() && facts == replaces) {
            renameStep(folder, name, partial);
            return;
        }
        ok = false;
        code = 0;
        ending = FtpEnding::NameTaken;
        text = (facts.known() ? QStringLiteral("another file took the name meanwhile (%1 bytes, modified %2) and is kept: ")
                                    .arg(facts.size)
                                    .arg(QDateTime::fromSecsSinceEpoch(facts.modified, QTimeZone::utc())
                                             .toString(Qt::ISODate))
                              : QStringLiteral("the server would not tell the size and time of the file of the name, "
                                               "which is kept: "))
               + name;
        dropPartial(folder, partial);
    });
}

void Private::renameStep(const FtpFolder& folder, const QString& name, const QString& partial)
{
    commandStep(folder, renameCommands(partial, name), [this, folder, name, partial](CURLcode result) {
        if (result == CURLE_QUOTE_ERROR)
            placeAside(folder, name, partial);
        else
            finish(result);
    });
}

// MLSD first, LIST when the server does not know it, NLST last.
void Private::listStep(const FtpFolder& folder, int method)
{
    prepareStep(folderUrl(logon, folder));
    if (method == 0)
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "MLSD");
    if (method == 2)
        curl_easy_setopt(easy, CURLOPT_DIRLISTONLY, 1L);
    runStep([this, folder, method](CURLcode result) {
        if (result != CURLE_OK && method < 2 && notUnderstood()) {
            listStep(folder, method + 1);
            return;
        }
        if (result == CURLE_OK)
            names = method == 0 ? ParseMlsdListing(received) : method == 1 ? ParseListListing(received) : ParseNameListing(received);
        finish(result);
    });
}

class CurlFtpSession final : public FtpSession
{
public:
    CurlFtpSession(QObject* owner, FtpModule::StateChanged stateChanged)
    {
        static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        Q_UNUSED(initialised)
        d.q = owner;
        d.stateChanged = stateChanged;
        d.timer.setSingleShot(true);
        d.silenceWatch.setInterval(1000);
        QObject::connect(&d.silenceWatch, &QTimer::timeout, owner, [this] { d.watchSilence(); });
        QObject::connect(&d.timer, &QTimer::timeout, owner, [this] {
            if (!d.multi)
                return;
            int running = 0;
            curl_multi_socket_action(d.multi, CURL_SOCKET_TIMEOUT, 0, &running);
            d.collect();
        });
    }

    void setLogon(const FtpLogon& logon) override { d.logon = logon; }
    void setRequestTimeout(int seconds) override { d.timeoutSeconds = qMax(1, seconds); }
    bool isBusy() const override { return d.busy; }
    bool succeeded() const override { return d.ok; }
    int responseCode() const override { return d.code; }
    QString responseText() const override { return d.text; }
    QStringList listing() const override { return d.names; }

    bool list(const FtpFolder& folder) override
    {
        if (!d.begin())
            return false;
        d.names.clear();
        d.listStep(folder, 0);
        return true;
    }

    bool makeDirectory(const FtpFolder& parent, const QString& name) override
    {
        if (!d.acceptName(name))
            return false;
        if (!d.begin())
            return false;
        d.folderStep(parent, {QStringLiteral("MKD ") + name});
        return true;
    }

    bool changeDirectory(const FtpFolder& folder) override
    {
        if (!d.begin())
            return false;
        d.folderStep(folder, {});
        return true;
    }

    bool upload(const QString& localPath, const FtpFolder& folder, const QString& name,
                const std::optional<FtpFileFacts>& replaces) override
    {
        if (!d.acceptName(name))
            return false;
        auto source = std::make_shared<QFile>(localPath);
        if (!source->open(QIODevice::ReadOnly)) {
            d.refuse(QStringLiteral("cannot read ") + localPath + QStringLiteral(": ") + source->errorString());
            return false;
        }
        if (!d.begin())
            return false;
        d.source = source.get();
        // A guarded upload, whose rename waits for a look, writes a partial name of its own.
        const QString partial = replaces ? ownPartialName(name) : partialName(name);
        d.prepareStep(fileUrl(d.logon, folder, partial));
        curl_easy_setopt(d.easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(d.easy, CURLOPT_READFUNCTION, &Private::sendCallback);
        curl_easy_setopt(d.easy, CURLOPT_READDATA, &d);
        // No size is given: libcurl then asks for the end, which waits until every byte is sent.
        if (!replaces)
            d.setQuotes(renameCommands(partial, name));
        d.stoppable = true;
        d.runStep([this, source, folder, name, partial, replaces](CURLcode result) {
            d.source = nullptr;
            if (result == CURLE_OK && replaces)
                d.renameIfStill(folder, name, partial, *replaces);
            else if (result == CURLE_OK)
                d.finish(result);
            else if (result == CURLE_QUOTE_ERROR)
                d.placeAside(folder, name, partial);
            else {
                d.noteResult(result);
                d.dropPartial(folder, partial);
            }
        });
        return true;
    }

    bool download(const FtpFolder& folder, const QString& name, QIODevice* target) override
    {
        if (!d.acceptName(name))
            return false;
        if (!d.begin())
            return false;
        d.target = target;
        d.prepareStep(fileUrl(d.logon, folder, name));
        d.stoppable = true;
        d.runStep([this](CURLcode result) {
            d.target = nullptr;
            d.finish(result);
        });
        return true;
    }

    bool remove(const FtpFolder& folder, const QString& name) override
    {
        if (!d.acceptName(name))
            return false;
        if (!d.begin())
            return false;
        d.folderStep(folder, {QStringLiteral("DELE ") + name});
        return true;
    }

    bool look(const FtpFolder& folder, const QString& name) override
    {
        if (!d.acceptName(name))
            return false;
        if (!d.begin())
            return false;
        d.lookStep(folder, name, [this](CURLcode result) { d.finish(result); });
        return true;
    }

    void setStopCheck(std::function<bool()> stop) override { d.stopCheck = std::move(stop); }
    FtpFileFacts facts() const override { return d.facts; }
    FtpEnding ending() const override { return d.ending; }

    void close() override
    {
        if (d.busy)
            return;
        d.stateChanged(d.q, FtpState::Disconnecting);
        d.dropHandles();
        d.connected = false;
        d.stateChanged(d.q, FtpState::Disconnected);
    }

private:
    Private d;
};

} // namespace

QUILLARO_MODULE_ENTRY FtpSession* quillaroCreateFtpSession(QObject* owner, FtpModule::StateChanged stateChanged)
{
    return new CurlFtpSession(owner, stateChanged);
}
