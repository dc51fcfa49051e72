/*
 * Prints a list of photographs through a configured QPrinter as one document, drawing straight
 * into printer pixels from the paper's corner. Print reads the page geometry first, decodes each
 * photograph once, and asks PrintLayout for one placement or for several tiled sheets. Each sheet
 * gets its own printer page: the photograph and its dimension lines are clipped to the area, then
 * the optional verification bars and, for tiled sheets, cut marks and a label are drawn in the
 * margins. The first failure aborts the printer, ends the painter and returns the pages done so
 * far. Success is checked again after the painter ends, and an output file must end with a PDF
 * end-of-file marker.
 */
#include "PrintJob.h"

#include "ImageFiles.h"
#include "PrintLog.h"

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <map>

const char *const PrintJob::kDocumentName = "VmEditor Print";
const char *const PrintJob::kPrepareFailed = "프린트를 준비하지 못했습니다.";
const char *const PrintJob::kAllocFailed = "Global Alloc Error";
const char *const PrintJob::kDibFailed = "Get DIB Information Failure";
const char *const PrintJob::kJobFailed = "Printing Job Fail";

namespace {

// The thickness of both verification bars; their length is PrinterCorrection::kBarMm.
constexpr double kBarThicknessMm = 1.0;
// Tiled sheets: corner marks to cut along, kept clear of the verification bars.
constexpr double kMarkGapMm = 1.0;
// Each cut mark is a 3 mm line, 0.2 mm wide, that begins kMarkGapMm away from the area.
constexpr double kMarkLengthMm = 3.0;
constexpr double kMarkWidthMm = 0.2;
// The height of the tile label, used as the font's pixel size.
constexpr double kLabelMm = 2.5;

// A failed outcome keeps the number of sheets already drawn beside its text.
PrintJob::Outcome Failure(const char *text, int pagesPrinted)
{
    return PrintJob::Outcome {false, pagesPrinted, QString::fromUtf8(text)};
}

// Qt's PDF engine says nothing of a write that failed (a full disk, a file size limit): a
// finished document ends with the trailer's end-of-file marker, a cut one does not.
bool EndsAsPdf(const QString &path)
{
    // Only the last 64 bytes are searched; a file shorter than that, or one that cannot be opened
    // or sought, counts as incomplete.
    constexpr qint64 kTail = 64;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < kTail || !file.seek(file.size() - kTail))
        return false;
    return file.read(kTail).contains("%%EOF");
}

} // namespace

PrintJob::PrintJob(QPrinter &printer)
    : m_printer(printer)
{ }

PrintPageGeometry PrintJob::GeometryOf(const QPrinter &printer, const PrinterCorrection &correction)
{
    // One resolution serves both axes, so a millimetre has the same pixel count across and down.
    const double dpi = printer.resolution();
    PrintPageGeometry page = PrintPageGeometry::FromPageLayout(printer.pageLayout(), dpi, dpi);
    if (correction.IsValid()) {
        // The factors belong to the paper's edges; a landscape page lies across them.
        page.correctionX = page.landscape ? correction.y : correction.x;
        page.correctionY = page.landscape ? correction.x : correction.y;
    }
    return page;
}

std::pair<QRectF, QRectF> PrintJob::VerificationBars(const PrintPlacement &placement)
{
    // Both bars use the printer pixels per millimetre of the placement: at 300 dpi one millimetre
    // is about 11.81 pixels.
    const double mmX = placement.pixelPerMilliX;
    const double mmY = placement.pixelPerMilliY;
    const QRectF &area = placement.area;
    const double length = PrinterCorrection::kBarMm;
    // An invalid placement, or an area narrower or shorter than one bar, gives two empty
    // rectangles and no bars.
    if (!placement.valid || area.width() < length * mmX || area.height() < length * mmY)
        return {};
    // One millimetre thick, in the middle of the 10 mm margins below and left of the area.
    const QRectF across(area.left(), area.bottom() + 4.5 * mmY, length * mmX,
                        kBarThicknessMm * mmY);
    // The down bar lies 5.5 to 4.5 mm left of the area and ends level with its bottom; the across
    // bar lies 4.5 to 5.5 mm below it and starts at its left edge.
    const QRectF down(area.left() - 5.5 * mmX, area.bottom() - length * mmY, kBarThicknessMm * mmX,
                      length * mmY);
    return {across, down};
}

QString PrintJob::TileLabel(const PrintTile &tile)
{
    // The sheet number counts row by row from 1: row 1, column 1 (from 0) of 3 columns gives
    // 1*3+1+1 = 5.
    return QStringLiteral("%1/%2, row %3 column %4")
        .arg(tile.row * tile.columns + tile.column + 1)
        .arg(tile.Count())
        .arg(tile.row + 1)
        .arg(tile.column + 1);
}

void PrintJob::DrawTileMarks(QPainter &painter, const PrintPlacement &placement) const
{
    const double mmX = placement.pixelPerMilliX;
    const double mmY = placement.pixelPerMilliY;
    const QRectF &area = placement.area;
    // The save and restore keep the font and pen set here out of the pages that follow.
    painter.save();
    // Each corner of the area gets two short lines in the margin, along its two edges.
    const struct
    {
        QPointF corner;
        // The signs turn the marks outward, so each line starts kMarkGapMm beyond the corner and
        // never reaches into the picture.
        double outX; // away from the area: -1 left or up, 1 right or down
        double outY;
    } corners[] = {{area.topLeft(), -1, -1},
                   {area.topRight(), 1, -1},
                   {area.bottomLeft(), -1, 1},
                   {area.bottomRight(), 1, 1}};
    for (const auto &[corner, outX, outY] : corners) {
        const double widthX = kMarkWidthMm * mmX;
        const double widthY = kMarkWidthMm * mmY;
        // A negative length runs the rectangle backwards, and normalized() flips it: at the
        // top-left corner the across mark covers 4 mm to 1 mm left of the corner.
        const QRectF across(corner.x() + kMarkGapMm * mmX * outX, corner.y() - widthY / 2,
                            kMarkLengthMm * mmX * outX, widthY);
        const QRectF down(corner.x() - widthX / 2, corner.y() + kMarkGapMm * mmY * outY, widthX,
                          kMarkLengthMm * mmY * outY);
        painter.fillRect(across.normalized(), Qt::black);
        painter.fillRect(down.normalized(), Qt::black);
    }
    // Where the neighbour's edge lies when the sheets are laid over each other: a tick in the
    // margin beyond each end of the overlap's inner line.
    const PrintTile &tile = placement.tile;
    // Draws one vertical tick above the area and one below it at the given x; tickAcross does the
    // same for a y, left and right of the area.
    const auto tickDown = [&](double x) {
        for (const double y : {area.top() - kMarkGapMm * mmY, area.bottom() + kMarkGapMm * mmY}) {
            const double outY = y < area.top() ? -1 : 1;
            painter.fillRect(QRectF(x - kMarkWidthMm * mmX / 2, y, kMarkWidthMm * mmX,
                                    kMarkLengthMm * mmY * outY)
                                 .normalized(),
                             Qt::black);
        }
    };
    const auto tickAcross = [&](double y) {
        for (const double x : {area.left() - kMarkGapMm * mmX, area.right() + kMarkGapMm * mmX}) {
            const double outX = x < area.left() ? -1 : 1;
            painter.fillRect(QRectF(x, y - kMarkWidthMm * mmY / 2, kMarkLengthMm * mmX * outX,
                                    kMarkWidthMm * mmY)
                                 .normalized(),
                             Qt::black);
        }
    };
    // Overlap ticks appear only on sides that have a neighbour: the first of 3 columns gets only
    // its right tick, the middle one both.
    if (placement.overlapX > 0 && tile.column > 0)
        tickDown(area.left() + placement.overlapX);
    if (placement.overlapX > 0 && tile.column + 1 < tile.columns)
        tickDown(area.right() - placement.overlapX);
    if (placement.overlapY > 0 && tile.row > 0)
        tickAcross(area.top() + placement.overlapY);
    if (placement.overlapY > 0 && tile.row + 1 < tile.rows)
        tickAcross(area.bottom() - placement.overlapY);
    QFont font(QStringLiteral("Sans"));
    // At least 1 pixel, so a very low resolution still yields a usable font size.
    font.setPixelSize(std::max(1, int(kLabelMm * mmY)));
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The label starts just right of the top-left corner mark (gap, length and 1 mm in) with its
    // baseline 2 mm above the area.
    painter.drawText(
        QPointF(area.left() + (kMarkGapMm + kMarkLengthMm + 1) * mmX, area.top() - 2 * mmY),
        TileLabel(placement.tile));
    painter.restore();
}

void PrintJob::DrawVerificationBars(QPainter &painter, const PrintPlacement &placement,
                                    bool landscape) const
{
    const auto [across, down] = VerificationBars(placement);
    // VerificationBars returns both bars empty or both drawn, so checking one is enough.
    if (across.isEmpty())
        return;
    painter.save();
    painter.fillRect(across, Qt::black);
    painter.fillRect(down, Qt::black);
    QFont font(QStringLiteral("Sans"));
    // The same 2.5 mm text height as the tile label.
    font.setPixelSize(std::max(1, int(2.5 * placement.pixelPerMilliY)));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const double mm = placement.pixelPerMilliX;
    // Named after the paper's edge each bar runs along, as the correction is.
    const QString alongShortEdge = QStringLiteral("100 mm (X)");
    const QString alongLongEdge = QStringLiteral("100 mm (Y)");
    // In landscape the across bar runs along the paper's long edge, so the labels swap.
    painter.drawText(QPointF(across.right() + 2 * mm, across.bottom()),
                     landscape ? alongLongEdge : alongShortEdge);
    // After the -90 degree turn, text runs upward; starting at -height puts it at the bar's
    // bottom, 1 mm left of the bar.
    painter.translate(down.left() - 1 * mm, down.top());
    painter.rotate(-90);
    painter.drawText(QPointF(-down.height(), 0), landscape ? alongShortEdge : alongLongEdge);
    painter.restore();
}

PrintJob::Outcome PrintJob::Print(const std::vector<Page> &pages)
{
    // An empty list returns the default outcome: not ok, no pages, no message, and the printer is
    // not touched.
    if (pages.empty())
        return Outcome {};
    // Read before painting starts: the margins are where the printer cannot print.
    const PrintPageGeometry geometry = GeometryOf(m_printer, m_correction);
    m_printer.setDocName(QString::fromUtf8(kDocumentName));
    // Painter coordinates are then printer pixels from the paper's corner, as PrintLayout's.
    m_printer.setFullPage(true);

    QPainter painter;
    if (!painter.begin(&m_printer)) {
        qCWarning(lcPrinting) << "cannot start printing on" << m_printer.printerName()
                              << m_printer.outputFileName();
        return Failure(kPrepareFailed, 0);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Every failure after begin() goes through this, so the printer is aborted and the painter
    // ended before returning.
    const auto stop = [&](const char *text, int printed) {
        // Engines that can abort drop the document; the rest end it with what was drawn.
        m_printer.abort();
        painter.end();
        return Failure(text, printed);
    };
    int printed = 0;
    // Each photograph is decoded once for the job: its copies draw the same image, which a PDF
    // file then holds once.
    std::map<QString, QImage> decoded;
    for (const Page &page : pages) {
        // Keyed by path: the first page of a path decides the image, its own decoded image if
        // given, else one loaded from the file.
        QImage &photo = decoded[page.path];
        if (photo.isNull())
            photo = page.image.isNull() ? LoadImageCopy(page.path) : page.image;
        if (photo.isNull()) {
            qCWarning(lcPrinting) << "cannot load" << page.path << "for printing";
            return stop(kAllocFailed, printed);
        }
        // A tiled page may yield several sheets; otherwise there is exactly one placement.
        const std::vector<PrintPlacement> sheets = page.tiled
            ? PrintLayout::PlaceTiled(geometry, photo.size(), page.pixelPerMilli, page.realSize,
                                      page.overlapMm)
            : std::vector<PrintPlacement> {
                PrintLayout::Place(geometry, photo.size(), page.pixelPerMilli, page.realSize)};
        // Only the first placement is checked; an invalid one means the photograph cannot be
        // placed on this paper.
        if (!sheets.front().valid) {
            qCWarning(lcPrinting) << "no room on the paper for" << page.path;
            return stop(kDibFailed, printed);
        }
        for (const PrintPlacement &placement : sheets) {
            // begin() already opened the first page, so a new page is requested only before the
            // second and later sheets.
            if (printed > 0 && !m_printer.newPage()) {
                qCWarning(lcPrinting) << "the printer refused page" << printed + 1;
                return stop(kJobFailed, printed);
            }
            // The clip holds only the photograph and its dimension lines; bars and marks are drawn
            // after restore, in the margins outside the area.
            painter.save();
            painter.setClipRect(placement.area);
            painter.drawImage(placement.target, photo);
            if (page.annotations)
                DrawDimensions(painter, *page.annotations, placement, page.pixelPerMilli);
            painter.restore();
            if (m_bars)
                DrawVerificationBars(painter, placement, geometry.landscape);
            if (placement.tile.Count() > 1)
                DrawTileMarks(painter, placement);
            // Checked after each sheet, so a printer that fails partway stops the job with the
            // count of sheets drawn whole.
            if (!painter.isActive() || m_printer.printerState() == QPrinter::Error) {
                qCWarning(lcPrinting) << "drawing page" << printed + 1 << "failed";
                return stop(kJobFailed, printed);
            }
            ++printed;
        }
    }
    // Ending the painter finishes the document; its failure or an error state means the printer
    // did not take it.
    if (!painter.end() || m_printer.printerState() == QPrinter::Error) {
        qCWarning(lcPrinting) << "the document was not accepted";
        return Failure(kJobFailed, printed);
    }
    const QString file = m_printer.outputFileName();
    // The check applies only when printing into a file, as a cut file is not reported by the PDF
    // engine.
    if (!file.isEmpty() && !EndsAsPdf(file)) {
        qCWarning(lcPrinting) << "the document could not be written completely into" << file;
        return Failure(kJobFailed, printed);
    }
    return Outcome {true, printed, QString()};
}

void PrintJob::DrawDimensions(QPainter &painter, const CDrMgr &annotations,
                              const PrintPlacement &placement, double photoScale)
{
    constexpr double kScreenDotsPerInch = 96.0;
    // Printer pixels per 96-dpi screen dot: at 300 dpi, 11.81 pixels per mm give about 3.125.
    const double dots = placement.pixelPerMilliX * 25.4 / kScreenDotsPerInch;
    // The negated test also rejects a NaN, not only zero or a negative value.
    if (!(dots > 0.0))
        return;
    ViewTransform view;
    // The painter is scaled by dots below, so the placement's scales and offsets are divided by it
    // to land in the same printer pixels.
    view.ScaleX = placement.scaleX / dots;
    view.ScaleY = placement.scaleY / dots;
    view.OffsetX = placement.target.left() / dots;
    view.OffsetY = placement.target.top() / dots;
    view.PhotoScale = photoScale;
    painter.save();
    painter.scale(dots, dots);
    // Only dimension lines are printed; other kinds of annotation in the list are skipped.
    for (const CDrObject *object : annotations) {
        if (object->Kind() == DrawKind::Dimension)
            object->Draw(painter, view);
    }
    painter.restore();
}
