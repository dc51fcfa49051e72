#pragma once

#include "DrMgr.h"
#include "PrintLayout.h"
#include "PrinterCorrection.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QPrinter;

// One document sent to a printer: each page carries one photograph drawn straight onto the
// printer (no page-sized bitmap in between), clipped to the printable area less 10 mm on every
// side, at its true size or fitted as PrintLayout places it.
//
// The printer comes configured (printer or output file, paper, orientation, copies); the job
// names the document, paints in paper coordinates and reports how it went. A page that cannot
// be loaded or drawn stops the job: the pages after it are not drawn and the outcome says why.
// Qt's PDF and CUPS engines cannot drop a started document, so the pages drawn before the
// failure still end the document; callers check the photographs before they start a job.
// Printed into a file, the job succeeds only when the file holds the whole document.
class PrintJob
{
public:
    static const char *const kDocumentName; // "VmEditor Print"
    // The texts a failed job reports.
    static const char *const kPrepareFailed; // the printer could not be started
    static const char *const kAllocFailed; // a photograph could not be loaded for its page
    static const char *const kDibFailed; // no room for the photograph on the paper
    // the printer refused a page or the document, or the output file could not be written whole
    static const char *const kJobFailed;

    struct Page
    {
        QString path; // the photograph's working file
        double pixelPerMilli = 0; // image pixels per millimetre, 0 when not measured
        bool realSize = false;
        // Larger than the area at its true size: spread over as many sheets as it needs, each
        // repeating this much of its neighbours.
        bool tiled = false;
        double overlapMm = PrintLayout::kDefaultOverlapMm;
        // The photograph already decoded, if the caller has it; else it is read from `path`
        // (once a job, whatever the number of pages that show it).
        QImage image = QImage();
        // The photograph's annotations; its dimension lines are printed with it.
        std::shared_ptr<const CDrMgr> annotations = nullptr;
    };

    // Draws the dimension lines of the list over a photograph placed on the page, at the size
    // they have on a screen of 96 dots per inch (pens, ticks and label alike), their lengths
    // from the photograph's scale (image pixels per millimetre).
    static void DrawDimensions(QPainter &painter, const CDrMgr &annotations,
                               const PrintPlacement &placement, double photoScale);

    struct Outcome
    {
        bool ok = false;
        int pagesPrinted = 0; // sheets: a tiled photograph counts each of its sheets
        QString message; // empty on success
    };

    explicit PrintJob(QPrinter &printer);

    // The paper, printable area and resolution this printer prints with, with its correction.
    static PrintPageGeometry GeometryOf(const QPrinter &printer,
                                        const PrinterCorrection &correction = {});

    // The printer's measured deviation, applied to every page (none by default).
    void SetCorrection(const PrinterCorrection &correction) { m_correction = correction; }
    // Every page also gets a 100 mm bar in the bottom margin (across) and one in the left
    // margin (down), for the user to measure the printer with a ruler. Each is labelled after
    // the paper's edge it runs along: (X) the short edge, (Y) the long one.
    void SetVerificationBars(bool on) { m_bars = on; }
    // The two bars of a page in printer pixels, across first; empty when the margins cannot
    // hold them (an area shorter than a bar).
    static std::pair<QRectF, QRectF> VerificationBars(const PrintPlacement &placement);

    // Sends the pages as one document. Nothing is sent for an empty list.
    Outcome Print(const std::vector<Page> &pages);

    // The label of a tiled sheet ("2/6, row 1 column 2", from 1), printed in its top margin.
    static QString TileLabel(const PrintTile &tile);

private:
    void DrawTileMarks(QPainter &painter, const PrintPlacement &placement) const;
    void DrawVerificationBars(QPainter &painter, const PrintPlacement &placement,
                              bool landscape) const;

    QPrinter &m_printer;
    PrinterCorrection m_correction;
    bool m_bars = false;
};
