#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A loopback FTP server (pyftpdlib) serving a folder, on a free port, for one test.
// Users, all with the password "pw": "u" (everything), "ro" (list and read only), "noread"
// (everything but reading a file), "die" (the server ends in the middle of its first upload)
// "cut" (every upload is broken off in the middle; the server goes on), "norename" (everything
// but renaming), "nodelete" (everything but deleting) and "noreplace" (a rename onto a name
// that is taken is refused).
class FtpTestServer
{
public:
    FtpTestServer() = default;
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // Flags: "--no-mlsd", "--no-list" take those listing commands away; "--read-limit=N" lets
    // uploads arrive at N bytes a second at most, "--write-limit=N" downloads; "--dribble=S"
    // sends the reply that ends an upload one byte every S seconds; "--retr-log=PATH" writes the
    // name of each file asked for by RETR to PATH, a line each.
    [[nodiscard]] bool start(const QString& root, const QStringList& flags = {});
    void stop();
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] bool isRunning() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
    int m_port = 0;
};
