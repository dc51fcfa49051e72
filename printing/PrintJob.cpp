#include "PrintJob.h"

#include "ImageFiles.h"
#include "PrintLog.h"

#include <QFont>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

const char *const PrintJob::kDocumentName = "VmEditor Print";
const char *const PrintJob::kPrepareFailed = "프린트를 준비하지 못했습니다.";
const char *const PrintJob::kAllocFailed = "Global Alloc Error";
const char *const PrintJob::kDibFailed = "Get DIB Information Failure";
const char *const PrintJob::kJobFailed = "Printing Job Fail";

namespace {

constexpr double kBarThicknessMm = 1.0;

PrintJob::Outcome Failure(const char *text, int pagesPrinted)
{
    return PrintJob::Outcome {false, pagesPrinted, QString::fromUtf8(text)};
}

} // namespace

PrintJob::PrintJob(QPrinter &printer)
    : m_printer(printer)
{ }

PrintPageGeometry PrintJob::GeometryOf(const QPrinter &printer, const PrinterCorrection &correction)
{
    const double dpi = printer.resolution();
    PrintPageGeometry page = PrintPageGeometry::FromPageLayout(printer.pageLayout(), dpi, dpi);
    if (correction.IsValid()) {
        page.correctionX = correction.x;
        page.correctionY = correction.y;
    }
    return page;
}

std::pair<QRectF, QRectF> PrintJob::VerificationBars(const PrintPlacement &placement)
{
    const double mmX = placement.pixelPerMilliX;
    const double mmY = placement.pixelPerMilliY;
    const QRectF &area = placement.area;
    const double length = PrinterCorrection::kBarMm;
    if (!placement.valid || area.width() < length * mmX || area.height() < length * mmY)
        return {};
    // One millimetre thick, in the middle of the 10 mm margins below and left of the area.
    const QRectF across(area.left(), area.bottom() + 4.5 * mmY, length * mmX,
                        kBarThicknessMm * mmY);
    const QRectF down(area.left() - 5.5 * mmX, area.bottom() - length * mmY, kBarThicknessMm * mmX,
                      length * mmY);
    return {across, down};
}

void PrintJob::DrawVerificationBars(QPainter &painter, const PrintPlacement &placement) const
{
    const auto [across, down] = VerificationBars(placement);
    if (across.isEmpty())
        return;
    painter.save();
    painter.fillRect(across, Qt::black);
    painter.fillRect(down, Qt::black);
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(std::max(1, int(2.5 * placement.pixelPerMilliY)));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const double mm = placement.pixelPerMilliX;
    painter.drawText(QPointF(across.right() + 2 * mm, across.bottom()),
                     QStringLiteral("100 mm (X)"));
    painter.translate(down.left() - 1 * mm, down.top());
    painter.rotate(-90);
    painter.drawText(QPointF(-down.height(), 0), QStringLiteral("100 mm (Y)"));
    painter.restore();
}

PrintJob::Outcome PrintJob::Print(const std::vector<Page> &pages)
{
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
    const auto stop = [&](const char *text, int printed) {
        // Engines that can abort drop the document; the rest end it with what was drawn.
        m_printer.abort();
        painter.end();
        return Failure(text, printed);
    };
    int printed = 0;
    for (const Page &page : pages) {
        const QImage photo = LoadImageCopy(page.path);
        if (photo.isNull()) {
            qCWarning(lcPrinting) << "cannot load" << page.path << "for printing";
            return stop(kAllocFailed, printed);
        }
        const PrintPlacement placement
            = PrintLayout::Place(geometry, photo.size(), page.pixelPerMilli, page.realSize);
        if (!placement.valid) {
            qCWarning(lcPrinting) << "no room on the paper for" << page.path;
            return stop(kDibFailed, printed);
        }
        if (printed > 0 && !m_printer.newPage()) {
            qCWarning(lcPrinting) << "the printer refused page" << printed + 1;
            return stop(kJobFailed, printed);
        }
        painter.save();
        painter.setClipRect(placement.area);
        painter.drawImage(placement.target, photo);
        painter.restore();
        if (m_bars)
            DrawVerificationBars(painter, placement);
        if (!painter.isActive() || m_printer.printerState() == QPrinter::Error) {
            qCWarning(lcPrinting) << "drawing page" << printed + 1 << "failed";
            return stop(kJobFailed, printed);
        }
        ++printed;
    }
    if (!painter.end() || m_printer.printerState() == QPrinter::Error) {
        qCWarning(lcPrinting) << "the document was not accepted";
        return Failure(kJobFailed, printed);
    }
    return Outcome {true, printed, QString()};
}
