#include "PrintLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// A photograph that meets the area's edge exactly is not cut; rounding in the millimetre to
// pixel conversion must not say it is.
constexpr double kEdgeTolerance = 1e-6;

bool IsPositive(double value)
{
    return std::isfinite(value) && value > 0;
}

QRectF ToPixels(const QRectF &mm, double pixelPerMilliX, double pixelPerMilliY)
{
    return QRectF(mm.x() * pixelPerMilliX, mm.y() * pixelPerMilliY, mm.width() * pixelPerMilliX,
                  mm.height() * pixelPerMilliY);
}

} // namespace

PrintPageGeometry PrintPageGeometry::FromPageLayout(const QPageLayout &layout, double dpiX,
                                                    double dpiY)
{
    PrintPageGeometry page;
    // The paper in points, as the printer and the PDF file size it: A4 is 595 x 842 pt there
    // (209.90 x 297.04 mm), not its nominal 210 x 297 mm. The margins stay in their own unit,
    // which Qt would round to whole points.
    constexpr double kMmPerPoint = PrintLayout::kMillimetresPerInch / 72.0;
    const QSizeF paperMm = layout.fullRect(QPageLayout::Point).size() * kMmPerPoint;
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    page.paperMm = paperMm;
    page.printableMm = QRectF(0, 0, paperMm.width(), paperMm.height()) - margins;
    page.landscape = layout.orientation() == QPageLayout::Landscape;
    page.dpiX = dpiX;
    page.dpiY = dpiY;
    return page;
}

bool PrintLayout::UsesRealSize(bool realSizeWanted, double photoPixelPerMilli)
{
    return realSizeWanted && IsPositive(photoPixelPerMilli);
}

PrintPlacement PrintLayout::Place(const PrintPageGeometry &page, QSize photoPixels,
                                  double photoPixelPerMilli, bool realSizeWanted)
{
    PrintPlacement placement;
    if (!IsPositive(page.dpiX) || !IsPositive(page.dpiY) || !IsPositive(page.correctionX)
        || !IsPositive(page.correctionY))
        return placement;
    const double perMilliX = page.dpiX / kMillimetresPerInch * page.correctionX;
    const double perMilliY = page.dpiY / kMillimetresPerInch * page.correctionY;
    placement.pixelPerMilliX = perMilliX;
    placement.pixelPerMilliY = perMilliY;
    placement.paper = ToPixels(QRectF(QPointF(0, 0), page.paperMm), perMilliX, perMilliY);
    const QRectF areaMm = page.printableMm.adjusted(kMarginMm, kMarginMm, -kMarginMm, -kMarginMm);
    if (!(areaMm.width() > 0) || !(areaMm.height() > 0))
        return placement;
    placement.area = ToPixels(areaMm, perMilliX, perMilliY);
    if (photoPixels.width() <= 0 || photoPixels.height() <= 0)
        return placement;

    // A true size beyond any paper (a scale typed wrong, or read from a hostile description)
    // would put the photograph at no finite place: it is fitted like an unmeasured one.
    placement.realSize = UsesRealSize(realSizeWanted, photoPixelPerMilli)
        && std::max(photoPixels.width(), photoPixels.height()) / photoPixelPerMilli
            <= kMaxRealSizeMm;
    if (placement.realSize) {
        placement.scaleX = perMilliX / photoPixelPerMilli;
        placement.scaleY = perMilliY / photoPixelPerMilli;
    } else {
        // Fitted in millimetres, so each axis keeps its own printer resolution.
        const double milliPerImagePixel = std::min(areaMm.width() / photoPixels.width(),
                                                   areaMm.height() / photoPixels.height());
        placement.scaleX = milliPerImagePixel * perMilliX;
        placement.scaleY = milliPerImagePixel * perMilliY;
    }
    const double width = photoPixels.width() * placement.scaleX;
    const double height = photoPixels.height() * placement.scaleY;
    const QPointF centre = placement.area.center();
    placement.target = QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
    placement.clipped = width > placement.area.width() * (1 + kEdgeTolerance)
        || height > placement.area.height() * (1 + kEdgeTolerance);
    placement.valid = true;
    return placement;
}

std::vector<PrintPlacement> PrintLayout::PlaceTiled(const PrintPageGeometry &page,
                                                    QSize photoPixels, double photoPixelPerMilli,
                                                    bool realSizeWanted, double overlapMm)
{
    const PrintPlacement whole = Place(page, photoPixels, photoPixelPerMilli, realSizeWanted);
    if (!whole.valid || !whole.realSize || !whole.clipped)
        return {whole};
    const QRectF &area = whole.area;
    // Neighbouring sheets repeat `overlap` of each other; it may take at most half an area.
    const double overlapMmUsed = std::isfinite(overlapMm) ? std::max(0.0, overlapMm) : 0.0;
    const double overlapX = std::min(overlapMmUsed * whole.pixelPerMilliX, area.width() / 2);
    const double overlapY = std::min(overlapMmUsed * whole.pixelPerMilliY, area.height() / 2);
    const double stepX = area.width() - overlapX;
    const double stepY = area.height() - overlapY;
    const auto sheets = [](double length, double overlap, double step) {
        return std::max(1.0, std::ceil((length - overlap) / step - kEdgeTolerance));
    };
    const double across = sheets(whole.target.width(), overlapX, stepX);
    const double down = sheets(whole.target.height(), overlapY, stepY);
    if (!(across * down <= kMaxTiles))
        return {whole};
    const int columns = int(across);
    const int rows = int(down);
    // The photograph's corner on the sheets laid over each other by the overlap, from the first
    // area's corner: centred on what they cover together.
    const double left = (columns * stepX + overlapX - whole.target.width()) / 2;
    const double top = (rows * stepY + overlapY - whole.target.height()) / 2;
    std::vector<PrintPlacement> tiles;
    tiles.reserve(size_t(columns) * size_t(rows));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            PrintPlacement tile = whole;
            tile.target.moveTopLeft(
                QPointF(area.left() + left - column * stepX, area.top() + top - row * stepY));
            tile.clipped = false;
            tile.tile = {column, row, columns, rows};
            tile.overlapX = columns > 1 ? overlapX : 0;
            tile.overlapY = rows > 1 ? overlapY : 0;
            tiles.push_back(tile);
        }
    }
    return tiles;
}

int PrintLayout::ParseCopies(const QString &text)
{
    bool ok = false;
    const int copies = text.trimmed().toInt(&ok);
    if (!ok || copies < kMinCopies || copies > kMaxCopies)
        return 0;
    return copies;
}

PrintPlan PrintLayout::PlanPages(const std::vector<double> &photoScales, bool allPhotos,
                                 int currentPhoto, bool realSizeWanted, int copies,
                                 bool printerMakesCopies)
{
    PrintPlan plan;
    if (copies < kMinCopies || copies > kMaxCopies)
        return plan;
    std::vector<PlannedPage> set;
    const int count = static_cast<int>(photoScales.size());
    for (int i = 0; i < count; ++i) {
        if (allPhotos || i == currentPhoto)
            set.push_back({i, UsesRealSize(realSizeWanted, photoScales[size_t(i)])});
    }
    if (set.empty())
        return plan;
    const int repeats = printerMakesCopies ? 1 : copies;
    plan.printerCopies = printerMakesCopies ? copies : 1;
    for (int copy = 0; copy < repeats; ++copy)
        plan.pages.insert(plan.pages.end(), set.begin(), set.end());
    return plan;
}
