/*
 * Runs a Python SMTP sink script as a child process on a loopback port and reads back what it
 * stored in its folder: message n as n.eml and its envelope as n.env. The constructor only starts
 * the script. ready must return true before the port is used, because it waits for the script's
 * "ready" line. The destructor closes the script's stdin, waits ten seconds, then kills it.
 */
#include "SmtpSink.h"

#include <QDir>
#include <QTcpServer>

#include "TestSupport.h"

namespace TestSupport {

namespace {

QString dataFile(const char* name) { return QStringLiteral(QUILLARO_TEST_DATA "/") + QString::fromLatin1(name); }

} // namespace

quint16 freeLoopbackPort()
{
    // Port 0 lets the system pick a free port. The probe closes on return, leaving the number for
    // the sink script to bind.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

SmtpSink::SmtpSink(const QString& folder, const QStringList& options)
    : m_folder(folder)
    , m_port(freeLoopbackPort())
{
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{dataFile("smtp_sink.py"), QString::number(m_port), folder}
                        + options);
}

SmtpSink::~SmtpSink()
{
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

bool SmtpSink::ready()
{
    // Waits until a whole line is buffered or 30 s pass with no data. A script that exits early
    // gives an empty line and so false.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {}
    return m_process.readLine().trimmed() == "ready";
}

QString SmtpSink::message(int n) const { return m_folder + QStringLiteral("/%1.eml").arg(n); }

QByteArray SmtpSink::envelope(int n) const { return readFile(m_folder + QStringLiteral("/%1.env").arg(n)); }

int SmtpSink::messageCount() const
{
    return int(QDir(m_folder).entryList({QStringLiteral("*.eml")}, QDir::Files).size());
}

QStringList decodeAttachments(const QString& message, const QString& folder)
{
    QString out;
    // A nonzero exit becomes the single entry "decoder failed", so the caller gets a one-name list
    // rather than an empty one.
    if (runTool(QStringLiteral("/usr/bin/python3"), {dataFile("uudecode_mail.py"), message, folder}, &out) != 0)
        return {QStringLiteral("decoder failed")};
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace TestSupport
