// Printing through a CUPS queue of a private scheduler on 127.0.0.1: the queue is listed, the job
// arrives as one document whose page holds the photograph at its true size, the printer makes
// the copies itself, the job asks CUPS not to scale the page, and verification bars remember
// the factors they were printed with. The queue writes what it
// receives into a file, unchanged, so the test measures exactly what a printer would get.
//
// Needs the scheduler (cups-daemon, cups-client); skipped, saying why, where it cannot run.
#include "DialogAnswerer.h"
#include "PrinterComboBox.h"
#include "PrinterCorrection.h"
#include "Product.h"
#include "SheetPrint.h"
#include "UbImgButton.h"
#include "helper_PdfProbe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kCupsd = QStringLiteral("/usr/sbin/cupsd");
const QString kQueue = QStringLiteral("vmtestqueue");

// A port on 127.0.0.1 nobody listens on now.
int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool WriteText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

class CupsQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(kCupsd)
            || QStandardPaths::findExecutable(QStringLiteral("lpadmin")).isEmpty())
            GTEST_SKIP() << "no CUPS scheduler here (cups-daemon and cups-client): the queue test "
                            "needs one";
        ASSERT_TRUE(root.isValid());
        const int port = FreeLoopbackPort();
        ASSERT_GT(port, 0);
        server = QStringLiteral("127.0.0.1:%1").arg(port);
        for (const char *folder : {"spool", "tmp", "cache", "state", "log", "out"})
            ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromUtf8(folder)));
        // The queue's file is written by the scheduler's unprivileged user.
        QFile::setPermissions(root.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                  | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                  | QFileDevice::ExeGroup);
        QFile::setPermissions(root.filePath(QStringLiteral("out")),
                              QFileDevice::Permissions(0x7777));
        QFile::setPermissions(root.filePath(QStringLiteral("tmp")),
                              QFileDevice::Permissions(0x7777));
        const QString everyone = QStringLiteral("  Order allow,deny\n  Allow all\n");
        ASSERT_TRUE(WriteText(
            root.filePath(QStringLiteral("cupsd.conf")),
            QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                           "DefaultAuthType None\n<Location />\n%2</Location>\n"
                           "<Location /admin>\n  AuthType None\n%2</Location>\n"
                           "<Policy default>\n  <Limit All>\n    AuthType None\n%2  </Limit>\n"
                           "</Policy>\n")
                .arg(server, everyone)));
        ASSERT_TRUE(
            WriteText(root.filePath(QStringLiteral("cups-files.conf")),
                      QStringLiteral(
                          "ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                          "StateDir %1/state\nErrorLog %1/log/error_log\n"
                          "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                          "ServerBin %1/bin\nPrintcap /dev/null\nSystemGroup root\n")
                          .arg(root.path())));
        // A backend of our own keeps what the queue receives in the file its device names.
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin/backend")));
        // The scheduler's own helpers (cups-exec runs every backend) stay the installed ones.
        for (const char *part : {"daemon", "filter", "monitor", "notifier"})
            QFile::link(QStringLiteral("/usr/lib/cups/") + QString::fromUtf8(part),
                        root.filePath(QStringLiteral("bin/") + QString::fromUtf8(part)));
        const QString backend = root.filePath(QStringLiteral("bin/backend/vmsave"));
        ASSERT_TRUE(WriteText(backend,
                              QStringLiteral("#!/bin/sh\n"
                                             "[ $# -eq 0 ] && exit 0\n"
                                             "out=\"${DEVICE_URI#vmsave:}\"\n"
                                             "printf '%s\\n' \"$3\" \"$4\" \"$5\" > \"$out.job\"\n"
                                             "exec cat \"${6:-/dev/stdin}\" > \"$out\"\n")));
        QFile::setPermissions(backend,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                  | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                  | QFileDevice::ExeOther);
        scheduler.setProcessChannelMode(QProcess::MergedChannels);
        scheduler.start(kCupsd,
                        {QStringLiteral("-f"), QStringLiteral("-c"),
                         root.filePath(QStringLiteral("cupsd.conf")), QStringLiteral("-s"),
                         root.filePath(QStringLiteral("cups-files.conf"))});
        if (!scheduler.waitForStarted())
            GTEST_SKIP() << "the CUPS scheduler cannot be started here";
        QString error;
        const bool running = QTest::qWaitFor(
            [&] {
                return RunPdfTool(QStringLiteral("lpstat"),
                                  {QStringLiteral("-h"), server, QStringLiteral("-r")}, &error)
                    .contains("is running");
            },
            10000);
        if (!running)
            GTEST_SKIP() << "the CUPS scheduler did not start: "
                         << QString::fromUtf8(scheduler.readAll()).toStdString();
        output = root.filePath(QStringLiteral("out/job.pdf"));
        RunPdfTool(QStringLiteral("lpadmin"),
                   {QStringLiteral("-h"), server, QStringLiteral("-p"), kQueue,
                    QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("vmsave:") + output,
                    QStringLiteral("-m"), QStringLiteral("raw")},
                   &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // Every CUPS call of this process goes to the private scheduler (libcups keeps the
        // server it first read, so it is told again for each test's scheduler).
        qputenv("CUPS_SERVER", server.toUtf8());
        cupsSetServer(server.toUtf8().constData());
    }

    void TearDown() override
    {
        if (scheduler.state() != QProcess::NotRunning) {
            scheduler.terminate();
            scheduler.waitForFinished();
        }
    }

    // What the scheduler said, for a failure's message.
    QString SchedulerLog() const
    {
        QFile log(root.filePath(QStringLiteral("log/error_log")));
        const QString text
            = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        return text + QStringLiteral("\nqueue folder: ")
            + QDir(root.filePath(QStringLiteral("out")))
                  .entryList(QDir::Files)
                  .join(QLatin1Char(' '));
    }

    // What the backend was handed: the job's title, its copies and its options.
    QStringList JobArguments() const
    {
        QFile file(output + QStringLiteral(".job"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    }

    QTemporaryDir root;
    QProcess scheduler;
    QString server;
    QString output;
};

TEST_F(CupsQueue, ARealSizeJobReachesTheQueueUnscaledWithItsCopies)
{
    EXPECT_TRUE(QPrinterInfo::availablePrinterNames().contains(kQueue));

    CProduct product;
    auto *photo = new CImgFile;
    photo->workingPath = root.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(WriteDarkPhoto(photo->workingPath, QSize(1500, 1000)));
    photo->LengthMm = 150;
    photo->ImagePixelPerMilli = 10;
    product.AppendPhoto(photo);
    product.currentPhoto = 0;
    DialogAnswerer answerer;
    QStringList &messages = answerer.messages;
    CSheetPrint sheet(product);
    sheet.PrinterList()->FillPrinters();
    const int queue = sheet.PrinterList()->findText(kQueue);
    ASSERT_GE(queue, 0);
    EXPECT_FALSE(sheet.PrinterList()->IsPdfEntry(queue));
    sheet.PrinterList()->setCurrentIndex(queue);
    ASSERT_GT(sheet.PageGeometry().dpiX, 0);
    sheet.CopiesEdit()->setText(QStringLiteral("2"));
    sheet.OnPrint();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    QString error;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !RunPdfTool(QStringLiteral("lpstat"),
                               {QStringLiteral("-h"), server, QStringLiteral("-W"),
                                QStringLiteral("completed"), QStringLiteral("-o"), kQueue},
                               &error)
                        .isEmpty();
        },
        20000))
        << "the job did not complete";
    // One page sent once: the printer makes the two copies.
    EXPECT_EQ(PdfPageCount(output), 1) << SchedulerLog().toStdString();
    const std::vector<PdfImage> images = PdfImages(output);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].xPpi, 254); // 10 pixels per millimetre at their true size
    const QStringList job = JobArguments();
    ASSERT_GE(job.size(), 3) << SchedulerLog().toStdString();
    EXPECT_EQ(job[0], QStringLiteral("VmEditor Print"));
    EXPECT_EQ(job[1], QStringLiteral("2"));
    const QStringList options = job[2].split(QLatin1Char(' '));
    EXPECT_TRUE(options.contains(QStringLiteral("print-scaling=none"))) << job[2].toStdString();
    EXPECT_TRUE(options.contains(QStringLiteral("nofit-to-page"))) << job[2].toStdString();

    // Bars sent to a printer remember the factors they were printed with, which the lengths
    // measured of them build on.
    ASSERT_TRUE(PrinterCorrection::Save(kQueue, {1.02, 0.98}));
    sheet.PrinterList()->setCurrentIndex(-1);
    sheet.PrinterList()->setCurrentIndex(queue);
    sheet.BarsCheck()->setChecked(true);
    sheet.CopiesEdit()->setText(QStringLiteral("1"));
    sheet.OnPrint();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    const PrinterCorrection used = PrinterCorrection::LoadBarsPrintedWith(kQueue);
    EXPECT_DOUBLE_EQ(used.x, 1.02);
    EXPECT_DOUBLE_EQ(used.y, 0.98);
}

// A queue that will not print is reported with the printer's own reason, and the job does not
// wait in the queue to come out later; accepted again, the same queue prints.
TEST_F(CupsQueue, AQueueThatWillNotPrintIsReportedWithItsReason)
{
    CProduct product;
    auto *photo = new CImgFile;
    photo->workingPath = root.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(WriteDarkPhoto(photo->workingPath, QSize(1000, 800)));
    photo->LengthMm = 100;
    photo->ImagePixelPerMilli = 10;
    product.AppendPhoto(photo);
    product.currentPhoto = 0;
    DialogAnswerer answerer;
    QStringList &messages = answerer.messages;
    CSheetPrint sheet(product);
    // The queue measures true (another test may have stored factors under its name).
    ASSERT_TRUE(PrinterCorrection::Save(kQueue, {1, 1}));
    sheet.PrinterList()->FillPrinters();
    sheet.PrinterList()->setCurrentIndex(sheet.PrinterList()->findText(kQueue));
    ASSERT_EQ(sheet.PrinterList()->SelectedPrinter(), kQueue);
    const struct
    {
        const char *name;
        const char *refuse; // the command that makes the queue refuse, and its undoing
        const char *undo;
        const char *reason;
    } rows[] = {
        {"rejecting jobs", "cupsreject", "cupsaccept", "Paper tray 2 removed"},
        {"stopped", "cupsdisable", "cupsenable", "Toner cartridge empty"},
    };
    QString error;
    for (const auto &row : rows) {
        RunPdfTool(QString::fromUtf8(row.refuse),
                   {QStringLiteral("-h"), server, QStringLiteral("-r"),
                    QString::fromUtf8(row.reason), kQueue},
                   &error);
        ASSERT_TRUE(error.isEmpty()) << row.name << error.toStdString();
        messages.clear();
        sheet.OnPrint();
        ASSERT_EQ(messages.size(), 1) << row.name;
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Printing Job Fail")))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(row.reason)))
            << messages[0].toStdString();
        std::cout << "[ message  ] " << row.name << ": "
                  << messages[0].replace(QLatin1Char('\n'), QStringLiteral(" / ")).toStdString()
                  << "\n";
        // Nothing left waiting in the queue.
        EXPECT_TRUE(RunPdfTool(QStringLiteral("lpstat"),
                               {QStringLiteral("-h"), server, QStringLiteral("-o"), kQueue}, &error)
                        .isEmpty())
            << row.name;
        RunPdfTool(QString::fromUtf8(row.undo), {QStringLiteral("-h"), server, kQueue}, &error);
        ASSERT_TRUE(error.isEmpty()) << row.name << error.toStdString();
    }

    // Accepting and started again, the queue gets the job; a landscape page arrives at true size.
    messages.clear();
    sheet.OrientationList()->setCurrentIndex(1);
    sheet.OnPrint();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !RunPdfTool(QStringLiteral("lpstat"),
                               {QStringLiteral("-h"), server, QStringLiteral("-W"),
                                QStringLiteral("completed"), QStringLiteral("-o"), kQueue},
                               &error)
                        .isEmpty();
        },
        20000))
        << "the job did not complete";
    const QSizeF paper = PdfPageSizeMm(output);
    EXPECT_GT(paper.width(), paper.height()) << SchedulerLog().toStdString();
    const std::vector<PdfImage> images = PdfImages(output);
    ASSERT_EQ(images.size(), 1u) << SchedulerLog().toStdString();
    EXPECT_EQ(images[0].xPpi, 254);
    constexpr int kDpi = 600;
    constexpr double kPixelsPerMm = kDpi / 25.4;
    const QRectF around((paper.width() - 100) / 2 * kPixelsPerMm,
                        (paper.height() - 80) / 2 * kPixelsPerMm, 100 * kPixelsPerMm,
                        80 * kPixelsPerMm);
    const QRectF printed = FineDarkBox(output, 1, kDpi, around, 2 * kDpi);
    EXPECT_NEAR(printed.width() / kPixelsPerMm, 100, 25.4 / kDpi);
    EXPECT_NEAR(printed.height() / kPixelsPerMm, 80, 25.4 / kDpi);
    std::cout << "[ measured ] landscape through the queue: " << printed.width() / kPixelsPerMm
              << " x " << printed.height() / kPixelsPerMm << " mm on " << paper.width() << " x "
              << paper.height() << " mm\n";
}

} // namespace
