#include "DrDimension.h"

#include "DrawHelpers.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <cmath>

double CDrDimension::ImageLength() const
{
    return std::hypot(X2 - X1, Y2 - Y1);
}

QString CDrDimension::Label(double imagePixels, double photoScale, LengthUnit unit)
{
    if (!(photoScale > 0.0) || !std::isfinite(photoScale))
        return QString::fromUtf8("축척 없음");
    const double mm = ImagePixelsToMm(imagePixels, photoScale);
    // A tenth of a millimetre and a hundredth of an inch: about what a measured photograph
    // holds, and no more digits than a ruler shows.
    if (unit == LengthUnit::Inch)
        return QStringLiteral("%1 inch").arg(mm / MmPerInch, 0, 'f', 2);
    return QStringLiteral("%1 mm").arg(mm, 0, 'f', 1);
}

QString CDrDimension::UnitKey(LengthUnit unit)
{
    return unit == LengthUnit::Inch ? QStringLiteral("inch") : QStringLiteral("mm");
}

void CDrDimension::Draw(QPainter &painter, const ViewTransform &t) const
{
    // Not truncated to whole pixels like a plain line: printed at a page's density a pixel of
    // the drawing is a quarter millimetre.
    const QPointF a = t.ToScreen(QPointF(X1, Y1));
    const QPointF b = t.ToScreen(QPointF(X2, Y2));
    const QPointF along = b - a;
    const double length = std::hypot(along.x(), along.y());
    // Across the line, pointing up the screen (or left for an upright line), where the label goes.
    QPointF across = length > 0 ? QPointF(along.y(), -along.x()) / length : QPointF(0, -1);
    if (across.y() > 0 || (across.y() == 0 && across.x() > 0))
        across = -across;

    painter.save();
    QPen pen(ToColor(Properties.Color));
    pen.setWidth(std::max(1, Properties.Thickness));
    painter.setPen(pen);
    painter.drawLine(a, b);
    const QPointF tick = across * (TickLength / 2.0);
    painter.drawLine(a - tick, a + tick);
    painter.drawLine(b - tick, b + tick);

    // A size in pixels of the drawing, so the label is as large on a page as on the screen.
    QFont font = SharedAnnotationFont().value_or(painter.font());
    font.setPixelSize(LabelPixelSize);
    painter.setFont(font);
    const QString text = Label(ImageLength(), t.PhotoScale, Unit);
    const QFontMetricsF metrics(painter.font());
    const QSizeF size(metrics.horizontalAdvance(text) + 6, metrics.height() + 2);
    // The label's nearer edge keeps LabelGap from the line whatever its direction.
    const double reach = LabelGap + std::abs(across.x()) * size.width() / 2
        + std::abs(across.y()) * size.height() / 2;
    const QPointF centre = (a + b) / 2 + across * reach;
    const QRectF box(centre - QPointF(size.width() / 2, size.height() / 2), size);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(box, QColor(255, 255, 255, 200));
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

void CDrDimension::WriteXml(QString &out) const
{
    out += QString::asprintf("\t\t<Dimension x1=\"%.3f\" y1=\"%.3f\" x2=\"%.3f\" y2=\"%.3f\" "
                             "color=\"#%06X\" thickness=\"%d\" unit=\"%s\"/>\r\n",
                             X1, Y1, X2, Y2, static_cast<unsigned>(Properties.Color),
                             Properties.Thickness, Unit == LengthUnit::Inch ? "inch" : "mm");
}

void CDrDimension::CopyFrom(const CDrObject &other)
{
    CDrLine::CopyFrom(other);
    if (const auto *dimension = dynamic_cast<const CDrDimension *>(&other))
        Unit = dimension->Unit;
}
