/*
 * Fills an empty demo account with sample products along the editor's own path: each photograph is
 * drawn with QPainter shapes, saved as a JPEG, added from disk and, where the sample gives a
 * length, measured; the product is then packaged and uploaded to the service through a loopback
 * HTTP server. Samples holds the fixed product list that ProductCount, Titles and Seed all read.
 * Seed does nothing when the demo user already has an item and stops at the first failure with its
 * reason, outcome.stored counting the products uploaded before it. The loopback server must be
 * running before any request goes out and is stopped and joined on every return.
 */
#include "DemoSeed.h"

#include "Category.h"
#include "ImageFiles.h"
#include "LocalService.h"
#include "Measurement.h"
#include "PackageFlows.h"
#include "Product.h"
#include "ServiceApi.h"
#include "ServiceKey.h"
#include "ServiceServer.h"
#include "ServiceUrls.h"
#include "UbHttpFileUp.h"
#include "UpThread.h"
#include "UploadResult.h"
#include "WorkingFolders.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace {

// The pictures are drawn with shapes only, never text: the service runs without a GUI
// application, so no fonts are at hand.

void Backdrop(QPainter &p, QSize size, QColor top, QColor bottom)
{
    // The gradient runs from the top edge to the bottom one, so every backdrop shades only from
    // top to bottom.
    QLinearGradient wall(0, 0, 0, size.height());
    wall.setColorAt(0, top);
    wall.setColorAt(1, bottom);
    p.fillRect(QRect(QPoint(), size), wall);
}

// A soft elliptic shadow on the floor, centred at centre with the given radii.
void Shadow(QPainter &p, QPointF centre, double rx, double ry)
{
    // save and restore keep the translation, scale, pen and brush set here from leaking into the
    // caller's later drawing.
    p.save();
    p.translate(centre);
    // Scaling y by ry / rx squeezes the circle of radius rx drawn below into an ellipse with radii
    // rx and ry; with rx 540 and ry 30 the y axis shrinks to one eighteenth.
    p.scale(1, ry / rx);
    QRadialGradient shade(QPointF(), rx);
    shade.setColorAt(0, QColor(0, 0, 0, 90));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawEllipse(QPointF(), rx, rx);
    p.restore();
}

// Fine speckles inside the shape, so leather and canvas do not look like plastic.
void Grain(QPainter &p, const QPainterPath &shape, quint32 seed, int dots)
{
    p.save();
    p.setClipPath(shape);
    // A fixed seed gives the same speckles on every run, so the seeded photographs come out
    // identical each time.
    QRandomGenerator random(seed);
    const QRect box = shape.boundingRect().toAlignedRect();
    for (int i = 0; i < dots; ++i) {
        // Each dot is black or white at random with alpha 12 to 35, as the upper end of bounded is
        // exclusive; the clip hides dots that fall inside the bounding box but outside the shape.
        const int shade = random.bounded(2) ? 0 : 255;
        p.setPen(QColor(shade, shade, shade, random.bounded(12, 36)));
        // std::max keeps the argument of bounded at least 1 for a shape of zero width or height.
        p.drawPoint(box.x() + random.bounded(std::max(1, box.width())),
                    box.y() + random.bounded(std::max(1, box.height())));
    }
    p.restore();
}

void Stitches(QPainter &p, const QPainterPath &path, QColor colour, double width = 3)
{
    QPen pen(colour, width, Qt::CustomDashLine, Qt::FlatCap);
    // Qt measures dash patterns in pen widths: at width 3 a stitch is 9 pixels long and the gap
    // between stitches 7.5.
    pen.setDashPattern({3, 2.5});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

QLinearGradient Vertical(double top, double bottom, QColor from, QColor to)
{
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

// Wood: a warm gradient with wavy grain lines across the board.
void Board(QPainter &p, const QRectF &board, quint32 seed)
{
    p.setPen(QPen(QColor(120, 80, 45), 2));
    p.setBrush(Vertical(board.top(), board.bottom(), QColor(204, 158, 106), QColor(166, 116, 72)));
    p.drawRect(board);
    p.save();
    p.setClipRect(board);
    QRandomGenerator random(seed);
    p.setBrush(Qt::NoBrush);
    // Ten grain lines sit at the middles of ten equal bands, each with a random phase from 0 to
    // 9.9 so that the waves do not line up.
    for (int line = 0; line < 10; ++line) {
        const double y = board.top() + board.height() * (line + 0.5) / 10;
        const double phase = random.bounded(100) / 10.0;
        QPainterPath grain;
        grain.moveTo(board.left(), y);
        // A point every 12 pixels on two summed sines bends the line by up to 4.5 pixels about its
        // band's middle; the clip cuts off what strays past the board.
        for (double x = board.left(); x <= board.right(); x += 12)
            grain.lineTo(x, y + 3 * std::sin(x / 70 + phase) + 1.5 * std::sin(x / 23 + phase));
        p.setPen(QPen(QColor(130, 86, 50, 110), 1.5));
        p.drawPath(grain);
    }
    p.restore();
}

// A wooden ruler's face: a yellow strip with its millimetre ticks from zeroX to the right,
// pixelsPerMm apart; ticks closer than three pixels are left out, as they would merge.
void Ruler(QPainter &p, const QRectF &strip, double zeroX, double pixelsPerMm, int lastMm)
{
    p.setPen(QPen(QColor(150, 120, 30), 2));
    p.setBrush(Vertical(strip.top(), strip.bottom(), QColor(246, 214, 86), QColor(224, 186, 52)));
    p.drawRect(strip);
    // The step is the first of 1, 5 or 10 millimetres whose spacing reaches three pixels: at 1.6
    // pixels per millimetre one millimetre is 1.6 pixels but five are 8, so every fifth millimetre
    // gets a tick.
    const int step = pixelsPerMm >= 3 ? 1 : (pixelsPerMm * 5 >= 3 ? 5 : 10);
    const double height = strip.height();
    // The pen widens with the scale: 8 pixels per millimetre gives 2-pixel ticks, anything below 4
    // gives 1.
    p.setPen(QPen(QColor(30, 30, 30), std::max(1.0, pixelsPerMm / 4)));
    for (int mm = 0; mm <= lastMm; mm += step) {
        const double x = zeroX + mm * pixelsPerMm;
        // The first tick past the strip's right edge ends the loop, so lastMm may go beyond what
        // fits.
        if (x > strip.right())
            break;
        // Centimetre ticks are the longest and half-centimetre ticks medium; with a step of 5 or
        // 10 the shortest kind never appears.
        const double length
            = mm % 10 == 0 ? height * 0.45 : (mm % 5 == 0 ? height * 0.32 : height * 0.2);
        p.drawLine(QPointF(x, strip.top()), QPointF(x, strip.top() + length));
    }
}

// --- The leather bag, 3 image pixels to the millimetre: 320 mm across the bottom edge.

const QPainterPath &BagBody()
{
    // Built once on first use and shared by the fill and the grain; its bottom edge runs from x
    // 120 to 1080, 960 pixels or 320 mm at 3 pixels per millimetre, which is the line the sample
    // measures.
    static const QPainterPath body = [] {
        QPainterPath path;
        path.moveTo(190, 380);
        path.lineTo(1010, 380);
        path.lineTo(1080, 780);
        path.lineTo(120, 780);
        path.closeSubpath();
        return path;
    }();
    return body;
}

void DrawBagFront(QPainter &p, QSize size)
{
    Backdrop(p, size, QColor(246, 243, 238), QColor(222, 216, 208));
    // The shadow is centred just below the bag's bottom edge at y 780, and its 540 radius spans
    // about the bottom's 960-pixel width.
    Shadow(p, QPointF(600, 788), 540, 30);
    QPainterPath handle;
    // The handle is drawn before the body, so the body covers its two ends.
    handle.moveTo(360, 400);
    handle.cubicTo(380, 110, 820, 110, 840, 400);
    p.setPen(QPen(QColor(92, 52, 28), 32, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(handle);
    Stitches(p, handle, QColor(214, 180, 132), 2);

    p.setPen(QPen(QColor(80, 44, 22), 3));
    p.setBrush(Vertical(380, 780, QColor(156, 94, 52), QColor(112, 62, 32)));
    p.drawPath(BagBody());
    Grain(p, BagBody(), 11, 6000);
    QPainterPath seam;
    seam.moveTo(206, 398);
    seam.lineTo(994, 398);
    seam.lineTo(1058, 762);
    seam.lineTo(142, 762);
    seam.closeSubpath();
    Stitches(p, seam, QColor(226, 196, 150));

    // The flap shares the body's top corners and is drawn over it, curving down to where the clasp
    // sits.
    QPainterPath flap;
    flap.moveTo(190, 380);
    flap.lineTo(1010, 380);
    flap.lineTo(1040, 560);
    flap.quadTo(600, 660, 160, 560);
    flap.closeSubpath();
    p.setPen(QPen(QColor(70, 38, 18), 3));
    p.setBrush(Vertical(380, 620, QColor(136, 78, 42), QColor(100, 56, 28)));
    p.drawPath(flap);
    Grain(p, flap, 12, 4000);
    QPainterPath flapSeam;
    flapSeam.moveTo(200, 396);
    flapSeam.lineTo(1000, 396);
    flapSeam.lineTo(1024, 548);
    flapSeam.quadTo(600, 640, 176, 548);
    flapSeam.closeSubpath();
    Stitches(p, flapSeam, QColor(226, 196, 150));

    // The gold gradient spans exactly the clasp's 90-pixel width, from x 555 to 645.
    QLinearGradient gold(555, 0, 645, 0);
    gold.setColorAt(0, QColor(240, 212, 130));
    gold.setColorAt(1, QColor(170, 134, 56));
    p.setPen(QPen(QColor(130, 100, 30), 4));
    p.setBrush(gold);
    p.drawRoundedRect(QRectF(555, 575, 90, 70), 12, 12);
    p.setBrush(QColor(96, 54, 28));
    p.drawRoundedRect(QRectF(578, 595, 44, 30), 6, 6);
}

void DrawBagSide(QPainter &p, QSize size)
{
    Backdrop(p, size, QColor(244, 241, 236), QColor(220, 214, 206));
    Shadow(p, QPointF(600, 788), 260, 26);
    QPainterPath handle;
    handle.moveTo(575, 395);
    handle.cubicTo(540, 130, 660, 130, 625, 395);
    p.setPen(QPen(QColor(92, 52, 28), 30, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(handle);
    // 120 mm deep at the bottom.
    QPainterPath body;
    // The bottom edge from 420 to 780 is 360 pixels, the 120 mm of the comment above at 3 pixels
    // per millimetre.
    body.moveTo(500, 380);
    body.lineTo(700, 380);
    body.lineTo(780, 780);
    body.lineTo(420, 780);
    body.closeSubpath();
    p.setPen(QPen(QColor(80, 44, 22), 3));
    p.setBrush(Vertical(380, 780, QColor(150, 90, 50), QColor(104, 58, 30)));
    p.drawPath(body);
    Grain(p, body, 21, 2500);
    // The gusset folds inwards along the middle.
    p.setPen(QPen(QColor(70, 38, 18, 160), 4));
    p.drawLine(QPointF(600, 392), QPointF(600, 700));
    QPainterPath seam;
    seam.moveTo(514, 396);
    seam.lineTo(512, 762);
    seam.moveTo(686, 396);
    seam.lineTo(688, 762);
    Stitches(p, seam, QColor(226, 196, 150));
}

void DrawBagHandle(QPainter &p, QSize size)
{
    // This close-up is all leather: the grain is clipped to a path covering the whole picture.
    QPainterPath all;
    all.addRect(QRectF(QPointF(), QSizeF(size)));
    p.fillRect(QRect(QPoint(), size), QColor(128, 74, 40));
    Grain(p, all, 31, 40000);
    // A circle of radius 640 centred at (600, 1080), below the picture, whose top arc forms the
    // handle.
    const QRectF ring(600 - 640, 1080 - 640, 1280, 1280);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(70, 38, 18), 190, Qt::SolidLine, Qt::FlatCap));
    // Arc angles are in sixteenths of a degree: the arc starts at 25 degrees and sweeps 130 more
    // to 155, symmetric about the vertical.
    p.drawArc(ring, 25 * 16, 130 * 16);
    // The narrower, lighter stroke laid over the darker one leaves 10-pixel dark edges on either
    // side.
    p.setPen(QPen(QColor(96, 54, 28), 170, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(ring, 25 * 16, 130 * 16);
    // Insets of -62 and 62 put the two rows of stitches 62 pixels outside and inside the stroke's
    // centre line, within its 85-pixel half-width.
    for (double inset : {-62.0, 62.0}) {
        QPainterPath seam;
        seam.arcMoveTo(ring.adjusted(inset, inset, -inset, -inset), 25);
        seam.arcTo(ring.adjusted(inset, inset, -inset, -inset), 25, 130);
        Stitches(p, seam, QColor(230, 200, 150), 5);
    }
    // The brass ring the handle is sewn to.
    p.setPen(QPen(QColor(190, 150, 60), 34));
    p.drawEllipse(QPointF(190, 690), 110, 110);
    p.setPen(QPen(QColor(250, 226, 150, 180), 8));
    p.drawArc(QRectF(80, 580, 220, 220), 100 * 16, 70 * 16);
}

// --- The mug, 6 image pixels to the millimetre: 95 mm from rim to base, 85 mm across.

void DrawMugSide(QPainter &p, QSize size)
{
    Backdrop(p, size, QColor(236, 240, 243), QColor(204, 210, 216));
    Shadow(p, QPointF(620, 752), 360, 30);
    // The glaze gradient spans the body's width from x 345 to 855, 510 pixels or 85 mm at 6 pixels
    // per millimetre.
    QLinearGradient glaze(345, 0, 855, 0);
    glaze.setColorAt(0, QColor(70, 110, 150));
    glaze.setColorAt(0.25, QColor(146, 186, 214));
    glaze.setColorAt(0.6, QColor(62, 98, 138));
    glaze.setColorAt(1, QColor(34, 58, 88));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(48, 80, 114), 46, Qt::SolidLine, Qt::RoundCap));
    // Drawn before the body so the body hides the handle's ends; a sweep of -180 goes clockwise
    // from the top through the right side to the bottom.
    p.drawArc(QRectF(720, 300, 240, 300), 90 * 16, -180 * 16);

    QPainterPath body;
    body.addRect(QRectF(345, 180, 510, 550));
    body.addEllipse(QRectF(345, 710, 510, 40));
    // The rectangle from y 180 to 730 plus an ellipse ending at 750 gives a rounded base;
    // simplified merges them into one outline so no border is drawn across the overlap. From 180
    // to 750 is 570 pixels, the 95 mm the sample measures.
    body = body.simplified();
    p.setPen(QPen(QColor(30, 50, 76), 3));
    p.setBrush(glaze);
    p.drawPath(body);
    // A white brushed band around the belly.
    p.save();
    // Clipping to the body cuts the white band off at the mug's outline.
    p.setClipPath(body);
    QPainterPath band;
    band.moveTo(345, 470);
    for (double x = 345; x <= 855; x += 6)
        band.lineTo(x, 470 + 14 * std::sin((x - 345) / 40));
    p.setPen(QPen(QColor(240, 244, 246, 220), 16, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(band);
    p.restore();

    p.setPen(QPen(QColor(190, 214, 230), 4));
    p.setBrush(QColor(40, 66, 96));
    // The rim and the coffee inside it are drawn last, over the body's top edge.
    p.drawEllipse(QRectF(345, 160, 510, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(74, 44, 24));
    p.drawEllipse(QRectF(364, 168, 472, 26));
}

void DrawMugTop(QPainter &p, QSize size)
{
    Backdrop(p, size, QColor(230, 226, 220), QColor(212, 206, 198));
    const QPointF centre(560, 450);
    // The shadow is shifted down and to the right of the mug.
    Shadow(p, centre + QPointF(24, 26), 290, 290);
    p.setPen(QPen(QColor(30, 50, 76), 3));
    p.setBrush(QColor(52, 86, 122));
    p.drawRoundedRect(QRectF(790, 415, 150, 70), 30, 30);
    QRadialGradient glaze(centre, 255);
    glaze.setColorAt(0.85, QColor(90, 130, 166));
    glaze.setColorAt(1, QColor(44, 72, 104));
    p.setBrush(glaze);
    p.drawEllipse(centre, 255, 255);
    QRadialGradient coffee(centre - QPointF(40, 40), 240);
    coffee.setColorAt(0, QColor(196, 140, 86));
    coffee.setColorAt(0.7, QColor(126, 78, 40));
    coffee.setColorAt(1, QColor(78, 44, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(coffee);
    // A 232-pixel coffee disc inside the 255-pixel glazed disc leaves a 23-pixel rim.
    p.drawEllipse(centre, 232, 232);
}

// --- The wall shelf: 600 mm long, photographed with a ruler under it.

constexpr double kShelfScale = 1.6; // image pixels per millimetre in the overall view
// The left end of the shelf board and the ruler's zero in the overall view; the board ends at 120
// + 600 × 1.6 = 1080.
constexpr double kShelfLeft = 120;
constexpr double kRulerScale = 8; // in the ruler close-up
// The x of the ruler's zero mark in the close-up.
constexpr double kRulerZero = 40;

void DrawShelfWithRuler(QPainter &p, QSize size)
{
    Backdrop(p, size, QColor(240, 236, 226), QColor(226, 220, 208));
    const double right = kShelfLeft + 600 * kShelfScale;
    // Books and a plant stand on the board.
    const struct
    {
        double width, height;
        QColor colour;
    } books[] = {{34, 190, QColor(160, 52, 48)},
                 {42, 210, QColor(48, 88, 140)},
                 {30, 170, QColor(220, 196, 120)},
                 {46, 200, QColor(60, 110, 80)},
                 {38, 180, QColor(90, 70, 120)}};
    // Books stand side by side from x 200 with 2-pixel gaps, their bottoms on the board's top edge
    // at y 400.
    double x = 200;
    p.setPen(QPen(QColor(40, 30, 20), 2));
    for (const auto &book : books) {
        p.setBrush(book.colour);
        p.drawRect(QRectF(x, 400 - book.height, book.width, book.height));
        x += book.width + 2;
    }
    QPainterPath pot;
    pot.moveTo(820, 300);
    pot.lineTo(920, 300);
    pot.lineTo(905, 400);
    pot.lineTo(835, 400);
    pot.closeSubpath();
    p.setBrush(QColor(188, 98, 60));
    p.drawPath(pot);
    p.setBrush(QColor(70, 140, 70));
    for (const QPointF &leaf : {QPointF(840, 250), QPointF(875, 225), QPointF(905, 255),
                                QPointF(860, 275), QPointF(895, 280)})
        p.drawEllipse(leaf, 28, 44);

    // The board is 30 mm thick, 48 pixels at this scale.
    Board(p, QRectF(kShelfLeft, 400, right - kShelfLeft, 30 * kShelfScale), 41);
    p.setBrush(QColor(40, 40, 44));
    // Two brackets stand 90 pixels in from each end, at x 210 and 990; the brace built for the
    // left one is mirrored for the right by translate(2·at) and scale(-1, 1), which map x to 2·at
    // − x.
    for (double at : {kShelfLeft + 90, right - 90}) {
        p.drawRect(QRectF(at - 8, 448, 16, 110));
        QPolygonF brace({QPointF(at - 8, 448), QPointF(at - 8, 470), QPointF(at - 70, 448)});
        p.drawPolygon(at < 600 ? brace : QTransform().translate(2 * at, 0).scale(-1, 1).map(brace));
    }
    // The strip reaches 20 pixels past each end of the 600 mm range and its zero lies under the
    // shelf's left end, so the sample's line from x 120 to 1080 at y 640 lies along the strip's
    // top edge.
    Ruler(p, QRectF(kShelfLeft - 20, 640, 600 * kShelfScale + 40, 60), kShelfLeft, kShelfScale,
          600);
}

void DrawRulerCloseUp(QPainter &p, QSize size)
{
    Backdrop(p, size, QColor(236, 232, 222), QColor(220, 214, 202));
    Board(p, QRectF(0, 0, size.width(), 300), 51);
    Shadow(p, QPointF(600, 580), 640, 22);
    // At 8 pixels per millimetre from x 40, ticks past 145 mm fall beyond the 1200-pixel width and
    // are left out; the sample measures 140 mm, 1120 pixels from x 40 to 1160, along the strip's
    // top at y 330.
    Ruler(p, QRectF(0, 330, size.width(), 240), kRulerZero, kRulerScale, 150);
}

void DrawShelfBracket(QPainter &p, QSize size)
{
    Backdrop(p, size, QColor(240, 236, 226), QColor(224, 218, 206));
    Board(p, QRectF(0, 0, size.width(), 260), 61);
    p.setPen(QPen(QColor(20, 20, 22), 3));
    p.setBrush(QColor(44, 44, 48));
    QPainterPath bracket;
    bracket.addRect(QRectF(520, 260, 80, 560));
    bracket.addRect(QRectF(520, 260, 480, 60));
    bracket.addPolygon(QPolygonF({QPointF(600, 320), QPointF(900, 320), QPointF(600, 620)}));
    // simplified merges the upright, the arm and the brace into one outline, so the border is not
    // drawn where they overlap.
    p.drawPath(bracket.simplified());
    for (const QPointF &screw : {QPointF(560, 420), QPointF(560, 740), QPointF(940, 290)}) {
        p.setPen(QPen(QColor(90, 90, 96), 2));
        p.setBrush(QColor(176, 176, 184));
        p.drawEllipse(screw, 18, 18);
        p.setPen(QPen(QColor(70, 70, 76), 4));
        // A single diagonal slot across each screw head.
        p.drawLine(screw + QPointF(-11, -11), screw + QPointF(11, 11));
    }
}

// --- The backpack, 2.5 image pixels to the millimetre: 300 mm wide, 420 mm high.

const QPainterPath &PackBody()
{
    static const QPainterPath body = [] {
        QPainterPath path;
        // 750 pixels wide from x 75 to 825, 300 mm at 2.5 pixels per millimetre, and 1050 high,
        // 420 mm.
        path.addRoundedRect(QRectF(75, 100, 750, 1050), 150, 90);
        return path;
    }();
    return body;
}

void DrawPack(QPainter &p, QSize size, bool back)
{
    Backdrop(p, size, QColor(242, 242, 238), QColor(214, 214, 206));
    Shadow(p, QPointF(450, 1150), 420, 26);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(60, 66, 46), 22, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(360, 40, 180, 150), 0, 180 * 16);
    p.setPen(QPen(QColor(60, 66, 46), 3));
    p.setBrush(Vertical(100, 1150, QColor(122, 134, 98), QColor(88, 98, 68)));
    p.drawPath(PackBody());
    // Different seeds give the front and the back different speckles.
    Grain(p, PackBody(), back ? 72 : 71, 20000);
    // The front gets a pocket, zipper, pull and tag and returns here; only the back reaches the
    // padding and straps below.
    if (!back) {
        const QRectF pocket(190, 650, 520, 420);
        p.setBrush(Vertical(650, 1070, QColor(108, 120, 86), QColor(80, 90, 62)));
        p.drawRoundedRect(pocket, 60, 60);
        QPen zipper(QColor(170, 170, 160), 6, Qt::CustomDashLine, Qt::FlatCap);
        // In pen widths, so at width 6 each tooth is 6 pixels and each gap 3.6.
        zipper.setDashPattern({1, 0.6});
        p.setPen(zipper);
        p.drawLine(QPointF(230, 700), QPointF(670, 700));
        p.setPen(QPen(QColor(120, 120, 110), 2));
        p.setBrush(QColor(200, 200, 190));
        p.drawRoundedRect(QRectF(640, 700, 16, 44), 4, 4);
        p.setPen(QPen(QColor(70, 40, 20), 2));
        p.setBrush(QColor(134, 84, 48));
        p.drawRoundedRect(QRectF(400, 540, 100, 60), 8, 8);
        QPainterPath seam;
        seam.addRoundedRect(pocket.adjusted(14, 14, -14, -14), 48, 48);
        Stitches(p, seam, QColor(176, 184, 150));
        return;
    }
    // The padded back and the shoulder straps.
    p.setPen(QPen(QColor(50, 56, 40), 3));
    p.setBrush(QColor(70, 76, 58));
    p.drawRoundedRect(QRectF(170, 220, 560, 800), 70, 70);
    p.setPen(QPen(QColor(50, 56, 40, 160), 3));
    for (double x = 250; x < 720; x += 80)
        p.drawLine(QPointF(x, 240), QPointF(x, 1000));
    // The straps start 120 pixels either side of the centre x 450 and curve outwards by the same
    // offsets, mirrored.
    for (double from : {330.0, 570.0}) {
        QPainterPath strap;
        strap.moveTo(from, 180);
        strap.cubicTo(from + (from < 450 ? -190 : 190), 520, from + (from < 450 ? -150 : 150), 850,
                      from + (from < 450 ? -90 : 90), 1040);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(34, 38, 28), 96, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(strap);
        Stitches(p, strap, QColor(150, 150, 140), 3);
    }
}

void DrawPackFront(QPainter &p, QSize size)
{
    DrawPack(p, size, false);
}

void DrawPackBack(QPainter &p, QSize size)
{
    DrawPack(p, size, true);
}

// --- The products.

struct SamplePhoto
{
    const char *fileName;
    QSize pixels;
    // Paints the whole picture at the size in pixels onto a painter set up by the caller.
    void (*draw)(QPainter &, QSize);
    // The measuring line in image pixels and its length; 0 for a photograph never measured.
    QPointF start {};
    QPointF end {};
    double lengthMm = 0;
};

struct SampleProduct
{
    const char *title;
    const char *explanation;
    const char *categoryId; // a leaf of the service's category table
    Publication publication;
    QList<SamplePhoto> photos;
};

const QList<SampleProduct> &Samples()
{
    // Built once on first use; this order is the order of Titles and of the uploads in Seed. Every
    // measured photograph's line follows an edge its drawing gives a known size, such as the bag
    // front's bottom edge, 960 pixels for 320 mm.
    static const QList<SampleProduct> samples = {
        {"가죽 숄더백",
         "부드러운 소가죽으로 만든 데일리 숄더백입니다. 아래쪽 가로 32cm, 높이 약 13cm이며 "
         "지갑과 파우치, 작은 책이 넉넉히 들어갑니다. 실물 크기 보기로 크기를 확인해 보세요.",
         "201010",
         Publication::Public,
         {{"bag_front.jpg", QSize(1200, 900), DrawBagFront, {120, 780}, {1080, 780}, 320},
          {"bag_side.jpg", QSize(1200, 900), DrawBagSide},
          {"bag_handle.jpg", QSize(1200, 900), DrawBagHandle}}},
        {"핸드메이드 도자기 머그컵",
         "물레로 빚어 구운 도자기 머그컵입니다. 높이 9.5cm, 지름 8.5cm로 약 400ml가 담깁니다. "
         "유약의 색은 한 점 한 점 조금씩 다릅니다.",
         "50",
         Publication::Public,
         {{"mug_side.jpg", QSize(1200, 900), DrawMugSide, {345, 180}, {345, 750}, 95},
          {"mug_top.jpg", QSize(1200, 900), DrawMugTop}}},
        {"원목 벽선반 60cm",
         "오크 원목으로 만든 벽걸이 선반입니다. 폭 60cm, 두께 3cm이며 철제 브래킷 두 개로 "
         "고정합니다. 함께 찍은 자로 크기를 확인할 수 있습니다.",
         "301030",
         Publication::Public,
         {{"shelf.jpg",
           QSize(1200, 900),
           DrawShelfWithRuler,
           {kShelfLeft, 640},
           {kShelfLeft + 600 * kShelfScale, 640},
           600},
          {"shelf_ruler.jpg",
           QSize(1200, 900),
           DrawRulerCloseUp,
           {kRulerZero, 330},
           {kRulerZero + 140 * kRulerScale, 330},
           140},
          {"shelf_bracket.jpg", QSize(1200, 900), DrawShelfBracket}}},
        {"캔버스 백팩",
         "두꺼운 캔버스 원단의 데일리 백팩입니다. 가로 30cm, 세로 42cm이며 앞주머니와 노트북 "
         "수납칸이 있습니다. 아직 판매 준비 중이라 비공개로 두었습니다.",
         "201020",
         Publication::Private,
         {{"pack_front.jpg", QSize(900, 1200), DrawPackFront, {75, 600}, {825, 600}, 300},
          {"pack_back.jpg", QSize(900, 1200), DrawPackBack}}},
    };
    return samples;
}

// The category of that id with its path name, as the editor's category dialog makes it;
// none when the service's table does not have it.
std::unique_ptr<CCategory> FindCategory(CServiceStore &db, const QString &id,
                                        const QString &parentId = QStringLiteral("0"),
                                        const QString &parentPath = QString())
{
    // Walks down the category tree from parentId, building each entry's path name from the names
    // of the levels above it.
    for (const CServiceCategory &entry : db.Categories(parentId)) {
        const QString path = CCategory::JoinPathName(parentPath, entry.name);
        if (entry.id == id) {
            auto category = std::make_unique<CCategory>();
            category->id = entry.id;
            category->name = entry.name;
            category->pathName = path;
            category->type = entry.type;
            return category;
        }
        // Ids below a category begin with its own.
        if (entry.type == 1 && id.startsWith(entry.id))
            return FindCategory(db, id, entry.id, path);
    }
    // Null when no entry on this level is the id or leads towards it.
    return nullptr;
}

// The sample as a product the editor would hold before saving it: photographs added from disk,
// measured where the sample says, the category and save options set.
QString MakeProduct(const SampleProduct &sample, CServiceStore &db, const QString &itemId,
                    const QString &sourceFolder, const QString &tempFolder, CProduct &product)
{
    // Starts from Clear() and the new-product state, as for a product not yet saved.
    product.Clear();
    product.state = CProduct::NewProduct;
    product.header.itemId = itemId;
    product.header.title = QString::fromUtf8(sample.title);
    product.header.explanation = QString::fromUtf8(sample.explanation);
    product.header.saveOptionsSet = 1;
    product.header.publication = sample.publication;
    // A missing category fails the product before any photograph is drawn.
    std::unique_ptr<CCategory> category = FindCategory(db, QString::fromUtf8(sample.categoryId));
    if (!category)
        return QStringLiteral("the category %1 is not in the category table")
            .arg(QString::fromUtf8(sample.categoryId));
    // release gives up the unique_ptr's hold, so the category is not deleted here once it is in
    // the product's list.
    product.header.categories.Append(category.release());

    for (const SamplePhoto &shot : sample.photos) {
        // Format_RGB32 has no alpha channel to lose in the JPEG; the painter's scope ends before
        // saving, so all drawing is finished by then.
        QImage picture(shot.pixels, QImage::Format_RGB32);
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            shot.draw(painter, shot.pixels);
        }
        // The drawing is written to the source folder under the sample's file name, so the
        // photograph is added from a file on disk like one the user picks.
        const QString source = sourceFolder + u'/' + QString::fromUtf8(shot.fileName);
        if (!SaveImageFile(92, picture, source, QStringLiteral("jpg")))
            return QStringLiteral("cannot write %1").arg(source);
        std::unique_ptr<CImgFile> photo = CWorkingFolders::MakePhotoFromFile(source, tempFolder);
        if (!photo)
            return QStringLiteral("cannot add the photograph %1").arg(source);
        // Only photographs with a length are measured, along the sample's start and end points in
        // image pixels.
        if (shot.lengthMm > 0
            && !CMeasurement::ApplyMeasurement(*photo, shot.start, shot.end, shot.lengthMm, 1))
            return QStringLiteral("cannot measure the photograph %1").arg(source);
        // release again leaves the photograph to the product's list instead of deleting it here.
        product.AppendPhoto(photo.release());
    }
    // An empty string means the product is complete; any other text is the reason it is not.
    return QString();
}

} // namespace

int CDemoSeed::ProductCount()
{
    return static_cast<int>(Samples().size());
}

QStringList CDemoSeed::Titles()
{
    // In sample order, decoded from UTF-8.
    QStringList titles;
    for (const SampleProduct &sample : Samples())
        titles << QString::fromUtf8(sample.title);
    return titles;
}

CDemoSeed::Outcome CDemoSeed::Seed(CLocalService &service)
{
    Outcome outcome;
    // fail records the reason and returns a copy of the outcome, so each early return carries ok
    // false with the count of products stored so far.
    auto fail = [&outcome](const QString &error) {
        outcome.ok = false;
        outcome.error = error;
        return outcome;
    };
    CServiceStore &db = service.Database();
    // Seeding needs the demo account to exist already.
    const std::optional<CServiceUser> user = db.FindUser(QLatin1String(kDemoUserId));
    if (!user)
        return fail(QStringLiteral("there is no demo account"));
    // A total above zero means the account already has items, so it is left as it is and reported
    // as success with nothing stored.
    if (db.ListItems(user->pnsCd, QString(), QChar(), 1, 1).totCnt > 0) {
        outcome.ok = true;
        return outcome;
    }

    // The temporary folder and everything in it are removed when Seed returns, so the drawn
    // sources and temp files do not outlive the seeding.
    QTemporaryDir work;
    const QString sources = work.filePath(QStringLiteral("photos"));
    const QString tempFolder = work.filePath(QStringLiteral("__temp__"));
    if (!work.isValid() || !QDir().mkpath(sources) || !QDir().mkpath(tempFolder))
        return fail(QStringLiteral("cannot create a working folder"));

    CServiceServer server;
    // The service's handlers go on a private server bound to a free loopback port, so uploads take
    // the same HTTP routes as a real client's.
    service.Register(server);
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return fail(QStringLiteral("cannot listen on 127.0.0.1"));
    std::atomic<bool> listenEnded {false};
    // The thread sets listenEnded when the loop returns, whether it ran or failed to start, so the
    // wait below cannot hang.
    std::thread listener([&server, &listenEnded] {
        server.listen_after_bind();
        listenEnded = true;
    });
    // A stop before the server loop runs would be missed and the loop would never end, so the
    // seed waits until it runs (or has given up) before anything can stop it.
    while (!server.is_running() && !listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Declared once the thread is started, so every return from here stops the server and joins
    // the thread before either is destroyed; destroying a joinable std::thread would end the
    // program.
    struct StopOnExit
    {
        CServiceServer &server;
        std::thread &listener;
        ~StopOnExit()
        {
            server.stop();
            listener.join();
        }
    } stopOnExit {server, listener};
    // The wait also ends when the loop returned without running, which is a failure.
    if (!server.is_running())
        return fail(QStringLiteral("the loopback server did not start"));

    const QString host = QStringLiteral("127.0.0.1:%1").arg(port);
    // The upload file name depends only on the user, so it is built once for all products.
    const QString remoteName
        = FromCodePage949(ServiceUrls::UploadFileName(user->userId, user->pnsCd, user->serviceKey));
    for (const SampleProduct &sample : Samples()) {
        const QString title = QString::fromUtf8(sample.title);
        QString itemId;
        // Each product gets a fresh item id, asked from the service over the loopback server as
        // the editor would.
        if (!GetProductKeyWithServiceKey(host, user->userId, user->serviceKey, user->pnsCd, itemId)
            || itemId.isEmpty())
            return fail(QStringLiteral("no item id for %1").arg(title));
        // The temp folder is shared by all products and emptied first, so files of the previous
        // product stay out of this one.
        CWorkingFolders::EmptyTempFolder(tempFolder);
        CProduct product;
        const QString why = MakeProduct(sample, db, itemId, sources, tempFolder, product);
        if (!why.isEmpty())
            return fail(why);
        CPackageFlows::SaveRequest request;
        request.tempFolder = tempFolder;
        request.userId = user->userId;
        request.pnsCd = user->pnsCd;
        request.serviceKey = user->serviceKey;
        QString archive;
        // SavePackage puts the archive path in archive; any result but Saved fails the seed.
        if (CPackageFlows::SavePackage(product, request, &archive)
            != CPackageFlows::SaveResult::Saved)
            return fail(QStringLiteral("cannot build the package of %1").arg(title));
        CUbHttpFileUp upload;
        QByteArray answer;
        if (!upload.SendFile(remoteName, archive, ServiceUrls::Upload(host), answer))
            return fail(QStringLiteral("the upload of %1 failed").arg(title));
        CUploadResult result;
        QString refusal;
        // ReadAnswer parses the service's reply; a refusal's text becomes the reason.
        if (!CUpThread::ReadAnswer(answer, result, refusal))
            return fail(QStringLiteral("the service refused %1: %2").arg(title, refusal));
        // Counted only after the service accepted the upload.
        ++outcome.stored;
    }
    outcome.ok = true;
    return outcome;
}
