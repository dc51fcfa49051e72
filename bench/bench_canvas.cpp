// Painting speed of the editing canvas on a 24 MP photograph in a 1266 x 603 client, against
// the floor of drawing an already-scaled copy of that size into the same target, in one run.
// Run: build/bench/bench_canvas [repeats]
#include "BenchHarness.h"
#include "ImageFiles.h"
#include "VmEditCtrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Gradients and soft shapes over the whole frame, so scaling touches real colour changes.
QImage MakePhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient backdrop(0, 0, width, height);
    backdrop.setColorAt(0, QColor(230, 226, 220));
    backdrop.setColorAt(1, QColor(120, 110, 100));
    painter.fillRect(image.rect(), backdrop);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        const QPointF centre(random.bounded(width), random.bounded(height));
        const double radius = width / 30.0 + random.bounded(width / 6);
        QRadialGradient blob(centre, radius);
        blob.setColorAt(0, QColor(random.bounded(256), random.bounded(256), random.bounded(256)));
        blob.setColorAt(1, QColor(0, 0, 0, 0));
        painter.setBrush(blob);
        painter.drawEllipse(centre, radius, radius * 0.7);
    }
    return image;
}

void Move(QWidget *widget, QPoint at)
{
    const QPointF local(at);
    QMouseEvent event(QEvent::MouseMove, local, local, QPointF(widget->mapToGlobal(at)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void Button(QWidget *widget, QEvent::Type type, QPoint at)
{
    const QPointF local(at);
    QMouseEvent event(type, local, local, QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    const QImage photo = MakePhoto(6000, 4000);
    if (!SaveImageFile(92, photo, path, QStringLiteral("jpeg"))) {
        std::fprintf(stderr, "cannot write the photograph\n");
        return 1;
    }

    const QSize client(1266, 603);
    CVmEditCtrl canvas;
    canvas.resize(client);
    canvas.show();
    QApplication::processEvents();
    QImage target(client, QImage::Format_RGB32);
    const auto paint = [&] {
        canvas.render(&target);
    };

    // The floor: white background plus one blit of a copy already scaled to the fit size.
    const auto drawCopy = [&](const QImage &copy, QPoint at) {
        QPainter painter(&target);
        painter.fillRect(target.rect(), Qt::white);
        painter.drawImage(at, copy);
    };

    // First paint after loading: decode plus building the smooth copy once, against the decode
    // alone plus a smooth scaling of the whole photograph to the same size.
    QElapsedTimer clock;
    double firstPaint = 1e300, reference = 1e300;
    for (int i = 0; i < std::min(repeats, 3); ++i) {
        clock.start();
        canvas.LoadImage(path);
        paint();
        firstPaint = std::min(firstPaint, clock.nsecsElapsed() / 1e6);
        clock.start();
        const QImage decoded = LoadImageCopy(path);
        const QImage scaled = decoded.scaled(int(canvas.GetView().ScaleX * decoded.width()),
                                             int(canvas.GetView().ScaleY * decoded.height()),
                                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        reference = std::min(reference, clock.nsecsElapsed() / 1e6);
    }
    BenchHarness::Report(QStringLiteral("first paint after LoadImage (24 MP)"), firstPaint,
                         reference, 1.5);

    // Repaint at rest at fit.
    canvas.FitToWindow();
    paint();
    const QImage fitCopy = canvas.GetWorkingImage().scaled(
        int(canvas.GetView().ScaleX * 6000), int(canvas.GetView().ScaleY * 4000),
        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPoint fitAt(int(canvas.GetView().OffsetX), int(canvas.GetView().OffsetY));
    const double floorFit = BenchHarness::BestMs([&] { drawCopy(fitCopy, fitAt); }, repeats * 4);
    const double restFit = BenchHarness::BestMs(paint, repeats * 4);
    BenchHarness::Report(QStringLiteral("repaint at rest, fit"), restFit, floorFit, 2.0);

    // What every paint would cost without the copy: smooth scaling of the whole photograph.
    const double noCopy = BenchHarness::BestMs(
        [&] {
            QPainter painter(&target);
            painter.fillRect(target.rect(), Qt::white);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(canvas.GetView().OffsetX, canvas.GetView().OffsetY,
                                     6000 * canvas.GetView().ScaleX,
                                     4000 * canvas.GetView().ScaleY),
                              canvas.GetWorkingImage());
        },
        std::min(repeats, 3));
    std::printf("%-44s %9.2f ms (bilinear, aliased; area averaging is what the copy uses)\n",
                "for scale: smooth draw of the whole photo", noCopy);

    // A pan step at fit: during the drag the photo is drawn straight, without smoothing.
    const QPoint middle(client.width() / 2, client.height() / 2);
    Button(&canvas, QEvent::MouseButtonPress, middle);
    int fitStep = 0;
    const double panFit = BenchHarness::BestMs(
        [&] {
            Move(&canvas, middle + QPoint((fitStep++ & 1) ? 0 : 7, 0));
            paint();
        },
        repeats * 4);
    Button(&canvas, QEvent::MouseButtonRelease, middle);
    BenchHarness::Report(QStringLiteral("pan step at fit"), panFit, floorFit, 2.0);
    canvas.FitToWindow();
    paint();

    // One pan step at zoom 1: a mouse move of the drag plus the paint it causes.
    canvas.SetZoom(1.0);
    paint();
    const QImage clientCopy = canvas.GetWorkingImage().copy(QRect(QPoint(0, 0), client));
    const double floorPan
        = BenchHarness::BestMs([&] { drawCopy(clientCopy, QPoint(0, 0)); }, repeats * 4);
    const QPoint centre(client.width() / 2, client.height() / 2);
    Button(&canvas, QEvent::MouseButtonPress, centre);
    int step = 0;
    const double pan = BenchHarness::BestMs(
        [&] {
            Move(&canvas, centre + QPoint((step++ & 1) ? 0 : 7, 0));
            paint();
        },
        repeats * 4);
    Button(&canvas, QEvent::MouseButtonRelease, centre);
    BenchHarness::Report(QStringLiteral("pan step at zoom 1"), pan, floorPan, 2.0);

    // Repaint at rest after the pan, at zoom 1 (the copy is rebuilt once, then reused).
    paint();
    const double restOne = BenchHarness::BestMs(paint, repeats * 4);
    BenchHarness::Report(QStringLiteral("repaint at rest, zoom 1"), restOne, floorPan, 2.0);
    return 0;
}
