/*
 * Pure arithmetic for the editing canvas: placing the image to fit or at real size, zooming about
 * a point over a fixed ladder of levels, finding the client pixels the image covers, and turning a
 * crop into whole pixels and placing its buttons. Every function takes its inputs by value or
 * const reference and returns a new result, so no state is shared and calls may come in any order.
 * ZoomInScale and ZoomOutScale step from NearestZoomLevel's level, and ZoomAbout then applies a
 * chosen scale without moving the point under the cursor.
 */
#include "CanvasGeometry.h"

#include <algorithm>
#include <cmath>

namespace CanvasGeometry {

ViewTransform FitTransform(QSize client, QSize image)
{
    ViewTransform view;
    // An empty image or client leaves the default-constructed transform, so there is never a
    // division by a zero side.
    if (image.isEmpty() || client.isEmpty())
        return view;
    // Example: a 2000 x 1000 image in an 800 x 600 client gives s = min(0.4, 0.6) = 0.4, so
    // OffsetX = (800 - 800) / 2 = 0 and OffsetY = (600 - 400) / 2 = 100.
    const double s = std::min(double(client.width()) / image.width(),
                              double(client.height()) / image.height());
    view.ScaleX = view.ScaleY = s;
    view.OffsetX = (client.width() - int(s * image.width())) / 2;
    view.OffsetY = (client.height() - int(s * image.height())) / 2;
    return view;
}

std::optional<ViewTransform> RealSizeTransform(QSize client, QSize image,
                                               const ScreenCalibration &calibration,
                                               double photoScale)
{
    // Written as !(photoScale > 0.0) so that a NaN scale is rejected too.
    if (!IsCalibrated(calibration) || !(photoScale > 0.0) || image.isEmpty())
        return std::nullopt;
    ViewTransform view;
    // Each axis by its own density: panels whose pixels are not square show heights right too.
    const double fx = RealSizeFactor(calibration, photoScale);
    const double fy = RealSizeFactorY(calibration, photoScale);
    // An absurd photo scale (a measuring line of a thousandth of a pixel) would put the image
    // beyond the range of screen coordinates; there is no real size to show then.
    const auto usable = [](double f, int side) {
        // The 1e9 bound keeps int(f * side) within int; for a 4000 pixel side the factor may be at
        // most 250000.
        return std::isfinite(f) && f > 0.0 && f * side <= 1e9;
    };
    if (!usable(fx, image.width()) || !usable(fy, image.height()))
        return std::nullopt;
    view.ScaleX = fx;
    view.ScaleY = fy;
    // The offsets go negative when the real size exceeds the client, and the image then overflows
    // the client equally on both sides.
    view.OffsetX = (client.width() - int(fx * image.width())) / 2;
    view.OffsetY = (client.height() - int(fy * image.height())) / 2;
    return view;
}

QPointF ClientCentre(QSize client)
{
    // The halving is done in integers before the conversion, so a width of 801 gives 400, not
    // 400.5.
    return QPointF(client.width() / 2, client.height() / 2);
}

ViewTransform ZoomAbout(const ViewTransform &view, double z, QPointF centre)
{
    // p is the image point under centre before the change; after the new scale the offsets are
    // shifted by the gap between centre and where p now lands, so p maps back onto centre.
    const QPointF p = view.ToImage(centre);
    ViewTransform zoomed = view;
    zoomed.ScaleX = zoomed.ScaleY = z;
    const QPointF now = zoomed.ToScreen(p);
    zoomed.OffsetX += centre.x() - now.x();
    zoomed.OffsetY += centre.y() - now.y();
    return zoomed;
}

int NearestZoomLevel(double scale)
{
    const int last = int(ZoomLevels.size()) - 1;
    if (!(scale > ZoomLevels.front()))
        return 0; // also NaN
    if (scale >= ZoomLevels.back())
        return last;
    // The scale lies strictly between 0.01 and 100 here, so the loop always stops at an index no
    // greater than 21.
    int above = 1;
    while (ZoomLevels[above] <= scale)
        ++above;
    // Example: 0.25 gives above = 7 (0.3), with up = 0.05 and down = 0.1, so level 7 is chosen.
    const double up = ZoomLevels[above] - scale;
    const double down = scale - ZoomLevels[above - 1];
    // 0.4 sits exactly between 0.3 and 0.5 only up to rounding; compare with a tolerance so the
    // tie goes up as intended.
    return up <= down + 1e-12 ? above : above - 1;
}

double ZoomInScale(double scale)
{
    // Example: 0.4 counts as level 8 (0.5), so zooming in gives 0.7 and zooming out gives 0.3
    // (level 7).
    const int level = std::min(NearestZoomLevel(scale) + 1, int(ZoomLevels.size()) - 1);
    return ZoomLevels[level];
}

double ZoomOutScale(double scale)
{
    const int level = std::max(NearestZoomLevel(scale) - 1, 0);
    return ZoomLevels[level];
}

QRect VisibleClientRect(const ViewTransform &view, QSize image, QSize client)
{
    if (image.isEmpty() || client.isEmpty())
        return {};
    const double left = view.OffsetX;
    const double top = view.OffsetY;
    const double right = view.ToScreenX(image.width());
    const double bottom = view.ToScreenY(image.height());
    // Whole client pixels touched by the image, within the client.
    const int x0 = int(std::clamp(std::floor(left), 0.0, double(client.width())));
    const int y0 = int(std::clamp(std::floor(top), 0.0, double(client.height())));
    const int x1 = int(std::clamp(std::ceil(right), 0.0, double(client.width())));
    const int y1 = int(std::clamp(std::ceil(bottom), 0.0, double(client.height())));
    // An image wholly outside the client is clamped onto one edge, which leaves a zero width or
    // height.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

namespace {
// Truncation toward zero kept inside int range (a crop dragged far away must not overflow).
int TruncateClamped(double v)
{
    // Converting NaN to int is undefined behaviour, so it maps to 0.
    if (std::isnan(v))
        return 0;
    // The ±1e9 bound fits in int, so the conversion cannot overflow.
    return int(std::clamp(v, -1e9, 1e9));
}
} // namespace

std::optional<QRect> CropPixelRect(const QRectF &imageRect, QSize image)
{
    int left = TruncateClamped(imageRect.left());
    int top = TruncateClamped(imageRect.top());
    int right = TruncateClamped(imageRect.right());
    int bottom = TruncateClamped(imageRect.bottom());
    // Truncation sends -3.7 to -3, which this step raises to 0.
    if (left < 1)
        left = 0;
    if (top < 1)
        top = 0;
    right = std::clamp(right, 0, std::max(0, image.width()));
    bottom = std::clamp(bottom, 0, std::max(0, image.height()));
    // Example: a crop from 0.5 to 0.9 truncates to a right edge of 0, which leaves no pixel and
    // gives none.
    if (right - left < 1 || bottom - top < 1)
        return std::nullopt;
    return QRect(left, top, right - left, bottom - top);
}

CropButtonPlaces PlaceCropButtons(const ScreenRect &crop, QSize okSize, QSize cancelSize)
{
    const int gap = 5;
    // Example: an OK button 80 wide and a cancel button 60 wide make a total of 145, so the pair
    // starts 72 pixels left of the crop's centre.
    const int total = okSize.width() + gap + cancelSize.width();
    const int taller = std::max(okSize.height(), cancelSize.height());
    const int centreX = (crop.left + crop.right) / 2;
    const int centreY = (crop.top + crop.bottom) / 2;
    const int x = centreX - total / 2;
    const int y = centreY - taller / 2;
    CropButtonPlaces places;
    places.ok = QRect(QPoint(x, y + (taller - okSize.height()) / 2), okSize);
    places.cancel = QRect(QPoint(x + okSize.width() + gap, y + (taller - cancelSize.height()) / 2),
                          cancelSize);
    return places;
}

QRect InitialCropClientRect(QSize client)
{
    // Example: an 801 x 600 client gives a 400 x 300 rectangle placed at (200, 150).
    const int w = int(client.width() * 0.5);
    const int h = int(client.height() * 0.5);
    return QRect((client.width() - w) / 2, (client.height() - h) / 2, w, h);
}

} // namespace CanvasGeometry
