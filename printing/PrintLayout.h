#pragma once

#include <QPageLayout>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <vector>

// Where a photograph goes on the paper, for the printed page and for its preview alike.
//
// Printer pixels are the printer's device pixels with the origin at the paper's top-left corner,
// x to the right and y down. Their size comes from the printer's resolution:
// pixels per millimetre = dots per inch / 25.4 (times the printer's correction factor, 1 unless
// the user measured the printer), so at 600 dpi one millimetre is 23.622 printer
// pixels and an A4 sheet in portrait is 4960.6 x 7015.7 printer pixels. Photographs are measured
// in image pixels, and a measured photograph knows its image pixels per millimetre: 2000 x 1500
// image pixels at 10 per millimetre are 200 x 150 mm, which at 600 dpi are 4724.4 x 3543.3
// printer pixels.
//
// The photograph is placed inside the printable area less a 10 mm margin on every side (the
// "area"), centred, either at its true size or fitted; whatever reaches outside the area is cut.
//
// Tiled, a photograph larger than the area at its true size is spread over several sheets, each
// area repeating the last `overlap` (10 mm unless chosen) of its left and upper neighbour: the
// areas, cut out and laid over each other by the overlap, show the whole photograph at its true
// size, centred on them. On a 190 x 277 mm area with 10 mm overlap a 500 x 300 mm photograph
// takes 3 x 2 sheets, which cover 3 x 180 + 10 = 550 by 2 x 267 + 10 = 544 mm, so the photograph
// starts 25 mm into the first column and 122 mm into the first row; the second column's area
// starts 180 mm further along it.

// One printed side: the paper and the part of it the printer can reach, orientation applied.
struct PrintPageGeometry
{
    QSizeF paperMm;
    QRectF printableMm; // relative to the paper's top-left corner
    double dpiX = 0;
    double dpiY = 0;
    // This printer's measured deviation from its resolution along the page's x and y
    // (PrinterCorrection, turned with the page); 1 is none.
    double correctionX = 1;
    double correctionY = 1;
    // Landscape: the page's x runs along the paper's long edge.
    bool landscape = false;

    // A page layout (its own mode ignored: the margins are what the printer cannot reach) at a
    // resolution in dots per inch.
    static PrintPageGeometry FromPageLayout(const QPageLayout &layout, double dpiX, double dpiY);
};

// Which sheet of a tiled photograph a placement is: column and row from the top-left corner.
struct PrintTile
{
    int column = 0;
    int row = 0;
    int columns = 1;
    int rows = 1;

    int Count() const { return columns * rows; }
    bool operator==(const PrintTile &) const = default;
};

struct PrintPlacement
{
    bool valid = false; // false: no resolution, no room on the paper, or no photograph
    bool realSize = false; // placed at its true size (else fitted)
    double pixelPerMilliX = 0; // printer pixels per millimetre, correction included
    double pixelPerMilliY = 0;
    QRectF paper; // in printer pixels
    QRectF area; // printable area less the margin, in printer pixels; the clip
    QRectF target; // the whole photograph in printer pixels, centred on the area
    double scaleX = 0; // printer pixels per image pixel
    double scaleY = 0;
    bool clipped = false; // part of the photograph falls outside the area (and no other sheet)
    PrintTile tile; // one sheet of one unless tiled
    // Tiled: how much of the area, in printer pixels, each neighbour repeats (0 for one column
    // or row).
    double overlapX = 0;
    double overlapY = 0;
};

// One page of a job: which photograph (product index) and how.
struct PlannedPage
{
    int photoIndex = -1;
    bool realSize = false;

    bool operator==(const PlannedPage &) const = default;
};

struct PrintPlan
{
    std::vector<PlannedPage> pages; // every page sent, copies the program makes included
    int printerCopies = 1; // copies the printer is asked to make of the whole document
};

class PrintLayout
{
public:
    static constexpr double kMarginMm = 10.0;
    static constexpr double kMillimetresPerInch = 25.4;
    static constexpr int kMinCopies = 1;
    static constexpr int kMaxCopies = 999;
    // A photograph whose true size is larger than this (100 m) on either side is fitted.
    static constexpr double kMaxRealSizeMm = 100000.0;
    // More sheets than this for one photograph are a scale typed wrong, not a poster.
    static constexpr int kMaxTiles = 64;
    // What neighbouring tiled sheets repeat of each other unless the user chooses otherwise.
    static constexpr double kDefaultOverlapMm = 10.0;

    // Real size needs a scale that is positive and finite; anything else is fitted.
    static bool UsesRealSize(bool realSizeWanted, double photoPixelPerMilli);

    // Places a photograph of `photoPixels` image pixels on the page. Fitted, the photograph keeps
    // its proportions on paper even when the printer's two resolutions differ. Real size wanted
    // with a usable scale but a true size beyond kMaxRealSizeMm is fitted as well.
    static PrintPlacement Place(const PrintPageGeometry &page, QSize photoPixels,
                                double photoPixelPerMilli, bool realSizeWanted);

    // The sheets of one photograph: at its true size and larger than the area, one placement a
    // sheet, row by row, none of them clipped, neighbours repeating `overlapMm` (negative or not
    // a number is none, more than half an area is half an area); otherwise Place's one
    // placement (clipped when it would need more than kMaxTiles sheets).
    static std::vector<PrintPlacement> PlaceTiled(const PrintPageGeometry &page, QSize photoPixels,
                                                  double photoPixelPerMilli, bool realSizeWanted,
                                                  double overlapMm = kDefaultOverlapMm);

    // The number of copies typed by the user: 0 for text that is no whole number or lies outside
    // kMinCopies ... kMaxCopies.
    static int ParseCopies(const QString &text);

    // The pages of a job. photoScales: image pixels per millimetre of every photograph of the
    // product in product order (0 when not measured). All photographs in product order, or only
    // currentPhoto (none when it is not a photograph of the product). A printer that cannot make
    // copies gets the whole set of pages `copies` times, collated; one that can gets each page
    // once and the count. Empty for copies outside kMinCopies ... kMaxCopies.
    static PrintPlan PlanPages(const std::vector<double> &photoScales, bool allPhotos,
                               int currentPhoto, bool realSizeWanted, int copies,
                               bool printerMakesCopies);
};
