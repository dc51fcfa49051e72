#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback port nothing listens on right now, or -1.
inline int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// One vm-localservice process on a data folder of its own and a free port, for the tests and
// benchmarks that run the executable itself. Stopped with SIGTERM when it goes out of scope.
class ServiceProcess
{
public:
    ~ServiceProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
            m_process.waitForFinished(10000);
        }
    }

    // Starts the executable with "--data" and "--port" and the extra arguments ("--database"
    // and a connection string, say); true once it says it is listening.
    bool Start(const QString &executable, const QStringList &extra = {})
    {
        m_port = FreeLoopbackPort();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(executable,
                        QStringList {QStringLiteral("--data"),
                                     m_data.filePath(QStringLiteral("data")),
                                     QStringLiteral("--port"), QString::number(m_port)}
                            + extra);
        return m_port > 0 && m_process.waitForStarted(10000) && m_process.waitForReadyRead(30000)
            && m_process.readLine().contains("listening");
    }

    // Ends it at once, as a crash or a power cut would.
    void Kill()
    {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
        m_process.waitForFinished(10000);
    }

    int Port() const { return m_port; }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    int m_port = -1;
};
