/*
 * Computes the main window's geometry from its client size and builds the texts drawn in its
 * frame. The top row is placed from right to left, the work and sheet areas are the client minus
 * margins, and the labels are built from a photo index or zoom factor.
 */
#include "MainLayout.h"

#include <cmath>

namespace MainLayout {

QList<QRect> TopRowPlaces(int clientWidth, const QList<QSize> &sizes)
{
    QList<QRect> places;
    int right = clientWidth - 6;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QSize size = sizes.at(i);
        // Example with 20-pixel buttons at width 1280: close at 1254, maximise 1233, minimise
        // 1212, then right drops from 1211 to 1199, leaving 13 pixels before the first text
        // button.
        if (i == qsizetype(WindowButtons.size()))
            right -= 13 - 1; // the gap before the text buttons replaces the 1-pixel gap
        else if (i > qsizetype(WindowButtons.size()))
            right -= 3 - 1;
        places.append(QRect(right - size.width(), TopRowY, size.width(), size.height()));
        right -= size.width() + 1;
    }
    return places;
}

QRect WorkArea(QSize client)
{
    // Clamped at zero, so a client smaller than the margins gives an empty rectangle rather than a
    // negative size.
    return QRect(MarginLeft, MarginTop, std::max(0, client.width() - MarginLeft - MarginRight),
                 std::max(0, client.height() - MarginTop - MarginBottom));
}

QRect SheetArea(QSize client)
{
    return QRect(MarginLeft, CaptionHeight, std::max(0, client.width() - MarginLeft - MarginRight),
                 std::max(0, client.height() - CaptionHeight - MarginBottom));
}

QRect GripRect(QSize client)
{
    return QRect(client.width() - GripSize, client.height() - GripSize, GripSize, GripSize);
}

bool IsCaptionPoint(QPoint clientPoint)
{
    return clientPoint.y() >= 0 && clientPoint.y() < CaptionHeight;
}

QString CounterText(int currentIndex, int count)
{
    // No current photo (-1) with five photos reads "0 / 5".
    return QStringLiteral("%1 / %2").arg(currentIndex < 0 ? 0 : currentIndex + 1).arg(count);
}

QString PercentText(double zoom)
{
    const double percent = zoom * 100.0;
    // Truncated; a zoom that is not a number shows 0 rather than an undefined conversion.
    const long long whole = std::isfinite(percent) ? static_cast<long long>(percent) : 0;
    return QStringLiteral("%1 %").arg(whole);
}

QString RealSizeText(double multiple)
{
    // Only exactly 0.5 gets the half sign; any other multiple prints as a number, so 2 gives "×2".
    if (multiple == 0.5)
        return QStringLiteral("×½");
    return QStringLiteral("×%1").arg(multiple);
}

} // namespace MainLayout
