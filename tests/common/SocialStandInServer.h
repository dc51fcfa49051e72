#pragma once

#include "LoopbackServer.h"
#include "ServiceTlsServer.h"
#include "SocialStandIn.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <httplib.h>
#include <memory>
#include <thread>

// The social network's stand-in of the local service, in process, over TLS on 127.0.0.1 and a
// free port, with a self-signed certificate made for the test by openssl. Its demo user is the
// only one; SignIn walks its sign-in page as a browser would.
class SocialStandInServer
{
public:
    ~SocialStandInServer()
    {
        Join();
        Stop();
    }

    // False when openssl could not make a certificate (the caller skips) or the server failed.
    bool MakeCertificate()
    {
        if (!m_folder.isValid())
            return false;
        QProcess openssl;
        openssl.setWorkingDirectory(m_folder.path());
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"),
                       QStringLiteral("cert.pem"), QStringLiteral("-days"), QStringLiteral("1"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=VmEditor social test"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit
            && openssl.exitCode() == 0;
    }

    bool Start()
    {
        standIn = std::make_unique<CSocialStandIn>(m_folder.filePath(QStringLiteral("data")));
        QString error;
        if (!standIn->Open(&error))
            return false;
        server
            = std::make_unique<CServiceTlsServer>(QFile::encodeName(CertificateFile()).constData(),
                                                  QFile::encodeName(KeyFile()).constData());
        if (!server->is_valid())
            return false;
        standIn->Register(*server);
        m_port = server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
        m_thread = std::thread([this] { server->listen_after_bind(); });
        return WaitUntilRunning(*server);
    }

    void Stop()
    {
        if (server)
            server->stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    int Port() const { return m_port; }
    // "127.0.0.1:<port>", as the editor's settings name a host.
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString CertificateFile() const { return m_folder.filePath(QStringLiteral("cert.pem")); }
    QString KeyFile() const { return m_folder.filePath(QStringLiteral("key.pem")); }

    // A client of the stand-in that checks its certificate.
    std::unique_ptr<httplib::SSLClient> Client() const
    {
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", m_port);
        client->set_ca_cert_path(QFile::encodeName(CertificateFile()).constData());
        client->enable_server_certificate_verification(true);
        return client;
    }

    // Opens the sign-in page at loginUrl, presses allow (or deny) and returns the address the
    // browser would end on; empty when a step failed.
    QString SignIn(const QString &loginUrl, bool allow) const
    {
        const QUrl url(loginUrl);
        const auto client = Client();
        const httplib::Result page = client->Get(url.path(QUrl::FullyEncoded).toStdString() + '?'
                                                 + url.query(QUrl::FullyEncoded).toStdString());
        if (!page || page->status != 200)
            return QString();
        const QRegularExpression link(allow ? QStringLiteral("id=\"allow\" href=\"([^\"]+)\"")
                                            : QStringLiteral("id=\"deny\" href=\"([^\"]+)\""));
        const QRegularExpressionMatch match = link.match(QString::fromStdString(page->body));
        if (!match.hasMatch())
            return QString();
        QString target = match.captured(1);
        target.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        const httplib::Result decision = client->Get(target.toStdString());
        if (!decision || decision->status != 302)
            return QString();
        return QString::fromStdString(decision->get_header_value("Location"));
    }

    // A scripted browser on a thread of its own: walks the sign-in at loginUrl and follows the
    // redirect to the loopback address the editor listens on, as the desktop's browser would.
    // The page the editor answers with is kept for the caller.
    void Browse(const QString &loginUrl, bool allow)
    {
        Join();
        m_browser = std::thread([this, loginUrl, allow] {
            const QUrl end(SignIn(loginUrl, allow));
            if (!end.isValid() || end.scheme() != QLatin1String("http"))
                return;
            httplib::Client loopback(end.host().toStdString(), end.port());
            const QString target
                = end.path(QUrl::FullyEncoded) + u'?' + end.query(QUrl::FullyEncoded);
            const httplib::Result page = loopback.Get(target.toStdString());
            if (page)
                endPage = QString::fromStdString(page->body);
        });
    }
    void Join()
    {
        if (m_browser.joinable())
            m_browser.join();
    }
    // The page the browser ended on; written by the browser thread, read after Join.
    QString endPage;

    std::unique_ptr<CSocialStandIn> standIn;
    std::unique_ptr<CServiceTlsServer> server;

private:
    QTemporaryDir m_folder;
    int m_port = -1;
    std::thread m_thread;
    std::thread m_browser;
};
