// vm-localservice as scripts/run uses it: started on a data folder, probed with --check,
// stopped with SIGTERM.
#include "ServiceKey.h"
#include "ServiceProcess.h"
#include "ServiceUrls.h"
#include "SocialStandInServer.h"
#include "UbHttpDown.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <signal.h>

namespace {

// Runs the executable once with --check on the given port and returns its exit code. It returns -1
// when the process does not finish within 30 seconds, and waitForFinished also returns false when
// the process never starts. The tests below expect 1 while nothing serves the port and 0 while a
// service does.
int Check(int port)
{
    QProcess check;
    check.start(QStringLiteral(VM_LOCALSERVICE_EXE),
                {QStringLiteral("--check"), QStringLiteral("--port"), QString::number(port)});
    return check.waitForFinished(30000) ? check.exitCode() : -1;
}

// Takes one service through its whole life. The port is probed idle, and the service is started on
// a data folder that does not exist yet. It is then probed, logged in to, checked for the files it
// created, stopped with SIGTERM, and the port is probed idle again.
TEST(LocalServiceExecutable, ServesUntilTerminated)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    // Probing before the start means the later 0 proves that this service answers, not some other
    // listener already on the port.
    EXPECT_EQ(Check(port), 1);

    const QString data = temp.filePath(QStringLiteral("data"));
    QProcess service;
    service.start(
        QStringLiteral(VM_LOCALSERVICE_EXE),
        {QStringLiteral("--data"), data, QStringLiteral("--port"), QString::number(port)});
    ASSERT_TRUE(service.waitForStarted(10000));
    // The first output line is the announcement, read only once the process has written something,
    // so the probe and the login below run against a service that already listens.
    ASSERT_TRUE(service.waitForReadyRead(10000));
    const QString line = QString::fromUtf8(service.readLine());
    EXPECT_TRUE(line.contains(QStringLiteral("listening on http://127.0.0.1:%1").arg(port)))
        << line.toStdString();

    EXPECT_EQ(Check(port), 0);
    const QString host = QStringLiteral("127.0.0.1:%1").arg(port);
    CUbHttpDown down(QStringLiteral("VmEditor"));
    // The demo account demo/demo1234 is accepted on a freshly created data folder. The login
    // address comes from the same ServiceUrls builder the editor uses.
    ASSERT_TRUE(down.OpenUrl(
        ServiceUrls::Login(host, QStringLiteral("demo"),
                           MakeServiceKey(QStringLiteral("demo"), QStringLiteral("demo1234"))),
        true));
    EXPECT_TRUE(
        down.ReadAll(10240, 10240, false, 1024).toByteArray().contains("<Result>Success</Result>"));
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/service.db")));
    EXPECT_TRUE(QDir(data + QStringLiteral("/packages")).exists());

    ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
    // NormalExit with code 0 shows that SIGTERM is caught and handled as an orderly stop. A
    // process ended by the signal itself would report a crash exit instead.
    ASSERT_TRUE(service.waitForFinished(10000));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    // readAll returns what is left of standard output after the announcement line, and that must
    // include the stop message.
    EXPECT_TRUE(service.readAll().contains("stopped"));
    EXPECT_EQ(Check(port), 1);
}

TEST(LocalServiceExecutable, ServesTheSocialStandInOverTls)
{
    // SocialStandInServer is used here only to produce the certificate and key files for
    // --social-cert and --social-key. The test is skipped, not failed, when openssl cannot make
    // them.
    SocialStandInServer certificate;
    if (!certificate.MakeCertificate())
        GTEST_SKIP() << "openssl cannot make a test certificate";
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const int port = FreeLoopbackPort();
    // The second port is redrawn up to ten times while it equals the first. ASSERT_NE then stops
    // the test if the two still coincide.
    int socialPort = FreeLoopbackPort();
    for (int i = 0; i < 10 && socialPort == port; ++i)
        socialPort = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    ASSERT_GT(socialPort, 0);
    ASSERT_NE(socialPort, port);
    QProcess service;
    service.start(QStringLiteral(VM_LOCALSERVICE_EXE),
                  {QStringLiteral("--data"), temp.filePath(QStringLiteral("data")),
                   QStringLiteral("--port"), QString::number(port), QStringLiteral("--social-port"),
                   QString::number(socialPort), QStringLiteral("--social-cert"),
                   certificate.CertificateFile(), QStringLiteral("--social-key"),
                   certificate.KeyFile()});
    ASSERT_TRUE(service.waitForStarted(10000));
    QByteArray output;
    while (!output.contains("stand-in") && service.waitForReadyRead(10000))
        output += service.readAll();
    EXPECT_TRUE(output.contains(
        QStringLiteral("social network stand-in on https://127.0.0.1:%1").arg(socialPort).toUtf8()))
        << output.toStdString();

    CUbHttpDown down(QStringLiteral("VmEditor"));
    down.SetTrustedCertificates(certificate.CertificateFile());
    EXPECT_TRUE(down.OpenUrl(
        QStringLiteral("https://127.0.0.1:%1/connect/login_success.html").arg(socialPort), true));
    // The request is closed so the same downloader can be reused for the plain-HTTP attempt below.
    down.CloseRequest();
    // TLS only: the same port does not speak plain HTTP.
    EXPECT_FALSE(down.OpenUrl(
        QStringLiteral("http://127.0.0.1:%1/connect/login_success.html").arg(socialPort), true));

    ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
    ASSERT_TRUE(service.waitForFinished(10000));
    EXPECT_EQ(service.exitCode(), 0);
}

// One service per data folder: while one serves it, a second service and a demo seeding on the
// same folder (on other ports, so no address check catches them) are refused with the reason,
// and what the first stored stays. What it wrote is its owner's alone.
TEST(LocalServiceExecutable, DataFolderServesOneProcessOnly)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString data = temp.filePath(QStringLiteral("data"));
    const int port = FreeLoopbackPort();
    QProcess first;
    first.start(QStringLiteral(VM_LOCALSERVICE_EXE),
                {QStringLiteral("--data"), data, QStringLiteral("--port"), QString::number(port)});
    ASSERT_TRUE(first.waitForStarted(10000));
    // Waiting for the first output makes sure the first service has started and holds the folder
    // before the two contenders are launched.
    ASSERT_TRUE(first.waitForReadyRead(10000));
    ASSERT_EQ(Check(port), 0);
    const struct
    {
        const char *name;
        QStringList args;
    } rows[] = {
        {"SecondService",
         {QStringLiteral("--data"), data, QStringLiteral("--port"),
          QString::number(FreeLoopbackPort())}},
        {"SeedDemo",
         {QStringLiteral("--data"), data, QStringLiteral("--port"),
          QString::number(FreeLoopbackPort()), QStringLiteral("--seed-demo")}},
    };
    for (const auto &row : rows) {
        QProcess second;
        second.start(QStringLiteral(VM_LOCALSERVICE_EXE), row.args);
        // Each contender must end by itself. Exit code 1 and a standard error message naming the
        // first service's process id show it was refused for the folder, since its port was free.
        ASSERT_TRUE(second.waitForFinished(30000)) << row.name;
        EXPECT_EQ(second.exitCode(), 1) << row.name;
        const QString why = QString::fromUtf8(second.readAllStandardError());
        EXPECT_TRUE(why.contains(QStringLiteral("process %1").arg(first.processId())))
            << row.name << ": " << why.toStdString();
    }
    // The refused attempts leave the first service still serving.
    EXPECT_EQ(Check(port), 0);
    const QStringList written
        = {data, data + QStringLiteral("/service.db"), data + QStringLiteral("/packages")};
    // The mask covers read and write for group and others. Execute bits are not checked, so a
    // folder with mode 0700 passes.
    for (const QString &path : written) {
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther;
        EXPECT_FALSE(QFile::permissions(path) & others) << path.toStdString();
    }
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    // Once it stopped, the folder may be used again.
    QProcess seed;
    // Once the first service has stopped, a demo seeding on the same folder must succeed. It is
    // given up to two minutes.
    seed.start(QStringLiteral(VM_LOCALSERVICE_EXE),
               {QStringLiteral("--data"), data, QStringLiteral("--port"),
                QString::number(FreeLoopbackPort()), QStringLiteral("--seed-demo")});
    ASSERT_TRUE(seed.waitForFinished(120000));
    EXPECT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().constData();
}

// Every argument list must end the executable with code 2, which keeps option errors apart from
// the code 1 of a busy folder. The lists are a zero port, a non-numeric port, --data without its
// value, an unknown option, and two incomplete sets of social options.
TEST(LocalServiceExecutable, RefusesBadOptions)
{
    for (const QStringList &args :
         {QStringList {QStringLiteral("--port"), QStringLiteral("0")},
          QStringList {QStringLiteral("--port"), QStringLiteral("x")},
          QStringList {QStringLiteral("--data")}, QStringList {QStringLiteral("--bogus")},
          // The social stand-in needs its port, certificate and key together.
          QStringList {QStringLiteral("--social-port"), QStringLiteral("18251")},
          QStringList {QStringLiteral("--social-cert"), QStringLiteral("c.pem"),
                       QStringLiteral("--social-key"), QStringLiteral("k.pem")}}) {
        QProcess service;
        service.start(QStringLiteral(VM_LOCALSERVICE_EXE), args);
        ASSERT_TRUE(service.waitForFinished(10000)) << args.join(u' ').toStdString();
        EXPECT_EQ(service.exitCode(), 2) << args.join(u' ').toStdString();
    }
}

} // namespace
