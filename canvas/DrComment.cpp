/*
 * A comment annotation: a shared pin icon at an image point, with a translucent balloon of its
 * text below and to its right, plus hit testing, dragging, copying and XML output. The icon sits
 * in a single static optional shared by every comment; Icon() draws the pin on first use, and
 * SetIcon can replace it beforehand. Every screen and image rectangle is sized from that icon, so
 * changing it moves where comments draw and respond. GetScreenRect and GetBalloonRect map the
 * point through the ViewTransform, and Draw, DrawHandles and HitTest are built on those two.
 * WriteXml passes the text through CDataSafe.
 */
#include "DrComment.h"

#include "CommentIcon.h"

#include <QFontMetrics>
#include <QPainter>

#include <optional>

namespace {

std::optional<QImage> &SharedIcon()
{
    // A function-local static, so it is created on the first call whichever file calls first; it
    // stays empty until Icon or SetIcon fills it.
    static std::optional<QImage> icon;
    return icon;
}

} // namespace

bool CDrComment::IsXmlChar(char32_t c)
{
    // This is the XML 1.0 Char set: other control characters, the surrogate range D800 to DFFF,
    // and FFFE and FFFF are refused.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

void CDrComment::SetIcon(const QImage &icon)
{
    SharedIcon() = icon.isNull() ? DrawCommentPinIcon() : icon;
}

const QImage &CDrComment::Icon()
{
    std::optional<QImage> &icon = SharedIcon();
    if (!icon)
        icon = DrawCommentPinIcon();
    return *icon;
}

const QFont &CDrComment::CommentFont()
{
    // The lambda runs once, on the first call, to initialise the static font.
    static const QFont font = [] {
        QFont f(QStringLiteral("굴림"), 10);
        f.setStyleHint(QFont::SansSerif);
        f.setWeight(QFont::Normal);
        return f;
    }();
    return font;
}

ScreenRect CDrComment::GetScreenRect(const ViewTransform &t) const
{
    // Adding 0.5 before truncating rounds the centre for non-negative coordinates. Example: a
    // centre at 100.6 with a 24 pixel icon gives int(100.6 + 0.5 - 12) = 89, so the icon spans 89
    // to 113.
    const int left = static_cast<int>(t.ToScreenX(X) + 0.5 - IconW() / 2);
    const int top = static_cast<int>(t.ToScreenY(Y) + 0.5 - IconH() / 2);
    return {left, top, left + IconW(), top + IconH()};
}

QRectF CDrComment::GetImageRect(const ViewTransform &t) const
{
    // The icon keeps its screen size; at real size the two axes may scale differently.
    const double w = IconW() / t.ScaleX;
    // A 24 pixel icon at scale 0.5 therefore covers 48 image pixels.
    const double h = IconH() / t.ScaleY;
    return QRectF(X - w / 2, Y - h / 2, w, h);
}

ScreenRect CDrComment::GetBalloonRect(const ViewTransform &t) const
{
    const int sx = static_cast<int>(t.ToScreenX(X));
    const int sy = static_cast<int>(t.ToScreenY(Y));
    int textHeight = 0;
    if (!Properties.Text.isEmpty()) {
        const QFontMetrics metrics(CommentFont());
        // The text is wrapped at 249 pixels and only its wrapped height is used; the width of the
        // balloon is fixed.
        textHeight = metrics.boundingRect(QRect(0, 0, 249, 768), Qt::TextWordWrap, Properties.Text)
                         .height();
    }
    // With no text the balloon is 273 x 24, starting 8 pixels right of and below the point.
    return {sx + 8, sy + 8, sx + 281, sy + 32 + textHeight};
}

void CDrComment::Draw(QPainter &painter, const ViewTransform &t) const
{
    const ScreenRect icon = GetScreenRect(t);
    const ScreenRect balloon = GetBalloonRect(t);
    painter.save();
    painter.drawImage(QPoint(icon.left, icon.top), Icon());
    // The balloon is filled even when the text is empty.
    painter.fillRect(balloon.ToQRect(), QColor(0, 0, 0, 100));
    if (!Properties.Text.isEmpty()) {
        QRect textRect = balloon.ToQRect();
        textRect.translate(2, 2);
        painter.setFont(CommentFont());
        painter.setPen(Qt::white);
        painter.drawText(textRect, int(Qt::AlignCenter | Qt::TextWordWrap), Properties.Text);
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    // With a 1 pixel pen, drawRect covers one more pixel than its width and height, so the -1
    // keeps the outline inside the balloon.
    painter.drawRect(balloon.left, balloon.top, balloon.Width() - 1, balloon.Height() - 1);
    painter.restore();
}

void CDrComment::DrawHandles(QPainter &painter, const ViewTransform &t) const
{
    const ScreenRect icon = GetScreenRect(t);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1));
    // Two outlines, black one pixel and white two pixels outside the icon, both at least one pixel
    // clear of it.
    painter.drawRect(icon.left - 1, icon.top - 1, icon.Width() + 1, icon.Height() + 1);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(icon.left - 2, icon.top - 2, icon.Width() + 3, icon.Height() + 3);
    painter.restore();
}

bool CDrComment::HitTest(const ViewTransform &t, int screenX, int screenY, double, double) const
{
    if (GetScreenRect(t).Contains(screenX, screenY))
        return true;
    // The balloon of an empty comment is drawn but does not take clicks.
    return !Properties.Text.isEmpty() && GetBalloonRect(t).Contains(screenX, screenY);
}

int CDrComment::HitTestHandle(const ViewTransform &t, int screenX, int screenY, double imageX,
                              double imageY) const
{
    // Any hit on the icon or the balloon drags the whole comment; a comment has no resize handles.
    return HitTest(t, screenX, screenY, imageX, imageY) ? HandleMove : HandleNone;
}

void CDrComment::Track(const ViewTransform &t, int handle, int, int, int previousX, int previousY,
                       int currentX, int currentY)
{
    if (handle != HandleMove)
        return;
    // The move comes from the change in image position between the previous and current mouse
    // points, so the start point is not needed.
    X += t.ToImageX(currentX) - t.ToImageX(previousX);
    Y += t.ToImageY(currentY) - t.ToImageY(previousY);
}

QString CDrComment::CDataSafe(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    const QList<uint> points = text.toUcs4();
    for (uint c : points) {
        if (IsXmlChar(c))
            safe.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1));
    }
    // Example: "a]]>b" becomes "a]]]]><![CDATA[>b", which reads back as "a]]" followed by ">b".
    safe.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
    return safe;
}

void CDrComment::WriteXml(QString &out) const
{
    // Coordinates are written with three decimals, with tab indentation and CRLF line endings.
    out += QString::asprintf("\t\t\t<item>\r\n\t\t\t\t<x>%.3f</x>\r\n\t\t\t\t<y>%.3f</y>\r\n", X,
                             Y);
    out += QStringLiteral("\t\t\t\t<text><![CDATA[") + CDataSafe(Properties.Text)
        + QStringLiteral("]]></text>\r\n\t\t\t</item>\r\n");
}

void CDrComment::CopyFrom(const CDrObject &other)
{
    const auto *comment = dynamic_cast<const CDrComment *>(&other);
    // Copying from an object that is not a comment, or from itself, changes nothing.
    if (!comment || comment == this)
        return;
    X = comment->X;
    Y = comment->Y;
    Properties.CopyFrom(comment->Properties);
}
