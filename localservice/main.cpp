// vm-localservice: the content service the editor uses on this machine.
//   --data DIR   data folder (database and packages); default: the user's data folder
//                …/VmEditor/localservice. One process per folder: a second is refused.
//   --database URL
//                keep everything in this PostgreSQL database (a libpq connection string,
//                "postgresql://user@host:port/name"), shared with other service processes;
//                the data folder then holds only uploads being checked and a package cache
//   --host ADDR  address to listen on; default 127.0.0.1
//   --port N     port; default the editor's default service port
//   --public-host NAME
//                a further name clients reach the service under (repeatable); requests naming
//                any host but these and the listening address are refused, and links in
//                answers name the first of them
//   --trusted-proxy ADDR
//                a load balancer in front of the service (repeatable): for its requests the
//                sender is the last address of X-Forwarded-For (comments are bounded per sender)
//   --social-port N --social-cert FILE --social-key FILE
//                also serve the social network's stand-in over TLS on port N of the same
//                address, with that PEM certificate and key (all three or none)
//   --check      exit 0 when a service already answers on host:port, else 1
//   --seed-demo  store the sample products for the demo account in the data folder (nothing
//                when it has products already) and exit: 0 when done, 1 on failure; refused
//                while a service uses the folder
// SIGTERM and SIGINT stop it cleanly.
#include "DataFolderLock.h"
#include "DemoSeed.h"
#include "LocalService.h"
#include "ServiceDefaults.h"
#include "ServiceServer.h"
#include "ServiceTlsServer.h"
#include "SocialStandIn.h"
#include "UbHttpDown.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

namespace {

int Usage()
{
    std::fprintf(
        stderr,
        "usage: vm-localservice [--data DIR] [--database URL] [--host ADDR] [--port N] "
        "[--public-host NAME]... [--trusted-proxy ADDR]... "
        "[--social-port N --social-cert FILE --social-key FILE] [--check | --seed-demo]\n");
    return 2;
}

bool Answers(const QString &host, int port)
{
    CUbHttpDown down(QStringLiteral("VmEditor"));
    down.SetTimeouts(2000, 2000);
    const QString url = QStringLiteral("http://%1:%2/editor/version_user.ini").arg(host).arg(port);
    return down.OpenUrl(url, true) && down.ReadAll(10240, 10240, false, 2048);
}

} // namespace

int main(int argc, char **argv)
{
    // Block the stop signals before any thread starts, so only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // The database, packages and uploads are the sellers': readable by the owner alone.
    ::umask(077);

    QCoreApplication app(argc, argv);
    QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/VmEditor/localservice");
    QString host = QString::fromLatin1(ServiceDefaults::kHostAddress);
    int port = ServiceDefaults::kPort;
    bool check = false;
    bool seedDemo = false;
    QString database;
    QStringList publicHosts;
    QStringList trustedProxies;
    int socialPort = 0;
    QString socialCert;
    QString socialKey;

    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--check")) {
            check = true;
        } else if (arg == QLatin1String("--seed-demo")) {
            seedDemo = true;
        } else if (arg == QLatin1String("--data") && hasValue) {
            dataFolder = args.at(++i);
        } else if (arg == QLatin1String("--database") && hasValue) {
            database = args.at(++i);
            if (database.isEmpty())
                return Usage();
        } else if (arg == QLatin1String("--trusted-proxy") && hasValue) {
            trustedProxies.append(args.at(++i));
        } else if (arg == QLatin1String("--public-host") && hasValue) {
            publicHosts.append(args.at(++i));
        } else if (arg == QLatin1String("--host") && hasValue) {
            host = args.at(++i);
        } else if (arg == QLatin1String("--port") && hasValue) {
            bool ok = false;
            port = args.at(++i).toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                return Usage();
        } else if (arg == QLatin1String("--social-port") && hasValue) {
            bool ok = false;
            socialPort = args.at(++i).toInt(&ok);
            if (!ok || socialPort < 1 || socialPort > 65535)
                return Usage();
        } else if (arg == QLatin1String("--social-cert") && hasValue) {
            socialCert = args.at(++i);
        } else if (arg == QLatin1String("--social-key") && hasValue) {
            socialKey = args.at(++i);
        } else {
            return Usage();
        }
    }

    const bool social = socialPort > 0;
    if ((check && seedDemo) || social != !socialCert.isEmpty() || social != !socialKey.isEmpty()
        || (social && socialPort == port))
        return Usage();
    if (check)
        return Answers(host, port) ? 0 : 1;
    // A running service would have its unfinished uploads swept away by a second one opening
    // the same folder; the usual case, a service on the same address, is caught here.
    if (seedDemo && Answers(host, port)) {
        std::fprintf(stderr,
                     "vm-localservice: a service answers on %s:%d; stop it before seeding\n",
                     qPrintable(host), port);
        return 1;
    }

    // A second process on the folder would sweep away the first one's uploads and packages.
    CDataFolderLock folderLock;
    QString error;
    if (!folderLock.Acquire(dataFolder, &error)) {
        std::fprintf(stderr, "vm-localservice: %s\n", qPrintable(error));
        return 1;
    }
    CLocalService service(dataFolder, database);
    if (!service.Open(&error)) {
        std::fprintf(stderr, "vm-localservice: %s\n", qPrintable(error));
        return 1;
    }
    if (seedDemo) {
        // Before SetAddresses: the seed's loopback server is reached under its own address.
        const CDemoSeed::Outcome outcome = CDemoSeed::Seed(service);
        if (!outcome.ok) {
            std::fprintf(stderr, "vm-localservice: seeding the demo products failed: %s\n",
                         qPrintable(outcome.error));
            return 1;
        }
        if (outcome.stored > 0)
            std::printf("vm-localservice: stored %d demo products\n", outcome.stored);
        else
            std::printf("vm-localservice: the demo account has products already\n");
        return 0;
    }
    CServiceServer server;
    service.SetAddresses(host, port, publicHosts);
    service.SetTrustedProxies(trustedProxies);
    service.Register(server);
    if (!server.bind_to_port(host.toStdString(), port)) {
        std::fprintf(stderr, "vm-localservice: cannot listen on %s:%d\n", qPrintable(host), port);
        return 1;
    }
    std::printf("vm-localservice: listening on http://%s:%d (data in %s)\n", qPrintable(host), port,
                qPrintable(QDir::toNativeSeparators(service.DataFolder())));
    std::fflush(stdout);

    // The social network's stand-in: its own TLS server beside the service, on the same
    // address.
    std::unique_ptr<CSocialStandIn> standIn;
    std::unique_ptr<CServiceTlsServer> socialServer;
    if (social) {
        standIn = std::make_unique<CSocialStandIn>(service.DataFolder());
        if (!standIn->Open(&error)) {
            std::fprintf(stderr, "vm-localservice: %s\n", qPrintable(error));
            return 1;
        }
        // Links and the sign-in's redirect name the stand-in's own address, never a request's.
        const QString socialHost = publicHosts.isEmpty() ? host : publicHosts.first();
        if (socialHost != QLatin1String("0.0.0.0") && socialHost != QLatin1String("::"))
            standIn->SetAddress(
                QStringLiteral("%1:%2")
                    .arg(socialHost.contains(u':') ? u'[' + socialHost + u']' : socialHost)
                    .arg(socialPort));
        socialServer = std::make_unique<CServiceTlsServer>(
            QFile::encodeName(socialCert).constData(), QFile::encodeName(socialKey).constData());
        if (!socialServer->is_valid()) {
            std::fprintf(stderr, "vm-localservice: cannot use the certificate %s and key %s\n",
                         qPrintable(socialCert), qPrintable(socialKey));
            return 1;
        }
        standIn->Register(*socialServer);
        if (!socialServer->bind_to_port(host.toStdString(), socialPort)) {
            std::fprintf(stderr, "vm-localservice: cannot listen on %s:%d\n", qPrintable(host),
                         socialPort);
            return 1;
        }
        std::printf("vm-localservice: social network stand-in on https://%s:%d\n", qPrintable(host),
                    socialPort);
        std::fflush(stdout);
    }

    std::thread listener([&server] { server.listen_after_bind(); });
    std::thread socialListener;
    if (socialServer)
        socialListener = std::thread([&socialServer] { socialServer->listen_after_bind(); });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    listener.join();
    if (socialServer) {
        socialServer->stop();
        socialListener.join();
    }
    std::printf("vm-localservice: stopped\n");
    return 0;
}
