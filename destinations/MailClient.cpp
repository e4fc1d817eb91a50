/*
 * Sends a finished archive and its log as a mail over SMTP, one job at a time from a queue, with
 * an optional POP3 sign-on and sign-off after the message is accepted. Send_Mail reads the
 * settings into a Job and encodes the attachments into a temporary file at once, then queues the
 * job; startNext opens the connection. Replies feed a state machine keyed on the first four
 * letters of the last command sent. The attachment file is streamed in chunks as the socket
 * drains, and endJob resets the shared state, emits mailEnded and schedules the next job. Until
 * the greeting, and during the POP step, tmrtimeout bounds each wait; after the greeting,
 * watchSilence ends the job only when nothing has moved for the silence limit.
 */
#include "MailClient.h"

#include <cctype>

#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QTimer>

#include "Clock.h"
#include "Globals.h"
#include "MessageBox.h"
#include "Modules.h"
#include "Paths.h"
#include "QEV_ErrorLog.h"
#include "QEV_File_Dir.h"
#include "QEV_Language.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "modUUcode.h"

namespace {

// Bytes read from the attachment file per step; with kWriteAhead at 32768, at most one more
// 8192-byte chunk, plus its stuffed dots, is queued once the socket already holds just under that.
constexpr int kChunk = 8192;
// Chunks are handed to the socket only while it holds less than this, so a large archive is
// never read into memory whole.
constexpr qint64 kWriteAhead = 4 * kChunk;

QString label(const char* procedure) { return FormularLabel(procedure, "frmMain_BackUp"); }

// A per-user value from the "Settings" group, with defaultValue passed on as the default and the
// result trimmed, so a value of only spaces counts as empty.
QString userSetting(const char* key, const QString& defaultValue = {})
{
    return SettingsStore::getValue(SettingsKeys::userScope(), QStringLiteral("Settings"),
                                   QString::fromLatin1(key), defaultValue)
        .trimmed();
}

// A line that begins with "." gets one more, so that the server does not take it away.
QByteArray dotStuffed(const QByteArray& bytes, bool& lineStart)
{
    // Reserves about one extra byte in 32 for added dots; lineStart is carried between calls, so a
    // dot that begins the next chunk right after a "\n" ending the last one is still doubled.
    // Example: "a\n.b" with lineStart false gives "a\n..b".
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 32);
    for (const char c : bytes) {
        if (lineStart && c == '.')
            out.append('.');
        out.append(c);
        lineStart = c == '\n';
    }
    return out;
}

// The date in the Internet message form: "Thu, 10 Dec 2026 14:33:02 +0100".
QString internetDate(const QDateTime& when)
{
    // The offset in minutes, printed as hours and minutes of its absolute value after the sign:
    // +3600 s gives 60, "+0100"; -5400 s gives -90, "-0130". The C locale keeps the day and month
    // names English.
    const int offset = when.offsetFromUtc() / 60;
    const QChar sign = offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
    return QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + sign
           + QStringLiteral("%1%2").arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0')).arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
}

// The end of the first complete reply in the buffer (after its last line end), 0 when none:
// lines "250-..." continue a reply, a line without the "-" ends it.
qsizetype replyEnd(const QByteArray& buffer)
{
    // Example: "250-a\r\n250 b\r\n" gives 14: the first line continues, the second ends the reply.
    // A line shorter than four characters, such as "250\r\n", ends it too, since its fourth
    // character is not "-".
    qsizetype start = 0;
    for (;;) {
        const qsizetype newline = buffer.indexOf('\n', start);
        if (newline < 0)
            return 0;
        const QByteArray line = buffer.mid(start, newline - start);
        const bool continued = line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line.at(0)))
                               && std::isdigit(static_cast<unsigned char>(line.at(1)))
                               && std::isdigit(static_cast<unsigned char>(line.at(2))) && line.at(3) == '-';
        start = newline + 1;
        if (!continued)
            return start;
    }
}

// An address that a MAIL FROM or RCPT TO command can carry: not empty, and nothing in it that
// would end the command or the angle brackets around it.
bool isSendableAddress(const QString& address)
{
    if (address.isEmpty())
        return false;
    for (const QChar c : address) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
    }
    return true;
}

int replyCode(const QByteArray& reply)
{
    // A reply too short or not starting with three digits gives 0, which no branch of
    // handleSmtpReply takes and which stays below 400, so it is ignored.
    bool ok = false;
    const int code = reply.left(3).toInt(&ok);
    return ok && reply.size() >= 3 ? code : 0;
}

// In place of the connection when the mail module cannot be loaded: every connection fails,
// as one to an unreachable server does, with the reason.
class MissingMailSocket final : public MailSocket
{
public:
    // The error is posted on a zero timer, so it arrives from the event loop after connectToHost
    // returns, as a real socket's would.
    MissingMailSocket(MailSocketEvents* events, QString why)
        : m_events(events)
        , m_why(std::move(why))
    {
    }
    void connectToHost(const QString& /*host*/, quint16 /*port*/) override
    {
        // The timer is bound to this object; abort() destroys it, and with it the failure still
        // waiting to be delivered.
        m_attempt = std::make_unique<QObject>();
        QTimer::singleShot(0, m_attempt.get(), [this] { m_events->socketError(kUnknownError, m_why); });
    }
    void write(const QByteArray& /*bytes*/) override {}
    QByteArray readAll() override { return {}; }
    qint64 bytesToWrite() const override { return 0; }
    qint64 unsentBytes() const override { return 0; }
    void abort() override { m_attempt.reset(); }

private:
    MailSocketEvents* m_events;
    QString m_why;
    std::unique_ptr<QObject> m_attempt; // the pending failure goes with it
};

std::unique_ptr<MailSocket> makeSocket(QObject* owner, MailSocketEvents* events)
{
    QString error;
    const auto create =
        reinterpret_cast<MailModule::Create>(Modules::entry(MailModule::kName, MailModule::kCreate, &error));
    if (!create)
        return std::make_unique<MissingMailSocket>(events, error);
    return std::unique_ptr<MailSocket>(create(owner, events));
}

} // namespace

struct MailClient::Job
{
    QString archive;
    QString smtpHost;
    quint16 smtpPort = 25;
    QString popHost;
    bool popStep = false;
    QString helo;
    QString address;
    QString from;
    QString to;
    QTemporaryFile attachments;
    // A broken job is still queued, so mailEnded(archive, false) is emitted for it in its turn.
    bool broken = false; // could not be prepared: ends without a connection
};

MailClient::MailClient(QObject* parent)
    : QObject(parent)
    , sckSMTP(makeSocket(this, this))
    , tmrtimeout(new QTimer(this))
    , m_silenceWatch(new QTimer(this))
{
    tmrtimeout->setObjectName(QStringLiteral("tmrtimeout"));
    // Ten seconds, single shot: each write or received byte restarts it until the greeting, and
    // throughout the POP step.
    tmrtimeout->setInterval(10000);
    tmrtimeout->setSingleShot(true);
    connect(tmrtimeout, &QTimer::timeout, this, &MailClient::tmrtimeout_Timer);
    m_silenceWatch->setInterval(1000);
    connect(m_silenceWatch, &QTimer::timeout, this, &MailClient::watchSilence);
}

MailClient::~MailClient()
{
    // The socket handlers return early on Idle, so events raised while the socket is destroyed
    // report nothing.
    m_phase = Phase::Idle;
    sckSMTP.reset();
}

void MailClient::setTimeoutInterval(int ms) { tmrtimeout->setInterval(ms); }

void MailClient::moved()
{
    // The baseline watchSilence measures from: the time of the last movement and how many bytes
    // were still unsent then.
    m_lastMoved.start();
    m_lastUnsent = sckSMTP->unsentBytes();
}

// After the greeting a wait ends only when nothing moved for the silence limit: no reply, and
// none of the message's bytes taken by the server, however slowly it reads them.
void MailClient::watchSilence()
{
    if (m_phase != Phase::Smtp || !m_greeted)
        return;
    // A change in the unsent count means the server took some of the message, however slowly, and
    // restarts the silence limit.
    const qint64 unsent = sckSMTP->unsentBytes();
    if (unsent != m_lastUnsent)
        moved();
    if (m_lastMoved.elapsed() < m_replySilenceMs)
        return;
    status(272);
    ReportError(
        label("tmrtimeout_Timer"), ErrNo::DeviceIO,
        QStringLiteral(
            "the mail server was silent for %1 seconds (no reply, no byte taken); the mail of ")
                .arg(m_replySilenceMs / 1000)
            + m_job->archive + QStringLiteral(" was not sent"));
    endJob(false);
}

bool MailClient::idle() const { return !m_job && m_queue.empty(); }

void MailClient::waitForIdle()
{
    if (idle())
        return;
    // Runs a nested event loop until startNext finds the queue empty and emits allEnded.
    QEventLoop loop;
    connect(this, &MailClient::allEnded, &loop, &QEventLoop::quit);
    loop.exec();
}

// ---- jobs -----------------------------------------------------------------------------

void MailClient::Send_Mail(const QString& archivePath, const QString& profile)
{
    auto job = std::make_unique<Job>();
    job->archive = archivePath;
    job->smtpHost = userSetting("txtSMTPserver");
    bool portOk = false;
    // toUShort fails on text that is no number or is above 65535, such as "70000"; port 0 is
    // refused as well.
    job->smtpPort = userSetting("txtSMTPport", QStringLiteral("25")).toUShort(&portOk);
    job->popHost = userSetting("txtPOPserver");
    job->popStep = userSetting("chkPOPAuth", QStringLiteral("0")) == QStringLiteral("1");
    const QString domain = userSetting("txtDomain");
    const QString host = QSysInfo::machineHostName();
    // The domain setting comes first, then the machine's host name, then "localhost" when both are
    // empty.
    job->helo = !domain.isEmpty() ? domain : host.isEmpty() ? QStringLiteral("localhost") : host;
    job->address = userSetting("txtSMTPeMail");
    const QString userEmail = SettingsStore::getValue(SettingsKeys::commonScope(), g_User, QStringLiteral("txtUserEmail")).trimmed();
    // No operation sets the user's own address; the envelope address stands in for it.
    job->from = userEmail.isEmpty() ? job->address : userEmail;
    // The recipient is the profile's own address setting, then the user's address as its default,
    // then the envelope address.
    job->to = SettingsStore::getValue(SettingsKeys::profileScope(profile), QStringLiteral("Settings"),
                                      QStringLiteral("txtSMTPeMail"), userEmail)
                  .trimmed();
    if (job->to.isEmpty())
        job->to = job->address;
    if (!portOk || job->smtpPort == 0) {
        ReportError(label("Send_Mail"), ErrNo::InvalidCall,
                    QStringLiteral("the SMTP port is not a port number: ") + userSetting("txtSMTPport"));
        job->broken = true;
    }
    // Only the envelope address is checked; it is what MAIL FROM and RCPT TO carry.
    if (!job->broken && !isSendableAddress(job->address)) {
        ReportError(label("Send_Mail"), ErrNo::InvalidCall,
                    QStringLiteral("the mail of ") + archivePath
                        + QStringLiteral(" was not sent: the e-mail address (txtSMTPeMail) is empty or no address: \"")
                        + job->address + QLatin1Char('"'));
        job->broken = true;
    }
    // The attachments are encoded now: the run may delete its working files once this returns.
    (void)QDir().mkpath(Paths::tempFolder());
    job->attachments.setFileTemplate(Paths::tempFolder() + QStringLiteral("/Temp-XXXXXX.dat"));
    // Opening creates the file under a unique name; after close the file stays and is removed with
    // the Job.
    if (!job->attachments.open()) {
        ReportError(label("Send_Mail"), ErrNo::PathFileAccess,
                    QStringLiteral("cannot create the attachment file in ") + Paths::tempFolder());
        job->broken = true;
    }
    job->attachments.close();
    // A missing log, or a missing archive, is skipped without an error; a broken job encodes
    // nothing.
    for (const QString& path : QStringList{archivePath, archivePath + QStringLiteral(".log")}) {
        if (job->broken || path.isEmpty() || !FileExists(path))
            continue;
        if (const int error = UUEncodeFile(path, job->attachments.fileName(), true); error != 0) {
            ReportError(label("Send_Mail"), error, QStringLiteral("cannot encode the attachment ") + path);
            job->broken = true;
        }
    }
    m_queue.push_back(std::move(job));
    startNext();
}

void MailClient::startNext()
{
    // Only one job runs at a time; endJob schedules the next call once the running one has ended.
    if (m_job || m_phase != Phase::Idle)
        return;
    if (m_queue.empty()) {
        emit allEnded();
        return;
    }
    m_job = std::move(m_queue.front());
    m_queue.pop_front();
    // Ends at once with a failure, without a connection.
    if (m_job->broken) {
        endJob(false);
        return;
    }
    // Per-job state is reset here, not in endJob, so a new connection never sees the last job's
    // reply bytes or command.
    m_received.clear();
    m_lastCommand.clear();
    m_greeted = false;
    m_sent = false;
    m_attachmentsPending = true;
    m_phase = Phase::Smtp;
    sckSMTP->connectToHost(m_job->smtpHost, m_job->smtpPort);
    tmrtimeout->start();
}

void MailClient::endJob(bool sent)
{
    // Idle is set before abort() so the disconnect it may raise is ignored rather than reported as
    // a failure.
    m_phase = Phase::Idle;
    m_streaming = false;
    m_stream.close();
    tmrtimeout->stop();
    m_silenceWatch->stop();
    m_greeted = false;
    sckSMTP->abort();
    m_received.clear();
    // Read before the Job is released, for the signal that follows.
    const QString archive = m_job ? m_job->archive : QString();
    m_job.reset();
    emit mailEnded(archive, sent);
    // Deferred so that the next job does not start inside the socket handler that ended this one.
    QTimer::singleShot(0, this, &MailClient::startNext);
}

void MailClient::status(int text, const QString& tail) { emit statusText(LangText(text) + tail); }

// ---- socket events --------------------------------------------------------------------

void MailClient::write(const QByteArray& bytes)
{
    sckSMTP->write(bytes);
    // The connect timer runs only until the SMTP greeting; the POP step's short exchange keeps it.
    if (m_phase == Phase::Smtp)
        moved();
    else
        tmrtimeout->start();
}

void MailClient::SMTP_SendCommand(const QString& command)
{
    // The first four letters, uppercased, are what handleSmtpReply matches: "HELO", "MAIL",
    // "RCPT", "DATA".
    m_lastCommand = command.trimmed().left(4).toUpper();
    write(command.toUtf8());
}

void MailClient::socketConnected() { emit statusText(QStringLiteral("Connected to server")); }

void MailClient::socketReadyRead()
{
    m_received += sckSMTP->readAll();
    // Each byte restarts the wait: a greeting or a POP reply that trickles in is no silence.
    if (m_phase == Phase::Smtp && m_greeted)
        moved();
    else if (m_phase != Phase::Idle)
        tmrtimeout->start();
    // One read can hold several replies; the loop also stops when a handled reply ended the job.
    while (m_phase != Phase::Idle) {
        const qsizetype end = replyEnd(m_received);
        if (end == 0)
            return;
        const QByteArray reply = m_received.left(end);
        m_received.remove(0, end);
        handleReply(reply);
    }
}

void MailClient::handleReply(const QByteArray& reply)
{
    if (m_phase == Phase::Smtp)
        handleSmtpReply(replyCode(reply), reply);
    else
        handlePopReply(reply);
}

void MailClient::handleSmtpReply(int code, const QByteArray& reply)
{
    // Only the first 220 counts; from then on watchSilence, not tmrtimeout, bounds the waits.
    if (code == 220 && !m_greeted) {
        m_greeted = true;
        tmrtimeout->stop();
        moved();
        m_silenceWatch->start();
        SMTP_SendCommand(QStringLiteral("HELO ") + m_job->helo + QStringLiteral("\r\n"));
    } else if (code == 250 && m_lastCommand == QStringLiteral("HELO")) {
        SMTP_SendCommand(QStringLiteral("MAIL FROM:<") + m_job->address + QStringLiteral(">\r\n"));
        status(253);
    } else if (code == 250 && m_lastCommand == QStringLiteral("MAIL")) {
        SMTP_SendCommand(QStringLiteral("RCPT TO:<") + m_job->address + QStringLiteral(">\r\n"));
        status(254);
    } else if ((code == 250 || code == 251) && m_lastCommand == QStringLiteral("RCPT")) {
        if (code == 250)
            status(255);
        SMTP_SendCommand(QStringLiteral("DATA\r\n"));
        if (code == 251)
            status(259, QStringLiteral("###fehlt"));
    } else if (code == 250 && m_lastCommand == QStringLiteral("DATE")) {
        // sendMessage left "DATE" as the last command, taken from the message's "Date: " header,
        // so the 250 answering the closing "." lands here. Clearing m_greeted stops watchSilence
        // from ending the job.
        status(256);
        m_sent = true;
        m_greeted = false;
        if (m_job->popStep) {
            startPopStep();
        } else {
            endJob(true);
        }
    } else if (code == 354 && m_lastCommand == QStringLiteral("DATA") && m_attachmentsPending) {
        // m_attachmentsPending lets only one message go out per job, even if another 354 arrives.
        sendMessage();
    } else if (code >= 400) {
        // Any 4xx or 5xx ends the job as refused; other codes that match no step are ignored.
        refused(reply);
    }
}

void MailClient::refused(const QByteArray& reply)
{
    // The text after the three-digit code, shown to the user; the whole reply goes to the error
    // log.
    const QString text = QString::fromUtf8(reply.mid(3)).trimmed();
    MsgBox(text, MsgButtons::Ok, MsgIcon::Information, LangText(266));
    status(267);
    ReportError(label("sckSMTP_DataArrival"), ErrNo::DeviceIO,
                QStringLiteral("the mail server refused the mail of ") + m_job->archive + QStringLiteral(": ")
                    + QString::fromUtf8(reply).simplified());
    endJob(false);
}

void MailClient::sendMessage()
{
    status(260);
    m_attachmentsPending = false;
    const QDateTime now = Clock::now();
    // The empty string after the headers becomes the blank line that ends them; the body text and
    // the date follow.
    const QStringList lines = {QStringLiteral("Date: ") + internetDate(now),
                               QStringLiteral("FROM: ") + m_job->from,
                               QStringLiteral("TO: ") + m_job->to,
                               QStringLiteral("SUBJECT: ") + LangText(261),
                               QString(),
                               LangText(262),
                               QString(),
                               LangText(263) + QLatin1Char(' ') + GeneralDate(now)};
    const QString message = lines.join(QStringLiteral("\r\n"));
    m_lastCommand = message.trimmed().left(4).toUpper();
    // The message starts at the beginning of a line, right after the 354 reply.
    m_lineStart = true;
    write(dotStuffed(message.toUtf8(), m_lineStart));
    status(264);
    // Reopened by the name the Job's temporary file holds; it was closed after encoding.
    m_stream.setFileName(m_job->attachments.fileName());
    if (!m_stream.open(QIODevice::ReadOnly)) {
        ReportError(label("sckSMTP_DataArrival"), ErrNo::FileNotFound,
                    QStringLiteral("cannot read the attachment file ") + m_stream.fileName());
        endJob(false);
        return;
    }
    m_streaming = true;
    sendAttachmentChunks();
}

void MailClient::sendAttachmentChunks()
{
    // Writes only while the socket holds under kWriteAhead; socketBytesWritten calls this again as
    // the socket drains.
    while (m_streaming && sckSMTP->bytesToWrite() < kWriteAhead) {
        const QByteArray chunk = m_stream.read(kChunk);
        if (m_stream.error() != QFileDevice::NoError) {
            ReportError(label("sckSMTP_DataArrival"), ErrNo::DeviceIO,
                        QStringLiteral("cannot read the attachment file ") + m_stream.fileName());
            endJob(false);
            return;
        }
        if (!chunk.isEmpty()) {
            write(dotStuffed(chunk, m_lineStart));
            continue;
        }
        // An empty read without an error is the end of the file: the lone "." line ends the data
        // and the server's 250 follows.
        m_streaming = false;
        m_stream.close();
        write(QByteArrayLiteral("\r\n.\r\n"));
        status(265);
    }
}

void MailClient::socketBytesWritten()
{
    if (m_phase == Phase::Idle)
        return;
    // Bytes the socket sent count as movement in the SMTP phase, and restart the short timer in
    // the POP phase.
    if (m_phase == Phase::Smtp)
        moved();
    else
        tmrtimeout->start();
    if (m_streaming)
        sendAttachmentChunks();
}

// ---- the POP3 step --------------------------------------------------------------------

void MailClient::startPopStep()
{
    // Idle while the SMTP connection is aborted, so its disconnect is not reported as a failure;
    // the same socket then connects to the POP server.
    m_phase = Phase::Idle; // closing the SMTP connection is no failure
    sckSMTP->abort();
    m_received.clear();
    m_silenceWatch->stop();
    m_phase = Phase::Pop;
    // "SignOut" makes the server's first +OK, its greeting, answer with QUIT.
    m_lastCommand = QStringLiteral("SignOut");
    sckSMTP->connectToHost(m_job->popHost, m_popPort);
    tmrtimeout->start();
}

void MailClient::handlePopReply(const QByteArray& reply)
{
    // Once QUIT is sent, any reply ends the step as signed off.
    if (m_phase == Phase::PopSignedOut) {
        endPopStep(true);
    } else if (reply.startsWith("+OK") && m_lastCommand == QStringLiteral("SignOut")) {
        write(QByteArrayLiteral("QUIT\r\n"));
        m_phase = Phase::PopSignedOut;
    } else {
        if (reply.startsWith("-ERR"))
            MsgBox(QStringLiteral("Error ") + QString::fromUtf8(reply.mid(4)).trimmed() + QStringLiteral(" at POP Server"),
                   MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Error from server"));
        endPopStep(false);
    }
}

// The message was accepted before the POP step: its failure is reported, the mail counts as sent.
void MailClient::endPopStep(bool signedOff)
{
    // The mail was accepted already, so either way the job ends as sent.
    status(signedOff ? 258 : 257);
    if (!signedOff)
        ReportError(label("Send_Mail"), ErrNo::DeviceIO,
                    QStringLiteral("no sign-on and sign-off at the POP server ") + m_job->popHost);
    endJob(true);
}

// ---- endings --------------------------------------------------------------------------

void MailClient::socketDisconnected()
{
    // In the POP phase, a close before QUIT was sent counts as no sign-off; after it, as signed
    // off.
    switch (m_phase) {
    case Phase::Idle:
        return;
    case Phase::Smtp:
        ReportError(label("sckSMTP_Close"), ErrNo::DeviceIO,
                    QStringLiteral("the mail server closed the connection before it accepted the mail of ")
                        + m_job->archive);
        endJob(false);
        return;
    case Phase::Pop:
    case Phase::PopSignedOut:
        endPopStep(m_phase == Phase::PopSignedOut);
        return;
    }
}

void MailClient::socketError(int error, const QString& description)
{
    // A closed connection is handled where it is seen, in socketDisconnected.
    if (m_phase == Phase::Idle || error == MailSocket::kRemoteHostClosed)
        return;
    // After the message was accepted only the POP step can fail: the mail itself was sent.
    MsgBox(LangText(m_phase == Phase::Smtp ? 271 : 257) + QStringLiteral(" [") + QString::number(error)
               + QStringLiteral("] : ") + description,
           MsgButtons::Ok, MsgIcon::Critical, LangText(16));
    // In the POP phase the mail was already accepted, so only the POP step ends, as signed off or
    // not.
    if (m_phase == Phase::Smtp) {
        ReportError(label("sckSMTP_Error"), ErrNo::DeviceIO,
                    QStringLiteral("the mail of ") + m_job->archive + QStringLiteral(" was not sent: ") + description);
        endJob(false);
    } else {
        endPopStep(m_phase == Phase::PopSignedOut);
    }
}

void MailClient::tmrtimeout_Timer()
{
    if (m_phase == Phase::Idle)
        return;
    status(272);
    // Before the greeting only tmrtimeout runs in the SMTP phase; after it watchSilence reports
    // the silence instead.
    if (m_phase == Phase::Smtp) {
        ReportError(label("tmrtimeout_Timer"), ErrNo::DeviceIO,
                    QStringLiteral("the mail server did not answer in time (no greeting, silent "
                                   "for %1 seconds); the mail of ")
                            .arg(tmrtimeout->interval() / 1000)
                        + m_job->archive + QStringLiteral(" was not sent"));
        endJob(false);
    } else {
        endPopStep(m_phase == Phase::PopSignedOut);
    }
}
