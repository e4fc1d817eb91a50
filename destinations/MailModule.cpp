// The mail module: the mail client's TCP connection, loaded for the first mail, so that a run
// that sends none loads no network library.
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <QTcpSocket>

#include "MailSocket.h"
#include "Modules.h"

namespace {

class TcpMailSocket final : public MailSocket
{
public:
    TcpMailSocket(QObject* owner, MailSocketEvents* events)
        : m_socket(new QTcpSocket(owner))
    {
        m_socket->setObjectName(QStringLiteral("sckSMTP"));
        // Each socket signal is forwarded to the client's event interface, so the client never
        // depends on QTcpSocket itself.
        QObject::connect(m_socket, &QTcpSocket::connected, [events] { events->socketConnected(); });
        QObject::connect(m_socket, &QTcpSocket::readyRead, [events] { events->socketReadyRead(); });
        QObject::connect(m_socket, &QTcpSocket::disconnected, [events] { events->socketDisconnected(); });
        QObject::connect(m_socket, &QTcpSocket::errorOccurred, [this, events](QAbstractSocket::SocketError error) {
            events->socketError(static_cast<int>(error), m_socket->errorString());
        });
        QObject::connect(m_socket, &QTcpSocket::bytesWritten, [events] { events->socketBytesWritten(); });
    }
    ~TcpMailSocket() override
    {
        // Signals are cut first so that the disconnection or error that abort may raise no longer
        // reaches the events object during destruction.
        m_socket->disconnect();
        m_socket->abort();
        delete m_socket;
    }
    TcpMailSocket(const TcpMailSocket&) = delete;
    TcpMailSocket& operator=(const TcpMailSocket&) = delete;

    void connectToHost(const QString& host, quint16 port) override { m_socket->connectToHost(host, port); }
    void write(const QByteArray& bytes) override { m_socket->write(bytes); }
    QByteArray readAll() override { return m_socket->readAll(); }
    qint64 bytesToWrite() const override { return m_socket->bytesToWrite(); }
    qint64 unsentBytes() const override
    {
        // SIOCOUTQ reports the bytes in the kernel's send queue that the peer has not yet
        // acknowledged. Without a descriptor, or when the ioctl fails, only Qt's own buffer
        // counts. With 300 bytes held by Qt and 1200 in the kernel, the result is 1500.
        int queued = 0;
        const qintptr socket = m_socket->socketDescriptor();
        if (socket < 0 || ::ioctl(int(socket), SIOCOUTQ, &queued) != 0)
            queued = 0;
        return m_socket->bytesToWrite() + qMax(queued, 0);
    }
    void abort() override { m_socket->abort(); }

private:
    QTcpSocket* m_socket;
};

// These asserts tie the interface's error constants to Qt's enum, so codes passed through
// socketError compare directly with them.
static_assert(MailSocket::kRemoteHostClosed == QAbstractSocket::RemoteHostClosedError);
static_assert(MailSocket::kUnknownError == QAbstractSocket::UnknownSocketError);

} // namespace

// The exported entry point is looked up by the name in MailModule::kCreate. It returns a new
// object; the wrapped QTcpSocket gets the owner as its parent.
QUILLARO_MODULE_ENTRY MailSocket* quillaroCreateMailSocket(QObject* owner, MailSocketEvents* events)
{
    return new TcpMailSocket(owner, events);
}
