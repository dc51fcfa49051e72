// Image file speed against the libjpeg-turbo command-line tools on the same input, in the same
// run: thumbnails, full decodes, brightness/contrast and quality-95 saves of 24 MP photographs.
// Run: build/bench/bench_images [repeats]
#include "BenchHarness.h"
#include "ImageFiles.h"
#include "JpegCodec.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One test photograph: the picture in memory plus the paths of its JPEG copy (input for the decode
// cases) and its PPM copy (input for cjpeg) in the temporary folder.
struct Photo
{
    QString label;
    QImage image;
    QString jpeg;
    QString ppm;
};

// Times each case against its command-line reference on the same file; with full false it returns
// after the two decode cases, so the quality-95 save is timed only for the photograph run with
// full true.
void RunCases(const Photo &photo, const QTemporaryDir &dir, int repeats, bool full)
{
    const QString tag = photo.label + (JpegCodec::IsAvailable() ? "" : " (Qt codec)");
    qint64 sink = 0; // printed below, so no call is optimised away

    // Thumbnail from the file vs djpeg at 1/8 scale plus a smooth resize of its output.
    const QString eighth = dir.filePath(QStringLiteral("eighth.ppm"));
    // These arguments are run once here, untimed, so eighth.ppm exists and its fitted size is
    // known before the reference's resize is timed.
    const QStringList eighthArguments = {QStringLiteral("-scale"), QStringLiteral("1/8"),
                                         QStringLiteral("-outfile"), eighth, photo.jpeg};
    // A failing djpeg is only reported and the cases still run.
    if (!BenchHarness::RunCommand(QStringLiteral("djpeg"), eighthArguments))
        std::printf("djpeg failed\n");
    const QImage eighthImage(eighth);
    const QSize fitted = FitSizeInBox(eighthImage.size(), 140, 140);
    // Our thumbnail decodes straight from the JPEG; the reference is djpeg at 1/8 plus a smooth
    // resize of the eighth image to the same 140 x 140 fit, so both sides do a reduced decode and
    // a final scale.
    const auto [thumbnail, thumbnailReference] = BenchHarness::BestInterleavedMs(
        [&] { sink += ScaleImageToFit(photo.jpeg, 140, 140).width(); },
        [&] {
            const bool ok = BenchHarness::RunCommand(QStringLiteral("djpeg"), eighthArguments);
            sink += eighthImage.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .width();
            // The djpeg result goes back to the harness with the timing of the reference.
            return ok;
        },
        repeats);
    BenchHarness::Report(tag + " thumbnail 140x140 from file", thumbnail, thumbnailReference, 1.5);

    // Full decode into a private copy vs djpeg to PPM.
    const QString decoded = dir.filePath(QStringLiteral("decoded.ppm"));
    const auto [load, loadReference] = BenchHarness::BestInterleavedMs(
        [&] { sink += LoadImageCopy(photo.jpeg).width(); },
        [&] {
            return BenchHarness::RunCommand(QStringLiteral("djpeg"),
                                            {QStringLiteral("-outfile"), decoded, photo.jpeg});
        },
        repeats);
    BenchHarness::Report(tag + " LoadImageCopy", load, loadReference, 1.2);

    // The sink is printed before this early return as well, so the decode work is used on both
    // paths.
    if (!full) {
        std::fprintf(stderr, "(%lld)\n", static_cast<long long>(sink));
        return;
    }

    // Quality-95 save vs cjpeg from PPM.
    const QString saved = dir.filePath(QStringLiteral("saved.jpg"));
    const QString cjpegOut = dir.filePath(QStringLiteral("cjpeg.jpg"));
    // Our save encodes the in-memory picture, while cjpeg must read the PPM from disk first.
    const auto [save, cjpeg] = BenchHarness::BestInterleavedMs(
        [&] { sink += SaveImageFile(95, photo.image, saved, QStringLiteral("jpeg")); },
        [&] {
            return BenchHarness::RunCommand(QStringLiteral("cjpeg"),
                                            {QStringLiteral("-quality"), QStringLiteral("95"),
                                             QStringLiteral("-outfile"), cjpegOut, photo.ppm});
        },
        repeats);
    // The shipping codec must beat cjpeg; Qt's fallback codec keeps its earlier bar.
    BenchHarness::Report(tag + " SaveImageFile quality 95", save, cjpeg,
                         JpegCodec::IsAvailable() ? 1.0 : 1.3);
    std::fprintf(stderr, "(%lld)\n", static_cast<long long>(sink));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // Missing tools are only noted; the run goes on without them.
    if (QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("cjpeg")).isEmpty())
        std::printf("djpeg/cjpeg not found: references unavailable\n");

    std::vector<Photo> photos;
    for (const auto &[label, width, height] :
         {std::tuple {"24 MP", 6000, 4000}, std::tuple {"12 MP", 4000, 3000}}) {
        Photo photo;
        photo.label = QString::fromLatin1(label);
        photo.image = BenchHarness::MakePhoto(width, height, quint32(width));
        // File names come from the label's first two characters, so "24 MP" gives 24mp.jpg and
        // 24mp.ppm, and the two sizes never share a file.
        photo.jpeg = dir.filePath(photo.label.left(2) + QStringLiteral("mp.jpg"));
        photo.ppm = dir.filePath(photo.label.left(2) + QStringLiteral("mp.ppm"));
        // The input JPEG is written at quality 92, below the quality 95 the save case measures.
        if (!SaveImageFile(92, photo.image, photo.jpeg, QStringLiteral("jpeg"))
            || !photo.image.save(photo.ppm, "PPM")) {
            std::fprintf(stderr, "cannot write the input photographs\n");
            return 1;
        }
        std::printf("%s: %dx%d, JPEG %lld bytes\n", label, width, height,
                    static_cast<long long>(QFileInfo(photo.jpeg).size()));
        photos.push_back(std::move(photo));
    }
    std::printf("TurboJPEG %s\n", JpegCodec::IsAvailable() ? "in use" : "not built in");

    // Only the 24 MP photograph gets the save case; the 12 MP one stops after the decodes.
    RunCases(photos[0], dir, repeats, true);
    RunCases(photos[1], dir, repeats, false);

    // Brightness/contrast table pass vs a plain copy of the same bytes.
    QImage work = photos[0].image.copy();
    const qsizetype bytes = work.sizeInBytes();
    // The destination is allocated once outside the timing, so the reference times only the copy
    // of bytes bytes.
    std::vector<uchar> copy(size_t(bytes), 0);
    const auto [adjust, memcpyMs] = BenchHarness::BestInterleavedMs(
        [&] { AdjustBrightnessContrast(work, 10, 20); },
        [&] {
            std::memcpy(copy.data(), photos[0].image.constBits(), size_t(bytes));
            return true;
        },
        repeats);
    // The table pass may take up to twice a plain memcpy of the same picture.
    BenchHarness::Report(QStringLiteral("24 MP AdjustBrightnessContrast"), adjust, memcpyMs, 2.0);

    // The same file cases through Qt's own codec, to show what TurboJPEG buys.
    if (JpegCodec::IsAvailable()) {
        // Turning TurboJPEG off reruns the same cases through Qt's codec; it is turned back on
        // before the program exits.
        JpegCodec::SetEnabled(false);
        RunCases(photos[0], dir, repeats, true);
        RunCases(photos[1], dir, repeats, false);
        JpegCodec::SetEnabled(true);
    }
    return 0;
}
