/*
 * Implements the framed text annotation. Only the top-left corner goes through the view transform;
 * the width and height are added unchanged as screen pixels, and drawing, hit testing and the
 * handles all work from that screen box. A drag moves the corner in image pixels. A resize
 * converts the box to screen pixels, lets ResizeBox move its sides, then converts the corner back.
 * WriteXml writes one TextBox element, with the style as escaped attributes and the text in a
 * CDATA section.
 */
#include "DrTextBox.h"

#include "DrComment.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

ScreenRect CDrTextBox::GetScreenRect(const ViewTransform &t) const
{
    const int left = qRound(t.ToScreenX(X));
    const int top = qRound(t.ToScreenY(Y));
    // The corner is rounded but the size is truncated. Example: X = 400 at scale 0.25 and offset
    // 12 gives left 112, and a width of 250.9 gives right 362.
    return {left, top, left + static_cast<int>(Width), top + static_cast<int>(Height)};
}

QRectF CDrTextBox::GetImageRect(const ViewTransform &t) const
{
    // The screen size divided by the scale gives the image size: at scale 0.25 a 250 x 40 box
    // covers 1000 x 160 image pixels.
    return QRectF(X, Y, Width / t.ScaleX, Height / t.ScaleY);
}

void CDrTextBox::Draw(QPainter &painter, const ViewTransform &t) const
{
    const double sx = t.ToScreenX(X), sy = t.ToScreenY(Y);
    const QRectF box(sx, sy, Width, Height);
    painter.save();
    // A colour of -1 means no fill here and no frame below, so only the text is drawn.
    if (Properties.BackColor != -1)
        painter.fillRect(box, ToColor(Properties.BackColor));
    if (Properties.LineColor != -1) {
        QPen pen(ToColor(Properties.LineColor));
        // A line width of 0 or less is still drawn one pixel wide.
        pen.setWidth(std::max(1, Properties.LineWidth));
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
    }
    if (!Text.isEmpty()) {
        const int left = static_cast<int>(sx), top = static_cast<int>(sy);
        const int right = static_cast<int>(sx + Width), bottom = static_cast<int>(sy + Height);
        // The extra 1 on the right and bottom allows for QRect's bottom-right corner being
        // inclusive.
        const QRect textRect(QPoint(left + 7, top + 6), QPoint(right - 5 - 1, bottom - 6 - 1));
        // Points at screen resolution, not scaled by the zoom.
        const int dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
        QFont font(Properties.FontName.isEmpty() ? QStringLiteral("Times New Roman")
                                                 : Properties.FontName);
        // Adding 36 before dividing by 72 rounds to the nearest pixel: 10 points at 96 dpi gives
        // (960 + 36) / 72 = 13. The max keeps a zero or negative size drawable.
        font.setPixelSize(std::max(1, (Properties.FontSize * dpi + 36) / 72));
        font.setWeight(QFont::Normal);
        painter.setFont(font);
        painter.setPen(ToColor(Properties.TextColor));
        // In opaque mode the text's own background is painted in the box colour; without a fill it
        // stays transparent.
        if (Properties.BackColor != -1) {
            painter.setBackgroundMode(Qt::OpaqueMode);
            painter.setBackground(ToColor(Properties.BackColor));
        } else {
            painter.setBackgroundMode(Qt::TransparentMode);
        }
        // Align 2 centres and 3 right-aligns; any other value, 1 included, left-aligns.
        Qt::Alignment align = Qt::AlignLeft;
        if (Properties.Align == 2)
            align = Qt::AlignHCenter;
        else if (Properties.Align == 3)
            align = Qt::AlignRight;
        painter.drawText(textRect, int(align | Qt::AlignTop | Qt::TextWordWrap), Text);
    }
    painter.restore();
}

void CDrTextBox::DrawHandles(QPainter &painter, const ViewTransform &t) const
{
    DrawBoxHandles(painter, GetScreenRect(t));
}

bool CDrTextBox::HitTest(const ViewTransform &t, int screenX, int screenY, double, double) const
{
    return GetScreenRect(t).Contains(screenX, screenY);
}

int CDrTextBox::HitTestHandle(const ViewTransform &t, int screenX, int screenY, double,
                              double) const
{
    const int handle = BoxHandleTest(GetScreenRect(t), screenX, screenY);
    // Only the eight squares resize; the rest of the outline moves the box.
    return handle >= HandleLeftBand && handle <= HandleBottomBand ? HandleMove : handle;
}

void CDrTextBox::Track(const ViewTransform &t, int handle, int, int, int previousX, int previousY,
                       int currentX, int currentY)
{
    if (handle == HandleMove) {
        // Only the step from the previous to the current mouse position is added. At scale 0.25 a
        // 4-pixel step moves X by 16 image pixels.
        X += t.ToImageX(currentX) - t.ToImageX(previousX);
        Y += t.ToImageY(currentY) - t.ToImageY(previousY);
        return;
    }
    // Any handle that is neither a move nor a resize square is ignored.
    if (handle < HandleTopLeft || handle > HandleBottom)
        return;
    double left = t.ToScreenX(X), top = t.ToScreenY(Y);
    double right = left + Width, bottom = top + Height;
    // The box is resized in screen pixels. Width and Height stay in screen units, and only the
    // corner goes back to image pixels, changing only when a left or top side moved.
    ResizeBox(handle, currentX, currentY, left, top, right, bottom, MinWidth, MinHeight);
    X = t.ToImageX(left);
    Y = t.ToImageY(top);
    Width = right - left;
    Height = bottom - top;
}

void CDrTextBox::CopyFrom(const CDrObject &other)
{
    const auto *box = dynamic_cast<const CDrTextBox *>(&other);
    // An object of another class, or the box itself, leaves the fields as they are.
    if (!box || box == this)
        return;
    Text = box->Text;
    X = box->X;
    Y = box->Y;
    Width = box->Width;
    Height = box->Height;
    Properties.CopyFrom(box->Properties);
}

namespace {

// "#BBGGRR" as lines write colours, or "none" for -1.
QString ColourAttribute(int colour)
{
    // Only the low 24 bits are kept and printed as six hex digits: 0x0000FF becomes "#0000FF".
    return colour == -1 ? QStringLiteral("none")
                        : QString::asprintf("#%06X", static_cast<unsigned>(colour) & 0xFFFFFFu);
}

QString EscapeAttribute(const QString &value)
{
    QString safe = CDrComment::CDataSafe(value); // drops what XML cannot hold
    // The ampersand must be replaced first, or the "&" of the entities added after it would be
    // escaped a second time.
    safe.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    safe.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    safe.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    safe.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return safe;
}

} // namespace

void CDrTextBox::WriteXml(QString &out) const
{
    out += QString::asprintf("\t\t\t<TextBox x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" ",
                             X, Y, Width, Height);
    out += QStringLiteral("font=\"%1\" size=\"%2\" align=\"%3\" textColor=\"%4\" "
                          "lineColor=\"%5\" lineWidth=\"%6\" backColor=\"%7\">")
               .arg(EscapeAttribute(Properties.FontName))
               .arg(Properties.FontSize)
               .arg(Properties.Align)
               .arg(ColourAttribute(Properties.TextColor), ColourAttribute(Properties.LineColor))
               .arg(Properties.LineWidth)
               .arg(ColourAttribute(Properties.BackColor));
    // Each element ends with CR LF.
    out += QStringLiteral("<![CDATA[") + CDrComment::CDataSafe(Text)
        + QStringLiteral("]]></TextBox>\r\n");
}
