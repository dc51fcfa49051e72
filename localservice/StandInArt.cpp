#include "StandInArt.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace {

struct ButtonLook
{
    QColor face;
    QColor outline;
    QColor glyph;
};

// Blue, light and dark buttons, so one of them suits any page.
const ButtonLook kLooks[CStandInArt::kLinkStyles] = {
    {QColor(47, 109, 214), QColor(34, 84, 170), Qt::white},
    {QColor(252, 252, 253), QColor(47, 109, 214), QColor(47, 109, 214)},
    {QColor(38, 42, 52), QColor(20, 22, 28), QColor(244, 244, 246)},
};

// A photograph's frame with a measuring line across it (arrowheads at both ends and the ticks
// of a rule below): what the product page shows, drawn with lines only.
void DrawGlyph(QPainter &p, const QRectF &box, const QColor &colour)
{
    p.setPen(QPen(colour, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 2, 2);
    const qreal y = box.center().y();
    const qreal left = box.left() + 4;
    const qreal right = box.right() - 4;
    p.drawLine(QPointF(left, y), QPointF(right, y));
    QPainterPath heads;
    heads.moveTo(left + 4, y - 3);
    heads.lineTo(left, y);
    heads.lineTo(left + 4, y + 3);
    heads.moveTo(right - 4, y - 3);
    heads.lineTo(right, y);
    heads.lineTo(right - 4, y + 3);
    p.drawPath(heads);
    p.setPen(QPen(colour, 1));
    for (int i = 0; i <= 8; ++i) {
        const qreal x = left + (right - left) * i / 8;
        p.drawLine(QPointF(x, box.bottom() - 2), QPointF(x, box.bottom() - (i % 4 ? 4 : 6)));
    }
}

QByteArray DrawButton(int style)
{
    const ButtonLook &look = kLooks[style - 1];
    QImage image(CStandInArt::kButtonWidth, CStandInArt::kButtonHeight,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(look.outline, 1));
    p.setBrush(look.face);
    p.drawRoundedRect(QRectF(0.5, 0.5, image.width() - 1, image.height() - 1), 5, 5);
    // The glyph on the left, three bars like lines of text on the right.
    DrawGlyph(p, QRectF(8.5, 6.5, 30, 18), look.glyph);
    p.setPen(Qt::NoPen);
    p.setBrush(look.glyph);
    const qreal widths[] = {36, 28, 32};
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(45, 8 + i * 6, widths[i], 3), 1.5, 1.5);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Writes values of a given number of bits, most significant bit first, as the movie format's
// bit fields are.
class BitWriter
{
public:
    void Put(quint32 value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            m_current = static_cast<quint8>((m_current << 1) | ((value >> i) & 1));
            if (++m_used == 8)
                Flush();
        }
    }
    QByteArray Finish()
    {
        if (m_used > 0) {
            m_current = static_cast<quint8>(m_current << (8 - m_used));
            Flush();
        }
        return m_bytes;
    }

private:
    void Flush()
    {
        m_bytes.append(static_cast<char>(m_current));
        m_current = 0;
        m_used = 0;
    }

    QByteArray m_bytes;
    quint8 m_current = 0;
    int m_used = 0;
};

void Put16(QByteArray &out, quint16 value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}

// A tag with a short header: code in the upper ten bits, length (below 63) in the lower six.
void PutTag(QByteArray &out, int code, const QByteArray &body)
{
    Put16(out, static_cast<quint16>((code << 6) | body.size()));
    out.append(body);
}

QByteArray MakeMovie()
{
    constexpr int kTwipsPerPixel = 20;
    constexpr int kFieldBits = 15; // holds 400 × 20 and 300 × 20 with a sign bit
    BitWriter stage;
    stage.Put(kFieldBits, 5);
    stage.Put(0, kFieldBits);
    stage.Put(CStandInArt::kMovieWidth * kTwipsPerPixel, kFieldBits);
    stage.Put(0, kFieldBits);
    stage.Put(CStandInArt::kMovieHeight * kTwipsPerPixel, kFieldBits);

    QByteArray body = stage.Finish();
    Put16(body, 12 << 8); // 12 frames a second, 8.8 fixed point
    Put16(body, 1); // one frame
    PutTag(body, 9, QByteArray("\xF4\xF4\xF6", 3)); // background colour
    PutTag(body, 1, QByteArray()); // show the frame
    PutTag(body, 0, QByteArray()); // end

    QByteArray movie("FWS");
    movie.append(static_cast<char>(8)); // format version
    const quint32 size = static_cast<quint32>(movie.size() + 4 + body.size());
    for (int i = 0; i < 4; ++i)
        movie.append(static_cast<char>((size >> (8 * i)) & 0xFF));
    movie.append(body);
    return movie;
}

} // namespace

QByteArray CStandInArt::LinkButtonPng(int style)
{
    if (style < 1 || style > kLinkStyles)
        return QByteArray();
    // Drawn once for the whole run; the server's threads share the bytes.
    static const std::array<QByteArray, kLinkStyles> buttons
        = {DrawButton(1), DrawButton(2), DrawButton(3)};
    return buttons[style - 1];
}

QByteArray CStandInArt::ViewerMovie()
{
    static const QByteArray movie = MakeMovie();
    return movie;
}
