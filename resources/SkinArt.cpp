/*
 * Paints every skin picture from a SkinEntry row with QPainter: Render makes a transparent image
 * of the row's size and hands it, by the row's role, to the strip, frame-piece, background, track,
 * cursor or picture painter, each of which then chooses by style or arg. Strips stack four button
 * states from top to bottom, each painted by DrawStripState inside its own clipped band. The
 * colour constants, CaptionFont and DrawFittedText give every painter the same palette and Korean
 * caption faces. DrawFrame later puts eight rendered frame pieces back together around any
 * rectangle.
 */
#include "SkinArt.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

using namespace SkinStyle;

const QColor CSkinArt::kFace(244, 244, 246);
const QColor CSkinArt::kBand(58, 63, 75);
const QColor CSkinArt::kBandDark(40, 43, 51);
const QColor CSkinArt::kText(43, 46, 54);
const QColor CSkinArt::kTextDisabled(164, 167, 175);
const QColor CSkinArt::kAccent(47, 111, 224);
const QColor CSkinArt::kOutline(190, 194, 202);

namespace {

// The order of a strip's bands from top to bottom; Render passes the band index straight in as the
// state, so these values must stay 0 to 3 in this order.
enum { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

// Vertical ramp from kBand at the top to kBandDark at the given height; callers pass the band's
// own height so the whole ramp fits inside the band.
QLinearGradient BandGradient(int height)
{
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, CSkinArt::kBand);
    g.setColorAt(1, CSkinArt::kBandDark);
    return g;
}

// Shrinks a rect by d on every side; the painters pass 0.5 so a 1-px pen centred on the edge falls
// on whole pixels and stays sharp.
QRectF Inset(const QRect &r, qreal d)
{
    return QRectF(r).adjusted(d, d, -d, -d);
}

// Open V of two strokes: the apex sits dx right of c for direction 1, so it points right, and dx
// left for -1, and the arms reach size above and below. Example: size 8 and direction 1 give
// (c.x-4, c.y-8), (c.x+4, c.y), (c.x-4, c.y+8). The pen and brush set here stay set on the painter
// afterwards.
void Chevron(QPainter &p, const QPointF &c, qreal size, int direction, const QColor &colour,
             qreal width)
{
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal dx = size / 2 * direction;
    QPolygonF poly;
    poly << QPointF(c.x() - dx, c.y() - size) << QPointF(c.x() + dx, c.y())
         << QPointF(c.x() - dx, c.y() + size);
    p.drawPolyline(poly);
}

// A double-headed arrow for the measuring-line cursors, black with a white outline.
void DoubleArrow(QPainter &p, bool vertical)
{
    // Up-and-down arrow laid out in a 32×32 cell and symmetric about (16,16), which is the hot
    // spot CursorHotSpot gives these cursors.
    QPolygonF a;
    a << QPointF(16, 3) << QPointF(23, 11) << QPointF(18, 11) << QPointF(18, 21) << QPointF(23, 21)
      << QPointF(16, 29) << QPointF(9, 21) << QPointF(14, 21) << QPointF(14, 11) << QPointF(9, 11);
    // The horizontal variant is the same shape turned 90° about the cell centre, so its hot spot
    // is also (16,16).
    if (!vertical) {
        QTransform t;
        t.translate(16, 16);
        t.rotate(90);
        t.translate(-16, -16);
        a = t.map(a);
    }
    // Drawn twice: the 2.2-px white stroke makes a halo, and the 1-px black stroke on top covers
    // its middle, leaving a thin white rim around the black arrow.
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::black);
    p.drawPolygon(a);
    p.setPen(QPen(Qt::black, 1));
    p.drawPolygon(a);
}

} // namespace

// Handed to QFont::setFamilies, which tries the faces in this order.
QStringList CSkinArt::CaptionFamilies()
{
    return {QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR"),
            QStringLiteral("Noto Sans KR"), QStringLiteral("UnDotum")};
}

// Pixel sizes below 6 are raised to 6.
QFont CSkinArt::CaptionFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies(CaptionFamilies());
    font.setPixelSize(std::max(6, pixelSize));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Shrinks the caption one pixel at a time from maxPixelSize until its width fits the rect less 4
// px, then draws it on one line with the given alignment. Example: a caption 120 px wide at 13 px
// in a 110-px rect shrinks until it is at most 106 px wide. The loop stops when size reaches 8
// without building a font at 8, so the smallest size it ends on is 9, and text still too wide at 9
// is drawn at that size. A maxPixelSize of 8 or less skips the loop and is used as given. Empty
// text draws nothing and leaves the painter's font and pen as they were.
void CSkinArt::DrawFittedText(QPainter &p, const QRect &r, const QString &text,
                              const QColor &colour, int maxPixelSize, bool bold, int flags)
{
    if (text.isEmpty())
        return;
    int size = maxPixelSize;
    QFont font = CaptionFont(size, bold);
    while (size > 8) {
        font = CaptionFont(size, bold);
        if (QFontMetrics(font).horizontalAdvance(text) <= r.width() - 4)
            break;
        --size;
    }
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, flags | Qt::TextSingleLine, text);
}

// The select arrow (arg 3) is drawn with its tip at (1,1); the double arrows and the hand are
// centred on (16,16).
QPoint CSkinArt::CursorHotSpot(const SkinEntry &entry)
{
    return entry.arg == 3 ? QPoint(1, 1) : QPoint(16, 16);
}

QImage CSkinArt::Render(const SkinEntry &e)
{
    // Starts fully transparent, so every pixel a painter leaves alone, such as the leftover rows
    // of a strip or the area around a badge, stays see-through.
    QImage image(e.width, e.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    switch (e.role) {
    case SkinRole::Strip: {
        // Each state gets a quarter of the height by integer division; for a 98-px strip h is 24
        // and the last 2 rows stay transparent.
        const int h = e.height / 4;
        for (int state = 0; state < 4; ++state) {
            // save and restore around the clip keep each band's clip, and any pen, brush or render
            // hint a painter changes, from carrying into the next state; the clip also keeps
            // shapes drawn past r, such as the tab's longer plate, out of the neighbouring band.
            p.save();
            const QRect r(0, state * h, e.width, h);
            p.setClipRect(r);
            DrawStripState(p, r, e, state);
            p.restore();
        }
        break;
    }
    case SkinRole::FramePiece:
        DrawFramePiece(p, e);
        break;
    case SkinRole::Background:
        DrawBackground(p, e);
        break;
    case SkinRole::Track:
        DrawTrackPiece(p, e);
        break;
    case SkinRole::Cursor:
        DrawCursor(p, e);
        break;
    case SkinRole::Tile:
    case SkinRole::Thumb:
    case SkinRole::Picture:
        DrawPicture(p, e);
        break;
    }
    // Painting is ended before the image is returned, so the QImage is no longer the painter's
    // device when the caller uses it.
    p.end();
    return image;
}

// Paints one state of a button strip into r by e.style, with state one of Normal, Hover, Pressed
// or Disabled; DrawPicture also calls it with state 0 to draw single-state buttons.
void CSkinArt::DrawStripState(QPainter &p, const QRect &r, const SkinEntry &e, int state)
{
    const QString caption = QString::fromUtf8(e.caption);
    // Caption size follows the band height, 11/20 of it held between 9 and 13 px: a 20-px band
    // gives 11 and a 24-px band gives 13.
    const int textSize = std::clamp(r.height() * 11 / 20, 9, 13);
    // The pressed state moves the caption one pixel down.
    const QRect textRect = state == Pressed ? r.translated(0, 1) : r;
    const QRectF box = Inset(r, 0.5);
    switch (e.style) {
    case ButtonPrimary: {
        // Hover lightens the accent and pressed darkens it; the outline below is a darker shade of
        // whichever face was chosen.
        const QColor face = state == Hover ? kAccent.lighter(112)
            : state == Pressed             ? kAccent.darker(118)
            : state == Disabled            ? QColor(170, 189, 224)
                                           : kAccent;
        p.setPen(QPen(face.darker(115), 1));
        p.setBrush(face);
        p.drawRoundedRect(box, 3, 3);
        DrawFittedText(p, textRect, caption, state == Disabled ? QColor(236, 240, 248) : Qt::white,
                       textSize, true);
        break;
    }
    case ButtonOnDark: {
        // The band colour goes under every state so the strip matches the title band; only hover
        // and pressed add a translucent white plate, alpha 36 and 70.
        p.fillRect(r, kBand);
        if (state == Hover || state == Pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, state == Hover ? 36 : 70));
            p.drawRoundedRect(box, 3, 3);
        }
        // Captions here are capped at 12 px even on tall bands.
        DrawFittedText(p, textRect, caption,
                       state == Disabled     ? QColor(110, 115, 128)
                           : state == Normal ? QColor(214, 217, 224)
                                             : Qt::white,
                       std::min(textSize, 12));
        break;
    }
    case CloseCross:
    case WindowGlyph: {
        p.fillRect(r, kBandDark);
        // A glyph counts as a close button when it is the popup cross or the window glyph with arg
        // 2; those get a red hover plate and draw an X, while other glyphs get a translucent white
        // plate.
        const bool danger = e.style == CloseCross || e.arg == 2;
        if (state == Hover || state == Pressed) {
            p.setPen(Qt::NoPen);
            QColor hot = danger ? QColor(224, 80, 74) : QColor(255, 255, 255, 50);
            if (state == Pressed)
                hot = danger ? QColor(180, 52, 48) : QColor(255, 255, 255, 90);
            p.setBrush(hot);
            p.drawRoundedRect(box, 2, 2);
        }
        const QColor ink = state == Disabled ? QColor(100, 105, 118)
            : state == Normal                ? QColor(205, 208, 216)
                                             : Qt::white;
        p.setPen(QPen(ink, e.style == CloseCross ? 1.6 : 1.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // The glyph margin is a fraction of the width, applied on all four sides: a 30-px-wide
        // band gives m = 8.4 for the cross and 9 for window glyphs.
        const qreal m = r.width() * (e.style == CloseCross ? 0.28 : 0.3);
        const QRectF g = QRectF(r).adjusted(m, m, -m, -m);
        if (danger) {
            p.drawLine(g.topLeft(), g.bottomRight());
            p.drawLine(g.topRight(), g.bottomLeft());
        } else if (e.arg == 0) {
            p.drawLine(QPointF(g.left(), g.bottom()), QPointF(g.right(), g.bottom()));
        } else {
            p.drawRect(g);
        }
        break;
    }
    case Tab: {
        // For tabs the Pressed band is the chosen tab's look.
        const bool chosen = state == Pressed;
        p.setPen(QPen(chosen ? kOutline : QColor(208, 211, 217), 1));
        p.setBrush(chosen               ? QColor(Qt::white)
                       : state == Hover ? QColor(238, 240, 244)
                                        : QColor(228, 229, 233));
        // The plate is drawn 3 px taller than the band, so its lower rounded corners fall outside
        // Render's clip and the bottom edge stays square.
        p.drawRoundedRect(box.adjusted(0, 0, 0, 3), 3, 3);
        if (chosen)
            p.fillRect(QRectF(box.left() + 1, box.bottom() - 2, box.width() - 2, 2), kAccent);
        // Tab captions use r rather than textRect, so the chosen tab's text is not moved down.
        DrawFittedText(p, r, caption,
                       state == Disabled ? kTextDisabled
                           : chosen      ? kAccent
                                         : kText,
                       textSize, chosen);
        break;
    }
    case Swatch: {
        // arg holds 0xRRGGBB, and OR-ing in 0xFF000000 makes the colour opaque; for example, arg
        // 0x2F6FE0 gives the opaque colour 47, 111, 224.
        const QColor colour = QColor::fromRgb(QRgb(0xFF000000u | unsigned(e.arg)));
        p.setPen(Qt::NoPen);
        if (state == Hover || state == Pressed) {
            p.setBrush(state == Pressed ? kAccent : QColor(150, 176, 230));
            p.drawRoundedRect(QRectF(r), 3, 3);
        }
        // The colour chip is inset 2 px, or 3 px when pressed so more of the accent plate behind
        // it shows; the extra 0.5 puts its 1-px outline on whole pixels.
        const qreal in = state == Pressed ? 3 : 2;
        p.setPen(QPen(QColor(120, 124, 132), 1));
        QColor fill = colour;
        // Disabled swatches keep their colour but drop to alpha 90, so they look faded over the
        // transparent image.
        if (state == Disabled)
            fill.setAlpha(90);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(r).adjusted(in + 0.5, in + 0.5, -in - 0.5, -in - 0.5), 2, 2);
        break;
    }
    case LineWidth:
    case AlignGlyph:
    case ArrowGlyph:
    case Toggle:
    case ButtonLight:
    // Every style without its own case, including unknown ones, gets the white outlined button and
    // then a glyph or caption chosen by style.
    default: {
        const bool toggle = e.style == Toggle;
        QColor face = Qt::white;
        QColor line = kOutline;
        if (state == Hover) {
            face = QColor(240, 245, 254);
            line = QColor(140, 170, 230);
        } else if (state == Pressed) {
            // Only Toggle shows its pressed state in accent colours, since for it pressed means
            // chosen.
            face = toggle ? QColor(220, 231, 251) : QColor(221, 225, 232);
            line = toggle ? kAccent : QColor(160, 165, 175);
        } else if (state == Disabled) {
            face = QColor(240, 240, 242);
            line = QColor(216, 218, 223);
        }
        p.setPen(QPen(line, 1));
        p.setBrush(face);
        p.drawRoundedRect(box, 3, 3);
        const QColor ink = state == Disabled ? kTextDisabled
            : (toggle && state == Pressed)   ? kAccent
                                             : kText;
        const QPointF c = QRectF(textRect).center();
        if (e.style == LineWidth) {
            // A bar arg pixels thick, centred on the middle line, with 4-px margins; arg 3 fills
            // from c.y - 1.5 to c.y + 1.5.
            p.fillRect(QRectF(r.left() + 4, c.y() - e.arg / 2.0, r.width() - 8, e.arg), ink);
        } else if (e.style == AlignGlyph) {
            // Four 1.4-px bars 3 px apart, starting 5 px above the centre. The second and fourth
            // are 62% as long and placed by arg: 2 centres them, 3 pushes them right, anything
            // else leaves them on the left. Example: a 24-px width gives full 14 and short 8.68,
            // moved 2.66 to centre or 5.32 to the right.
            const qreal full = r.width() - 10;
            for (int i = 0; i < 4; ++i) {
                const qreal len = (i % 2) ? full * 0.62 : full;
                qreal x = r.left() + 5;
                if (e.arg == 2)
                    x += (full - len) / 2;
                else if (e.arg == 3)
                    x += full - len;
                p.fillRect(QRectF(x, c.y() - 5 + i * 3, len, 1.4), ink);
            }
        } else if (e.style == ArrowGlyph) {
            // arg is passed as the chevron direction, so -1 points left and 1 right; the arm
            // length is 22% of the smaller side.
            Chevron(p, c, std::min(r.width(), r.height()) * 0.22, e.arg, ink, 2);
        } else {
            DrawFittedText(p, textRect, caption, ink, textSize, toggle && state == Pressed);
        }
        break;
    }
    }
}

// Paints one of the eight frame pieces. arg 0 to 2 are the top row and carry the title band; 3 to
// 7 are the sides and bottom, on the face colour with a 1-px dark edge on their outer sides.
// Antialiasing is off so every fill lands on whole pixels.
void CSkinArt::DrawFramePiece(QPainter &p, const SkinEntry &e)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    const int w = e.width;
    const int h = e.height;
    const QColor edge = kBandDark;
    const bool top = e.arg <= 2;
    if (top) {
        // Main-window top pieces hold a 36-px caption band with a toolbar gradient below it; popup
        // top pieces are band colour all the way down.
        const int band = e.style == MainFrame ? 36 : h;
        p.fillRect(0, 0, w, band, BandGradient(band));
        p.fillRect(0, 0, w, 1, QColor(80, 86, 100));
        if (e.style == MainFrame) {
            // Toolbar under the caption: a pale gradient down to the work area.
            QLinearGradient g(0, band, 0, h);
            g.setColorAt(0, QColor(252, 252, 253));
            g.setColorAt(1, kFace);
            p.fillRect(0, band, w, h - band, g);
            p.fillRect(0, band, w, 1, QColor(215, 217, 222));
            // A separator row at y 78 inside the toolbar; it only shows on pieces taller than 78
            // px.
            p.fillRect(0, 78, w, 1, QColor(226, 228, 232));
            p.fillRect(0, h - 1, w, 1, QColor(205, 208, 214));
        }
        // The top-left and top-right pieces close the frame's outer side with an edge column.
        if (e.arg == 0)
            p.fillRect(0, 0, 1, h, edge);
        if (e.arg == 2)
            p.fillRect(w - 1, 0, 1, h, edge);
        // The top edge is drawn last, so it lies over the lighter row and the gradients at row 0.
        p.fillRect(0, 0, w, 1, edge);
        return;
    }
    p.fillRect(0, 0, w, h, kFace);
    // arg values outside 3 to 7 leave a plain face with no edge.
    switch (e.arg) {
    case 3: // right
        p.fillRect(w - 1, 0, 1, h, edge);
        break;
    case 7: // left
        p.fillRect(0, 0, 1, h, edge);
        break;
    case 5: // bottom
        p.fillRect(0, h - 1, w, 1, edge);
        break;
    case 4: // bottom-right
        p.fillRect(w - 1, 0, 1, h, edge);
        p.fillRect(0, h - 1, w, 1, edge);
        break;
    case 6: // bottom-left
        p.fillRect(0, 0, 1, h, edge);
        p.fillRect(0, h - 1, w, 1, edge);
        break;
    }
}

// Corners are drawn at their own sizes. Each edge is tiled from the end of one corner to the start
// of the next, and the last tile is cut to the source width or height that remains. Example: a
// 100-px-wide rect with 8-px top corners and a 30-px top piece places tiles at 8, 38 and 68, the
// last one 24 px wide. A null edge image is skipped, but corners are drawn whatever their state.
void CSkinArt::DrawFrame(QPainter &p, const QRect &rect, const std::array<QImage, 8> &pieces)
{
    const QImage &tl = pieces[0], &t = pieces[1], &tr = pieces[2], &r = pieces[3];
    const QImage &br = pieces[4], &b = pieces[5], &bl = pieces[6], &l = pieces[7];
    const int left = rect.left(), top = rect.top();
    // right and bottom are one past the last pixel, so the sizes subtracted from them need no +1.
    const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    p.drawImage(left, top, tl);
    p.drawImage(right - tr.width(), top, tr);
    if (!t.isNull()) {
        for (int x = left + tl.width(); x < right - tr.width(); x += t.width())
            p.drawImage(x, top, t, 0, 0, std::min(t.width(), right - tr.width() - x), t.height());
    }
    p.drawImage(left, bottom - bl.height(), bl);
    p.drawImage(right - br.width(), bottom - br.height(), br);
    if (!b.isNull()) {
        for (int x = left + bl.width(); x < right - br.width(); x += b.width())
            p.drawImage(x, bottom - b.height(), b, 0, 0,
                        std::min(b.width(), right - br.width() - x), b.height());
    }
    if (!l.isNull()) {
        // The left and right edges each run between the corner heights on their own side, which
        // may differ from the other side.
        for (int y = top + tl.height(); y < bottom - bl.height(); y += l.height())
            p.drawImage(left, y, l, 0, 0, l.width(),
                        std::min(l.height(), bottom - bl.height() - y));
    }
    if (!r.isNull()) {
        for (int y = top + tr.height(); y < bottom - br.height(); y += r.height())
            p.drawImage(right - r.width(), y, r, 0, 0, r.width(),
                        std::min(r.height(), bottom - br.height() - y));
    }
}

// Paints a whole dialog face: the face fill, a title band arg pixels tall, a 1-px dark border, an
// icon mark and the title. Some dialog numbers then add their fixed labels, input wells and
// separator rules at layout coordinates.
void CSkinArt::DrawBackground(QPainter &p, const SkinEntry &e)
{
    const int w = e.width, h = e.height, band = e.arg;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(0, 0, w, h, kFace);
    p.fillRect(0, 0, w, band, BandGradient(band));
    p.fillRect(0, 0, w, 1, QColor(80, 86, 100));
    p.setPen(kBandDark);
    p.setBrush(Qt::NoBrush);
    // With antialiasing off, a w-1 by h-1 rect under a 1-px pen covers exactly the outermost ring
    // of pixels.
    p.drawRect(0, 0, w - 1, h - 1);
    p.setRenderHint(QPainter::Antialiasing);
    // The mark left of the title, where a window icon would sit.
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // The 12-px mark is centred in the band: a 32-px band puts its top at 10 and the white
    // square's top at 13.5.
    p.drawRoundedRect(QRectF(13, (band - 12) / 2.0, 12, 12), 3, 3);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(16.5, (band - 12) / 2.0 + 3.5, 5, 5));
    const QString title = QString::fromUtf8(e.caption);
    // The title box starts right of the mark and is one pixel taller than the band; titles wider
    // than 261 px are shrunk by DrawFittedText.
    if (!title.isEmpty())
        DrawFittedText(p, QRect(35, 0, 265, band + 1), title, Qt::white, 13, false,
                       Qt::AlignLeft | Qt::AlignVCenter);

    // Helpers for the dialog layouts below: label draws fitted dark caption text, left-aligned and
    // vertically centred unless flags say otherwise; well draws a white field with a rounded grey
    // outline; rule draws a 1-px separator spanning the width less 8 px on each side.
    auto label = [&](const QRect &r, const char *text, int flags = Qt::AlignLeft | Qt::AlignVCenter,
                     int size = 12) {
        DrawFittedText(p, r, QString::fromUtf8(text), kText, size, false, flags);
    };
    auto well = [&](const QRect &r) {
        p.setPen(QPen(kOutline, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    };
    auto rule = [&](int y) {
        p.fillRect(8, y, w - 16, 1, QColor(222, 224, 229));
    };

    // Dialog numbers without a case get only the common face, band, border, mark and title.
    switch (e.number) {
    case 235: // login: the fields' labels and wells, the remember caption, the program's name
        DrawFittedText(p, QRect(18, 40, 140, 26), QStringLiteral("VmEditor"), kBand, 20, true,
                       Qt::AlignLeft | Qt::AlignVCenter);
        DrawFittedText(p, QRect(18, 66, 120, 18), QString::fromUtf8("실측 사진 편집기"),
                       QColor(110, 114, 124), 11, false, Qt::AlignLeft | Qt::AlignVCenter);
        label(QRect(110, 43, 56, 17), "아이디", Qt::AlignRight | Qt::AlignVCenter);
        label(QRect(110, 69, 56, 17), "비밀번호", Qt::AlignRight | Qt::AlignVCenter);
        well(QRect(171, 42, 120, 19));
        well(QRect(171, 68, 120, 19));
        label(QRect(182, 101, 130, 18), "아이디 저장");
        rule(138);
        break;
    case 243: // colour effect: the slider names and the button frame
        label(QRect(17, 32, 200, 18), "밝기");
        label(QRect(17, 72, 200, 18), "대비");
        rule(118);
        break;
    case 172: // properties window
        label(QRect(17, 32, 200, 18), "밝기");
        label(QRect(17, 72, 200, 18), "대비");
        rule(118);
        well(QRect(10, 150, 250, 255));
        break;
    case 272: // monitor dialog
        label(QRect(20, 50, 340, 20), "모니터 크기를 선택하거나 입력하세요.");
        label(QRect(335, 96, 40, 21), "인치");
        rule(255);
        break;
    case 260: // share dialog
        label(QRect(20, 52, 110, 22), "링크 버튼");
        label(QRect(20, 91, 110, 22), "상품 주소");
        label(QRect(20, 127, 110, 22), "뷰어 코드");
        label(QRect(20, 228, 110, 22), "뷰어 크기");
        label(QRect(20, 313, 110, 22), "미니 뷰어 코드");
        label(QRect(20, 414, 110, 22), "미니 뷰어 크기");
        // The same pair of right-aligned captions repeats for both viewer-size blocks, at y 241
        // and 264 and at y 426 and 451.
        for (int y : {241, 426})
            label(QRect(350, y, 42, 17), "가로", Qt::AlignRight | Qt::AlignVCenter);
        for (int y : {264, 451})
            label(QRect(350, y, 42, 17), "세로", Qt::AlignRight | Qt::AlignVCenter);
        label(QRect(20, 492, 110, 22), "HTML5 뷰어 코드");
        rule(205);
        rule(395);
        rule(480);
        rule(556);
        break;
    default:
        break;
    }
}

// Paints one slider-track piece: bits 0-1 of arg choose the left end, middle tile or right end,
// and bit 2 chooses the accent fill over grey. The groove is 6 px tall and vertically centred.
void CSkinArt::DrawTrackPiece(QPainter &p, const SkinEntry &e)
{
    const int piece = e.arg & 3;
    const bool filled = e.arg & 4;
    const int w = e.width, h = e.height;
    const qreal thick = 6;
    // h is an int, so (h - 6) / 2 truncates: h 15 gives y 4 rather than 4.5.
    const qreal y = (h - 6) / 2; // whole pixels, so odd heights stay sharp
    const QColor groove = filled ? kAccent : QColor(208, 211, 218);
    p.setPen(Qt::NoPen);
    p.setBrush(groove);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF bar(0, y, w, thick);
    // The end pieces leave 2 px of transparent margin on their outer side.
    if (piece == 0)
        bar.setLeft(2);
    if (piece == 2)
        bar.setRight(w - 2);
    // The middle tile is a plain rectangle filled without antialiasing, so repeated tiles meet
    // without soft edges.
    if (piece == 1) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(bar, groove);
    } else {
        // Round only the outer end; the inner end meets the middle tile flush.
        QPainterPath path;
        path.addRoundedRect(bar, thick / 2, thick / 2);
        // A rectangle over the inner half squares off that end; winding fill keeps its overlap
        // with the rounded rect solid.
        QRectF flush = piece == 0
            ? QRectF(bar.center().x(), y, bar.right() - bar.center().x(), thick)
            : QRectF(bar.left(), y, bar.width() / 2, thick);
        path.addRect(flush);
        path.setFillRule(Qt::WindingFill);
        p.drawPath(path);
    }
}

// Paints single pictures chosen by style; styles without a case leave the image transparent.
void CSkinArt::DrawPicture(QPainter &p, const SkinEntry &e)
{
    const int w = e.width, h = e.height;
    const QRect all(0, 0, w, h);
    switch (e.style) {
    // Only the vertical direction changes, so the tile looks the same wherever it is repeated
    // sideways.
    case HeaderTile: {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, QColor(252, 252, 253));
        g.setColorAt(1, QColor(233, 234, 238));
        p.fillRect(all, g);
        p.fillRect(0, h - 1, w, 1, QColor(200, 203, 210));
        break;
    }
    case Hint: {
        p.setPen(Qt::NoPen);
        p.setBrush(kBand);
        // A dark 92-px plate on the left; the caption starts at x 104 and gets the rest of the
        // width less 2 px.
        p.drawRoundedRect(QRectF(1, 3, 92, h - 6), 4, 4);
        DrawFittedText(p, QRect(104, 0, w - 106, h), QString::fromUtf8(e.caption), kText, 12, false,
                       Qt::AlignLeft | Qt::AlignVCenter);
        break;
    }
    case Label:
        DrawFittedText(p, all, QString::fromUtf8(e.caption), kText, 12, true);
        break;
    case Instruction: {
        p.setPen(QPen(QColor(222, 190, 90), 1));
        p.setBrush(QColor(255, 248, 214));
        p.drawRoundedRect(QRectF(all).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        // Instruction text is wrapped at a fixed 13 px rather than fitted, inside 14-px side and
        // 6-px vertical padding.
        p.setFont(CaptionFont(13));
        p.setPen(kText);
        p.drawText(all.adjusted(14, 6, -14, -6), Qt::AlignVCenter | Qt::TextWordWrap,
                   QString::fromUtf8(e.caption));
        break;
    }
    case PictureButton: {
        // Reuses the strip painter on a copy of the row with the style swapped, drawing only the
        // Normal state across the whole image.
        SkinEntry as = e;
        as.style = e.arg ? ButtonPrimary : ButtonLight;
        DrawStripState(p, all, as, 0);
        break;
    }
    case Thumb: {
        // Inset 1.5 px sideways and 0.5 px vertically so the 1-px outline sits on whole pixels
        // inside the image.
        const QRectF knob = QRectF(all).adjusted(1.5, 0.5, -1.5, -0.5);
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(226, 229, 235));
        p.setPen(QPen(QColor(120, 126, 138), 1));
        p.setBrush(g);
        p.drawRoundedRect(knob, 3, 3);
        p.setPen(QPen(kAccent, 1.5));
        p.drawLine(QPointF(w / 2.0, 4), QPointF(w / 2.0, h - 4));
        break;
    }
    case Card: {
        // An ID-1 card (85.60 × 53.98 mm, corners of 3.18 mm), to be covered by a real one.
        QLinearGradient g(0, 0, w, h);
        g.setColorAt(0, QColor(40, 92, 180));
        g.setColorAt(1, QColor(24, 150, 170));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        // 0.037 of the width matches the corner-to-width ratio 3.18 / 85.60, so the corners scale
        // with the picture.
        p.drawRoundedRect(QRectF(all), w * 0.037, w * 0.037);
        p.setBrush(QColor(226, 190, 100));
        p.drawRoundedRect(QRectF(w * 0.09, h * 0.34, w * 0.14, h * 0.21), 4, 4);
        p.setPen(QPen(QColor(170, 136, 60), 1));
        p.drawLine(QPointF(w * 0.09, h * 0.445), QPointF(w * 0.23, h * 0.445));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 190));
        // Four groups of four dots at 70% of the height, the groups 0.2 w apart and the dots 0.035
        // w apart.
        for (int group = 0; group < 4; ++group)
            for (int d = 0; d < 4; ++d)
                p.drawEllipse(QPointF(w * 0.09 + group * w * 0.2 + d * w * 0.035, h * 0.7),
                              w * 0.009, w * 0.009);
        // The label size grows with the height, h / 12, but never goes below 10 px.
        DrawFittedText(p, QRect(int(w * 0.09), int(h * 0.08), int(w * 0.6), int(h * 0.16)),
                       QStringLiteral("85.60 × 53.98 mm"), QColor(255, 255, 255, 210),
                       std::max(10, h / 12), true, Qt::AlignLeft | Qt::AlignVCenter);
        break;
    }
    case Grip:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 74, 84));
        // Six small squares in a staircase toward the bottom-right: (12,12), then (8,12) and
        // (12,8), then (4,12), (8,8) and (12,4).
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j)
                p.drawRect(QRectF(12 - (i - j) * 4, 12 - j * 4, 2.5, 2.5));
        break;
    case Ring: {
        const QPointF c(w / 2.0, h / 2.0);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(30, 33, 40, 230), 6));
        // The radius is pulled in by 3.5, half the 6-px pen plus half a pixel, so the dark ring
        // ends just inside the image.
        p.drawEllipse(c, w / 2.0 - 3.5, h / 2.0 - 3.5);
        p.setPen(QPen(QColor(255, 255, 255, 220), 1.5));
        p.drawEllipse(c, w / 2.0 - 7.5, h / 2.0 - 7.5);
        p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
        // Four ticks at 0°, 90°, 180° and 270°, running inward from 8 to 16 px inside the rim.
        for (int k = 0; k < 4; ++k) {
            const qreal a = k * M_PI / 2;
            const QPointF dir(std::cos(a), std::sin(a));
            p.drawLine(c + dir * (w / 2.0 - 8), c + dir * (w / 2.0 - 16));
        }
        break;
    }
    case RotateHandle: {
        const QPointF c(w / 2.0, h / 2.0);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(QColor(40, 43, 51, 210));
        p.drawEllipse(c, w / 2.0 - 1.5, h / 2.0 - 1.5);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const QRectF arc(c.x() - w * 0.25, c.y() - h * 0.25, w * 0.5, h * 0.5);
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock, so
        // this arc starts at 30° and sweeps 280°, leaving an 80° gap on the right.
        p.drawArc(arc, 30 * 16, 280 * 16);
        // The arrowhead sits at the arc's 30° start point; y is subtracted because screen y grows
        // downward.
        const QPointF tip(c.x() + w * 0.25 * std::cos(M_PI / 6),
                          c.y() - h * 0.25 * std::sin(M_PI / 6));
        QPolygonF head;
        head << tip + QPointF(-5, -3) << tip + QPointF(3, -4) << tip + QPointF(1, 4);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawPolygon(head);
        break;
    }
    case Badge: {
        // A small red tag in the top-left corner; the rest stays transparent over the thumbnail.
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(QColor(224, 65, 58));
        p.drawRoundedRect(QRectF(2.5, 2.5, 22, 15), 3, 3);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPolygonF tick;
        tick << QPointF(8, 10) << QPointF(12, 14) << QPointF(19, 6);
        p.drawPolyline(tick);
        break;
    }
    case BigArrow:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 33, 40, 150));
        p.drawRoundedRect(QRectF(all), 5, 5);
        // arg sets the chevron's direction, -1 for previous and 1 for next.
        Chevron(p, QPointF(w / 2.0, h / 2.0), 8, e.arg, Qt::white, 3);
        break;
    case CommentPin: {
        QPainterPath balloon;
        // The body leaves 8 px at the bottom for the tail, and the tail triangle overlaps the
        // body.
        balloon.addRoundedRect(QRectF(1.5, 1.5, w - 3, h - 8), 4, 4);
        QPolygonF tail;
        tail << QPointF(6, h - 7) << QPointF(6, h - 1.5) << QPointF(12, h - 7);
        balloon.addPolygon(tail);
        balloon.setFillRule(Qt::WindingFill);
        p.setPen(QPen(QColor(190, 140, 0), 1.2));
        p.setBrush(QColor(255, 203, 61));
        // simplified() merges body and tail into one outline, so the border has no seam where they
        // meet.
        p.drawPath(balloon.simplified());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(110, 80, 0));
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(7 + i * 5, (h - 6) / 2.0 + 1), 1.4, 1.4);
        break;
    }
    default:
        break;
    }
}

// Paints a cursor picture by arg; arg 3 and any unknown value give the selection arrow.
void CSkinArt::DrawCursor(QPainter &p, const SkinEntry &e)
{
    switch (e.arg) {
    case 0:
    case 1:
        // arg 0 gives the vertical double arrow and arg 1 the horizontal one.
        DoubleArrow(p, e.arg == 0);
        break;
    case 2: { // open hand for panning
        QPainterPath hand;
        hand.addRoundedRect(QRectF(9, 13, 15, 13), 5, 5);
        for (int i = 0; i < 4; ++i)
            hand.addRoundedRect(QRectF(9 + i * 3.8, 5 + (i == 0 || i == 3 ? 3 : 0), 3.6, 12), 1.8,
                                1.8);
        hand.addRoundedRect(QRectF(4, 14, 8, 3.6), 1.8, 1.8);
        hand.setFillRule(Qt::WindingFill);
        // Merging the pieces into one outline lets the black pen trace only the hand's silhouette,
        // not every overlapping edge.
        const QPainterPath outline = hand.simplified();
        p.setPen(QPen(Qt::black, 1.2));
        p.setBrush(Qt::white);
        p.drawPath(outline);
        break;
    }
    case 3:
    default: { // arrow with a small selection box
        QPolygonF arrow;
        // The tip is at (1,1), the hot spot CursorHotSpot returns for arg 3.
        arrow << QPointF(1, 1) << QPointF(1, 18) << QPointF(5.5, 14) << QPointF(8.5, 21)
              << QPointF(11, 20) << QPointF(8, 13) << QPointF(13.5, 13);
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(Qt::black);
        p.drawPolygon(arrow);
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.setBrush(QColor(255, 255, 255, 160));
        p.drawRect(QRectF(15.5, 17.5, 11, 9));
        break;
    }
    }
}
