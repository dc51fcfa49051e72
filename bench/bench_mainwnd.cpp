// The main window on 24 MP photographs, against the libjpeg-turbo command-line decoder and the
// canvas's blit floor measured in the same run: switching photos (write-back without pixel
// changes, show, first paint at fit) to one decoded ahead and to one that is not, adding twenty
// photos, the decoded pictures a 20-photo product keeps, and one brightness preview step.
// Run: build/bench/bench_mainwnd [repeats]
#include "BenchHarness.h"
#include "DialogAnswerer.h"
#include "ImageFiles.h"
#include "JpegCodec.h"
#include "MainDlg.h"
#include "PhotoCache.h"
#include "ProductEditor.h"
#include "ScaledView.h"
#include "VmEditCtrl.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <tuple>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kDistinct = 4; // each 24 MP photo takes seconds to make; the rest are copies
constexpr int kAdded = 20;

// The process's resident memory in MB (Linux), 0 where it cannot be read.
double ResidentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096 / (1 << 20) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty())
        std::printf("djpeg not found: references unavailable\n");

    const QString photoFolder = dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(photoFolder);
    std::printf("making %d photographs of %d x %d (%d distinct) ...\n", kAdded, kWidth, kHeight,
                kDistinct);
    std::fflush(stdout);
    QStringList files;
    qint64 bytes = 0;
    for (int i = 0; i < kAdded; ++i) {
        const QString path
            = photoFolder + QStringLiteral("/photo_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        if (i < kDistinct) {
            if (!SaveImageFile(90, BenchHarness::MakePhoto(kWidth, kHeight, quint32(11 + i)), path,
                               QStringLiteral("jpeg"))) {
                std::fprintf(stderr, "cannot write the photographs\n");
                return 1;
            }
            bytes += QFileInfo(path).size();
        } else if (!QFile::copy(files.at(i % kDistinct), path)) {
            std::fprintf(stderr, "cannot copy the photographs\n");
            return 1;
        }
        files.append(path);
    }
    std::printf("24 MP: %dx%d, JPEG quality 90, %.1f MB each on average\n", kWidth, kHeight,
                bytes / 1e6 / kDistinct);
    std::printf("TurboJPEG %s\n", JpegCodec::IsAvailable() ? "in use" : "not built in");

    MainSession session;
    session.tempFolder = dir.filePath(QStringLiteral("__temp__"));
    session.downFolder = session.tempFolder + QStringLiteral("/__down__");
    QDir().mkpath(session.downFolder);
    MainWindowSeams seams;
    DialogAnswerer answerer;
    seams.choosePhotoFiles = [&files](QWidget *) {
        return files;
    };
    CMainDlg window(session, seams);
    window.show();
    // The window keeps to the screen at show; the offscreen screen is smaller than the layout.
    window.resize(1280, 768);
    QApplication::processEvents();
    CVmEditCtrl *canvas = window.Canvas();

    // ---- switching photographs ----
    if (window.AddPhotoFiles(files.mid(0, kDistinct)) != kDistinct) {
        std::fprintf(stderr, "cannot add the photographs\n");
        return 1;
    }
    canvas->repaint();
    QApplication::processEvents();
    const QSize client = canvas->size();
    std::printf("window %dx%d, canvas client %dx%d\n", window.width(), window.height(),
                client.width(), client.height());

    // The floor of any paint: a copy already scaled to the client, drawn into a client-size
    // image on white.
    QImage target(client, QImage::Format_RGB32);
    const QImage clientCopy = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto drawCopy = [&] {
        QPainter painter(&target);
        painter.fillRect(target.rect(), Qt::white);
        painter.drawImage(QPoint(0, 0), clientCopy);
    };
    const double floorMs = BenchHarness::BestMs(drawCopy, repeats * 8);

    CProductEditor &editor = window.Editor();
    CPhotoCache &pictures = editor.Pictures();
    // One switch (write-back without pixel changes, show, first paint at fit) against djpeg
    // decoding the photograph switched to, alternately; `prepare` runs untimed before each.
    // Every switch must show its photograph and build the fit copy once, or the figure means
    // nothing.
    const auto timeSwitches = [&](const std::function<int()> &prepare) {
        double bestMs = 1e300, bestDjpegMs = 1e300;
        bool wrong = false;
        int renditions = 0;
        QElapsedTimer clock;
        for (int i = 0; i < repeats; ++i) {
            const int to = prepare();
            const int rebuilds = canvas->ScaledView().RebuildCount();
            clock.start();
            wrong |= !editor.SelectPhoto(to);
            canvas->repaint();
            bestMs = std::min(bestMs, clock.nsecsElapsed() / 1e6);
            renditions += canvas->ShowsRendition() ? 1 : 0;
            wrong |= canvas->ScaledView().RebuildCount() != rebuilds + 1
                || canvas->GetViewMode() != CVmEditCtrl::ViewFit
                || canvas->GetImageSize() != QSize(kWidth, kHeight);
            const QString file = editor.Product().PhotoAt(to)->workingPath;
            clock.start();
            if (!BenchHarness::RunCommand(
                    QStringLiteral("djpeg"),
                    {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), file}))
                bestDjpegMs = -1;
            else if (bestDjpegMs > 0)
                bestDjpegMs = std::min(bestDjpegMs, clock.nsecsElapsed() / 1e6);
        }
        if (wrong)
            std::printf("warning: a switch did not show its photograph and paint it at fit\n");
        return std::tuple {bestMs, bestDjpegMs > 0 ? bestDjpegMs + floorMs : -1.0, renditions};
    };

    // A photograph whose full image is not decoded ahead (not a neighbour), with the time
    // between switches a user takes to look at a photograph: its screen-sized rendition is
    // shown first, made in the background since the product was opened.
    const auto [switchMs, switchReferenceMs, renditions] = timeSwitches([&] {
        pictures.WaitUntilIdle();
        return (editor.CurrentPhoto() + 2) % kDistinct;
    });
    if (renditions != repeats)
        std::printf("warning: %d of %d switches showed a rendition first\n", renditions, repeats);
    BenchHarness::Report(QStringLiteral("switch to a 24 MP photo (+ first paint)"), switchMs,
                         switchReferenceMs, 0.7);
    QElapsedTimer followClock;
    followClock.start();
    pictures.WaitUntilIdle();
    std::printf("%-44s %9.2f ms later\n", "  its full image decoded in the background",
                followClock.nsecsElapsed() / 1e6);

    // The same with nothing decoded at all, as right after the product is opened: the
    // rendition is a reduced decode now. Most of any decode of these files is their entropy
    // decoding, which a reduced decode cannot skip.
    const auto [coldMs, coldReferenceMs, coldRenditions] = timeSwitches([&] {
        pictures.WaitUntilIdle();
        pictures.Clear();
        return (editor.CurrentPhoto() + 2) % kDistinct;
    });
    if (coldRenditions != repeats)
        std::printf("warning: %d of %d switches showed a rendition first\n", coldRenditions,
                    repeats);
    std::printf("%-44s ours %9.2f ms  reference %9.2f ms  ratio %5.2f\n",
                "for scale: the same with nothing decoded yet", coldMs, coldReferenceMs,
                coldReferenceMs > 0 ? coldMs / coldReferenceMs : 0.0);

    // Back and forth through the product in order, with the time between switches a user
    // takes to look at a photograph: the neighbours are decoded by then.
    int step = 1;
    const auto [nextMs, nextReferenceMs, nextRenditions] = timeSwitches([&] {
        pictures.WaitUntilIdle();
        const int current = editor.CurrentPhoto();
        if (current + step < 0 || current + step >= editor.Product().Count())
            step = -step;
        return current + step;
    });
    if (nextRenditions != 0)
        std::printf("warning: %d switches to a neighbour were not decoded ahead\n", nextRenditions);
    BenchHarness::Report(QStringLiteral("switch to the next photo (decoded ahead)"), nextMs,
                         nextReferenceMs, 0.2);
    pictures.WaitUntilIdle();

    // Where a switch goes: the decode into a new full-size image, of which the first touch of
    // its 96 MB alone is a fair part (djpeg to /dev/null never holds the whole picture).
    qint64 sink = 0;
    const double loadMs = BenchHarness::BestMs([&] { sink += LoadImageCopy(files.at(0)).width(); },
                                               std::min(repeats, 3));
    const double touchMs = BenchHarness::BestMs(
        [&] {
            QImage fresh(kWidth, kHeight, QImage::Format_RGB32);
            fresh.fill(Qt::white);
            sink += fresh.width();
        },
        std::min(repeats, 3));
    std::printf("%-44s %9.2f ms, of which a new %dx%d image filled %.2f ms\n",
                "for scale: LoadImageCopy alone", loadMs, kWidth, kHeight, touchMs);
    std::fprintf(stderr, "(%lld)\n", static_cast<long long>(sink)); // keeps the work

    // ---- one brightness preview step at fit ----
    canvas->repaint();
    int brightness = 0;
    const double previewMs = BenchHarness::BestMs(
        [&] {
            brightness = brightness % 60 + 3;
            window.Canvas()->PreviewColour(brightness, 0);
            canvas->repaint();
        },
        repeats * 8);
    canvas->CancelColourPreview();
    BenchHarness::Report(QStringLiteral("brightness preview step at fit"), previewMs, floorMs, 2.0);

    // ---- adding twenty photographs to a fresh product ----
    // Each repeat starts a new product, which empties the temporary folder, so no copy is
    // refused; 20 x 24 MP is heavy, so two repeats at most.
    const QStringList djpegEighth = {QStringLiteral("-scale"), QStringLiteral("1/8"),
                                     QStringLiteral("-outfile"), QStringLiteral("/dev/null")};
    const auto eighths = [&] {
        for (const QString &file : files) {
            if (!BenchHarness::RunCommand(QStringLiteral("djpeg"),
                                          djpegEighth + QStringList {file}))
                return false;
        }
        return true;
    };
    int added = 0;
    double addMs = 1e300, eighthMs = 1e300;
    QElapsedTimer clock;
    for (int i = 0; i < std::min(repeats, 2); ++i) {
        window.NewProduct();
        QApplication::processEvents();
        clock.start();
        added = window.AddPhotoFiles(files);
        addMs = std::min(addMs, clock.nsecsElapsed() / 1e6);
        QApplication::processEvents();
        clock.start();
        if (eighthMs > 0 && !eighths())
            eighthMs = -1; // reported as unavailable
        else if (eighthMs > 0)
            eighthMs = std::min(eighthMs, clock.nsecsElapsed() / 1e6);
    }
    if (added != kAdded)
        std::printf("warning: %d of %d photographs added\n", added, kAdded);
    BenchHarness::Report(QStringLiteral("add 20 photos of 24 MP"), addMs, eighthMs, 1.5);

    // ---- the decoded pictures a 20-photo product keeps ----
    // Every photograph once in order, then jumps across the product, each waited out, so both
    // kinds of picture are at their most.
    qint64 heldBytes = 0;
    for (int i = 0; i < 2 * added; ++i) {
        editor.SelectPhoto(i < added ? i : (i * 7) % added);
        canvas->repaint();
        pictures.WaitUntilIdle();
        heldBytes = std::max(heldBytes, pictures.Bytes());
    }
    std::printf("decoded pictures held for %d photos of %d x %d: at most %.0f MB (bound %.0f "
                "MB: 4 full images and %.0f MB of renditions)\n",
                added, kWidth, kHeight, double(heldBytes) / (1 << 20),
                double(CPhotoCache::MemoryBound(QSize(kWidth, kHeight))) / (1 << 20),
                double(CPhotoCache::RenditionBudget) / (1 << 20));

    // ---- ten crops of one 24 MP photograph, each written back, then undone ----
    // The worst case for the undo history: every crop's earlier picture is a file version the
    // history must keep. What it holds is compared with ten decoded pictures.
    if (window.Editor().Product().Count() >= 2 && window.Editor().SelectPhoto(0)) {
        const qint64 historyBefore = window.Editor().History().Bytes();
        const double residentBefore = ResidentMb();
        for (int i = 0; i < 10; ++i) {
            // 40 pixels off each side, so every crop keeps nearly the whole picture.
            canvas->SetTool(CVmEditCtrl::ToolCrop);
            const QSize size = canvas->GetImageSize();
            canvas->SetCropFrame(
                QRectF(QPointF(40, 40), QPointF(size.width() - 40, size.height() - 40)));
            canvas->CropOk();
            QApplication::processEvents();
            window.Editor().SelectPhoto(1); // writes the crop back
            window.Editor().SelectPhoto(0);
        }
        const double pictureMb = kWidth * double(kHeight) * 4 / (1 << 20);
        std::printf("ten crops, each written back: history %.1f MB (budget %.0f MB), resident "
                    "%+.1f MB; ten decoded pictures would be %.0f MB\n",
                    double(window.Editor().History().Bytes() - historyBefore) / (1 << 20),
                    double(window.Editor().History().Budget()) / (1 << 20),
                    ResidentMb() - residentBefore, 10 * pictureMb);
        // Taking one back decodes the kept file version once and redoes the crops before it;
        // the reference decodes the working copy, re-encoded like the kept versions.
        const QString workingCopy = window.Editor().Product().PhotoAt(0)->workingPath;
        QElapsedTimer undoClock;
        undoClock.start();
        const bool undone = window.Undo(); // the last crop
        const double undoMs = undoClock.nsecsElapsed() / 1e6;
        const double decodeMs = BenchHarness::BestCommandMs(
            QStringLiteral("djpeg"),
            {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), workingCopy}, 3);
        if (!undone)
            std::printf("warning: the last crop was not undone\n");
        BenchHarness::Report(QStringLiteral("undo a crop of a 24 MP photo"), undoMs, decodeMs, 2.0);
    }
    return 0;
}
