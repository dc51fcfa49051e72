// The package of a product of ten 12-megapixel photographs: the whole save against one djpeg
// decode and one cjpeg quality 95 encode per photograph, with its per-photograph cost; the archive
// step against "zip -8" of the same files; the unpacking against "unzip -o" into a fresh folder;
// and the whole open against unzip plus a 1/8-scale djpeg of each photograph.
#include "BenchHarness.h"
#include "DnThread.h"
#include "ImageFiles.h"
#include "PackageFiles.h"
#include "PackageFlows.h"
#include "PackageNames.h"
#include "PictureMemory.h"
#include "WorkingFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <httplib.h>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr int kPhotos = 10;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Smooth light falling over shapes, with sensor-like noise: JPEG and deflate meet roughly what
// they meet in a real photograph.
QImage PhotoLikePicture(quint32 seed)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    const double cx = random.bounded(kWidth), cy = random.bounded(kHeight);
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const double d = std::hypot(x - cx, y - cy) / kWidth;
            const double light = 0.5 + 0.5 * std::cos(d * 9.0);
            const int noise = int(random.generate() % 13) - 6;
            const bool object = ((x / 700) + (y / 500)) % 3 == 0;
            const int r = std::clamp(int(180 * light) + (object ? 50 : 0) + noise, 0, 255);
            const int g = std::clamp(int(150 * light + 30 * std::sin(x / 90.0)) + noise, 0, 255);
            const int b = std::clamp(int(120 * (1 - light)) + (object ? 0 : 40) + noise, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

// User and system time of this process so far.
double ProcessCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) {
        return t.tv_sec * 1e3 + t.tv_usec / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

qint64 FileBytes(const QString &path)
{
    return QFileInfo(path).size();
}

// Reference tools may be missing; the benchmark then says so instead of failing.
bool HaveTools(const QStringList &programs)
{
    for (const QString &program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir root;
    const QString tempFolder = root.path() + QStringLiteral("/exe/__temp__");
    const QString downFolder = tempFolder + QStringLiteral("/__down__");
    const QString sourceFolder = root.path() + QStringLiteral("/photos");
    QDir().mkpath(downFolder);
    QDir().mkpath(sourceFolder);

    std::printf("making %d photographs of %d x %d ...\n", kPhotos, kWidth, kHeight);
    std::fflush(stdout);
    CProduct product;
    product.header.itemId = QStringLiteral("100");
    product.header.title = QStringLiteral("benchmark");
    qint64 photoBytes = 0;
    for (int i = 0; i < kPhotos; ++i) {
        const QString source = sourceFolder + QStringLiteral("/photo%1.jpg").arg(i + 1);
        if (!SaveImageFile(92, PhotoLikePicture(quint32(i + 1)), source, QStringLiteral("jpg")))
            return 1;
        photoBytes += FileBytes(source);
        auto photo = CWorkingFolders::MakePhotoFromFile(source, tempFolder);
        if (!photo)
            return 1;
        product.AppendPhoto(photo.release());
    }
    std::printf("working copies: %.1f MB\n", photoBytes / 1e6);

    CPackageFlows::SaveRequest request;
    request.tempFolder = tempFolder;
    request.userId = QStringLiteral("bench");
    request.pnsCd = QStringLiteral("P");
    request.serviceKey = QStringLiteral("key");
    request.calibration = {3.6, 3.6};

    // The whole save against its floor: one djpeg decode and one cjpeg quality 95 encode of
    // each photograph, one after another, through files, run alternately with ours so that both
    // see the same load from whatever else the machine runs.
    QString archive;
    const auto save = [&] {
        if (CPackageFlows::SavePackage(product, request, &archive)
            != CPackageFlows::SaveResult::Saved)
            std::printf("save failed\n");
    };
    double floorMs = 0;
    QString floorScript = QStringLiteral("set -e");
    for (int i = 0; i < kPhotos; ++i)
        floorScript += QStringLiteral("; djpeg -outfile '%1/floor.ppm' '%2'"
                                      "; cjpeg -quality 95 -outfile '%1/floor.jpg' '%1/floor.ppm'")
                           .arg(root.path(), product.PhotoAt(i)->workingPath);
    if (HaveTools({QStringLiteral("djpeg"), QStringLiteral("cjpeg")})) {
        const auto [saveMs, referenceMs] = BenchHarness::BestInterleavedMs(save, [&] {
            return BenchHarness::RunCommand(QStringLiteral("sh"),
                                            {QStringLiteral("-c"), floorScript});
        });
        floorMs = referenceMs;
        BenchHarness::Report(QStringLiteral("whole save vs djpeg + cjpeg -quality 95"), saveMs,
                             floorMs, 0.8);
    } else {
        std::printf("%-44s ours %9.2f ms  djpeg/cjpeg not installed (libjpeg-turbo-progs)\n",
                    "whole save (10 x 12 MP)", BenchHarness::BestMs(save, 3));
    }
    std::printf("  archive %.1f MB\n", FileBytes(archive) / 1e6);

    // One save taken apart: the workers' time per photograph, and how long the archive waited
    // for it and then took to pack it.
    PackageTimings timings;
    const double cpuBeforeMs = ProcessCpuMs();
    CPackageFlows::SavePackage(product, request, &archive, &timings);
    // Its processor time bounds the save from below: every member must be deflated at level 8
    // whatever the cores, so this says how far two cores could take it.
    const double cpuMs = ProcessCpuMs() - cpuBeforeMs;
    std::printf("  processor time of one save %.0f ms: on %d cores at least %.0f ms", cpuMs,
                QThread::idealThreadCount(), cpuMs / QThread::idealThreadCount());
    if (floorMs > 0)
        std::printf(", ratio %.2f", cpuMs / QThread::idealThreadCount() / floorMs);
    std::printf("\n");
    std::printf("  photo    decode  renditions  re-encode q95   deflate   waited   archive\n");
    for (int i = 0; i < timings.archiveMs.size(); ++i)
        std::printf("  %5d %9.2f %11.2f %14.2f %9.2f %8.2f %9.2f  ms\n", i + 1, timings.decodeMs[i],
                    timings.renditionMs[i], timings.reencodeMs[i], timings.deflateMs[i],
                    timings.waitMs[i], timings.archiveMs[i]);

    // One photograph alone on this thread, best of three, for comparison with the above.
    PhotoFileTimings alone {1e9, 1e9, 1e9};
    CPictureMemory memory(1);
    for (int run = 0; run < 3; ++run) {
        PhotoFileTimings once;
        CPackageFiles::WritePhotoFiles(CPackageFiles::PhotoForPackage(product, 1),
                                       product.header.itemId, tempFolder, true, &once, &memory);
        alone = {std::min(alone.decodeMs, once.decodeMs),
                 std::min(alone.renditionMs, once.renditionMs),
                 std::min(alone.reencodeMs, once.reencodeMs)};
    }
    std::printf("  alone %9.2f %11.2f %14.2f  ms\n", alone.decodeMs, alone.renditionMs,
                alone.reencodeMs);

    // The small renditions from the decode every photograph gets anyway, against decoding again
    // at a reduced DCT scale for them.
    const QString firstPhoto = product.PhotoAt(0)->workingPath;
    const QImage decoded = LoadImageCopy(firstPhoto);
    const auto [fromDecodeMs, dctMs] = BenchHarness::BestInterleavedMs(
        [&] {
            ScaleImageToFit(decoded, CPackageFiles::ColumnBoxWidth, CPackageFiles::ColumnBoxHeight);
            ScaleImageToFit(decoded, CPackageFiles::SmallBoxWidth, CPackageFiles::SmallBoxHeight);
        },
        [&] {
            return !ScaleImageToFit(firstPhoto, CPackageFiles::ColumnBoxWidth,
                                    CPackageFiles::ColumnBoxHeight)
                        .isNull()
                && !ScaleImageToFit(firstPhoto, CPackageFiles::SmallBoxWidth,
                                    CPackageFiles::SmallBoxHeight)
                        .isNull();
        });
    BenchHarness::Report(QStringLiteral("vmu+vmv from the decode vs DCT-scaled decodes"),
                         fromDecodeMs, dctMs, 1.0);

    // The archive step alone, on exactly the member files BuildPackage packs.
    const QList<PackageMember> members = CPackageFiles::Members(product, tempFolder);
    const QString ours = root.path() + QStringLiteral("/ours.zip");
    const double packMs = BenchHarness::BestMs([&] { CPackageFiles::PackFiles(ours, members); });
    QString files;
    for (const PackageMember &member : members)
        files += QLatin1Char(' ') + QFileInfo(member.sourcePath).fileName();
    const QString reference = root.path() + QStringLiteral("/reference.zip");
    // zip would update an existing archive, so each run starts without one.
    const double zipMs
        = BenchHarness::BestCommandMs(QStringLiteral("sh"),
                                      {QStringLiteral("-c"),
                                       QStringLiteral("cd '%1' && rm -f '%2' && zip -8 -q '%2'%3")
                                           .arg(tempFolder, reference, files)});
    BenchHarness::Report(QStringLiteral("archive step (PackFiles vs zip -8 -q)"), packMs, zipMs,
                         0.6);
    std::printf("  archive sizes: ours %.2f MB, zip %.2f MB\n", FileBytes(ours) / 1e6,
                FileBytes(reference) / 1e6);

    // Unpacking into a fresh folder each time.
    int run = 0;
    const QString unpackRoot = root.path() + QStringLiteral("/unpack");
    QDir().mkpath(unpackRoot);
    const double unpackMs = BenchHarness::BestMs([&] {
        const QString folder = unpackRoot + QStringLiteral("/ours%1").arg(run++);
        QDir().mkpath(folder);
        if (!CPackageFiles::UnpackPackage(archive, folder))
            std::printf("unpack failed\n");
    });
    const double unzipMs = BenchHarness::BestCommandMs(
        QStringLiteral("sh"),
        {QStringLiteral("-c"),
         QStringLiteral("d=$(mktemp -d -p '%1') && unzip -q -o '%2' -d \"$d\"")
             .arg(unpackRoot, archive)});
    BenchHarness::Report(QStringLiteral("UnpackPackage vs unzip -q -o"), unpackMs, unzipMs, 1.1);

    // Opening: unpack, read the description, copy the working copies and make the thumbnails,
    // against unzip and a 1/8-scale djpeg of each photograph.
    const QString openTemp = root.path() + QStringLiteral("/open/__temp__");
    const QString openDown = openTemp + QStringLiteral("/__down__");
    QDir().mkpath(openDown);
    const QString itemDat
        = CPackageNames::InFolder(openDown, CPackageNames::DownloadArchiveFileName());
    QFile::copy(archive, itemDat);
    const auto open = [&] {
        CProduct opened;
        if (CPackageFlows::OpenPackage(opened, itemDat, openDown, openTemp, QStringLiteral("100"))
            != CPackageFlows::OpenResult::Opened)
            std::printf("open failed\n");
    };
    if (HaveTools({QStringLiteral("unzip"), QStringLiteral("djpeg")})) {
        const QString openScript
            = QStringLiteral("d=$(mktemp -d -p '%1') && unzip -q -o '%2' -d \"$d\" && for f in "
                             "\"$d\"/*.vmi; do djpeg -scale 1/8 -outfile /dev/null \"$f\"; done")
                  .arg(unpackRoot, archive);
        const auto [openMs, referenceMs] = BenchHarness::BestInterleavedMs(open, [&] {
            return BenchHarness::RunCommand(QStringLiteral("sh"),
                                            {QStringLiteral("-c"), openScript});
        });
        BenchHarness::Report(QStringLiteral("open vs unzip -q + djpeg -scale 1/8"), openMs,
                             referenceMs, 1.5);
    } else {
        std::printf("%-44s ours %9.2f ms  unzip/djpeg not installed (libjpeg-turbo-progs)\n",
                    "open (unpack + read + thumbnails)", BenchHarness::BestMs(open));
    }

    // The whole open as a user waits for it: the package comes over loopback from a server
    // that hands it out as the service does, through the download worker, then opens; the
    // reference fetches it with curl, unzips it and decodes each photograph at 1/8.
    QFile archiveFile(archive);
    if (HaveTools({QStringLiteral("curl"), QStringLiteral("unzip"), QStringLiteral("djpeg")})
        && archiveFile.open(QIODevice::ReadOnly)) {
        const std::string body = archiveFile.readAll().toStdString();
        httplib::Server server;
        server.Get("/item.dat", [&body](const httplib::Request &, httplib::Response &response) {
            response.set_content(body, "application/octet-stream");
        });
        const int port = server.bind_to_any_port("127.0.0.1");
        std::thread serving([&server] { server.listen_after_bind(); });
        const QString url = QStringLiteral("http://127.0.0.1:%1/item.dat").arg(port);
        const auto downloadAndOpen = [&] {
            CDnThread download;
            if (!download.StartDownload(url, itemDat)) {
                std::printf("download failed\n");
                return;
            }
            download.Wait();
            open();
        };
        const QString fetchScript
            = QStringLiteral(
                  "d=$(mktemp -d -p '%1') && curl -s -o \"$d/item.dat\" '%2' && unzip -q "
                  "-o \"$d/item.dat\" -d \"$d\" && for f in \"$d\"/*.vmi; do djpeg "
                  "-scale 1/8 -outfile /dev/null \"$f\"; done")
                  .arg(unpackRoot, url);
        const auto [wholeMs, wholeReferenceMs]
            = BenchHarness::BestInterleavedMs(downloadAndOpen, [&] {
                  return BenchHarness::RunCommand(QStringLiteral("sh"),
                                                  {QStringLiteral("-c"), fetchScript});
              });
        BenchHarness::Report(QStringLiteral("download + open vs curl + unzip + djpeg"), wholeMs,
                             wholeReferenceMs, 0.8);
        server.stop();
        serving.join();
    }
    return 0;
}
