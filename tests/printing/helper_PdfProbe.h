#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

// Measures printed PDF files with poppler's tools (pdfinfo, pdfimages, pdftoppm).

struct PdfImage
{
    int page = 0;
    int width = 0; // pixels as embedded
    int height = 0;
    int xPpi = 0; // embedded pixels per inch of paper
    int yPpi = 0;
};

// Standard output of a tool that ran and exited with 0; an empty array otherwise, with the
// reason in `error`.
QByteArray RunPdfTool(const QString &program, const QStringList &arguments, QString *error);

// What pdfinfo says: the number of pages (0 when unreadable), the first page's size in
// millimetres and the document title.
int PdfPageCount(const QString &path);
QSizeF PdfPageSizeMm(const QString &path);
QString PdfTitle(const QString &path);

std::vector<PdfImage> PdfImages(const QString &path);

// Page `page` (from 1) rendered in grey at `dpi`, and the smallest rectangle holding every
// pixel darker than mid-grey; an empty rectangle when there is none.
QImage RenderPdfPage(const QString &path, int page, int dpi);
QRect DarkBox(const QImage &grey);

// The dark part along two lines through `around` (one across its middle, one down it), found
// in narrow strips rendered at `fineDpi`; in pixels of `dpi`. Far finer than a whole page at
// `dpi`, whose rendering rounds every image edge outwards to a whole pixel.
QRectF FineDarkBox(const QString &path, int page, int dpi, const QRectF &around, int fineDpi);

// A solid dark photograph file of that size (PNG), for measuring where it lands.
bool WriteDarkPhoto(const QString &path, QSize size);
