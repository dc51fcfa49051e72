/*
 * Runs poppler's command-line tools on a PDF and turns their text output into numbers, sizes,
 * image lists and greyscale renderings. RunPdfTool is the one launcher; InfoValue picks a single
 * "key: value" line out of pdfinfo; PdfImages reads the columns of pdfimages -list; the two
 * renderers have pdftoppm write a PGM into a temporary folder and load it back. DarkBox bounds the
 * pixels below 128, and FineDarkBox renders two one-pixel strips at a higher resolution through an
 * expected rectangle and maps their dark extents back to the coarser dpi. When a tool fails, the
 * probes return empty results (0, an empty size, no images, a null image).
 */
#include "helper_PdfProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

QByteArray RunPdfTool(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.start(program, arguments);
    // If the program cannot be launched at all, for example because it is not installed, the error
    // names it and no output is read.
    if (!process.waitForStarted()) {
        *error = program + QStringLiteral(" cannot be started (poppler-utils installed?)");
        return QByteArray();
    }
    // Waits with no timeout, so a hung tool blocks the test rather than returning partial output.
    process.waitForFinished(-1);
    // A crash and a non-zero exit code are both failures; the tool's stderr becomes the reason.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ")
            + QString::fromUtf8(process.readAllStandardError());
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

namespace {

QString InfoValue(const QString &path, const QString &key)
{
    QString error;
    const QString text = QString::fromUtf8(
        RunPdfTool(QStringLiteral("pdfinfo"),
                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path}, &error));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // Requires the key and its colon at the start of the line, so "Pages" does not match the
        // "Page size:" line; "Pages:          1" yields "1" after trimming.
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    }
    return QString();
}

} // namespace

int PdfPageCount(const QString &path)
{
    // An empty string from a failed pdfinfo converts to 0.
    return InfoValue(path, QStringLiteral("Pages")).toInt();
}

QSizeF PdfPageSizeMm(const QString &path)
{
    // "595.276 x 841.89 pts (A4)"
    static const QRegularExpression size(QStringLiteral("^([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch match = size.match(InfoValue(path, QStringLiteral("Page size")));
    if (!match.hasMatch())
        return QSizeF();
    // Millimetres per point: 595.276 pts times 25.4/72 gives 210.0 mm.
    const double perPoint = 25.4 / 72;
    return QSizeF(match.captured(1).toDouble() * perPoint, match.captured(2).toDouble() * perPoint);
}

QString PdfTitle(const QString &path)
{
    return InfoValue(path, QStringLiteral("Title"));
}

std::vector<PdfImage> PdfImages(const QString &path)
{
    QString error;
    const QString text = QString::fromUtf8(
        RunPdfTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}, &error));
    std::vector<PdfImage> images;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two heading lines, then: page num type width height color comp bpc enc interp object ID
    // x-ppi y-ppi size ratio.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Skips lines too short to hold the x-ppi and y-ppi columns and entries whose type column
        // is not "image".
        if (fields.size() < 14 || fields.at(2) != QLatin1String("image"))
            continue;
        images.push_back({fields.at(0).toInt(), fields.at(3).toInt(), fields.at(4).toInt(),
                          fields.at(12).toInt(), fields.at(13).toInt()});
    }
    return images;
}

QImage RenderPdfPage(const QString &path, int page, int dpi)
{
    QTemporaryDir folder;
    // With -singlefile, pdftoppm writes exactly prefix plus ".pgm", with no page-number suffix.
    const QString prefix = folder.filePath(QStringLiteral("page"));
    QString error;
    RunPdfTool(QStringLiteral("pdftoppm"),
               {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                QString::number(page), QStringLiteral("-singlefile"), path, prefix},
               &error);
    QImage image(prefix + QStringLiteral(".pgm"));
    // Converts to one byte per pixel, which DarkBox reads directly; the temporary folder is
    // removed on return, after the image is already in memory.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_Grayscale8);
}

namespace {

QImage RenderRegion(const QString &path, int page, int dpi, const QRect &region)
{
    QTemporaryDir folder;
    const QString prefix = folder.filePath(QStringLiteral("strip"));
    QString error;
    // The -x, -y, -W and -H crop is given in pixels of the rendering at this call's dpi.
    RunPdfTool(QStringLiteral("pdftoppm"),
               {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                QString::number(page), QStringLiteral("-x"), QString::number(region.x()),
                QStringLiteral("-y"), QString::number(region.y()), QStringLiteral("-W"),
                QString::number(region.width()), QStringLiteral("-H"),
                QString::number(region.height()), QStringLiteral("-singlefile"), path, prefix},
               &error);
    QImage image(prefix + QStringLiteral(".pgm"));
    return image.isNull() ? image : image.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

QRectF FineDarkBox(const QString &path, int page, int dpi, const QRectF &around, int fineDpi)
{
    // k maps coordinates at dpi to the finer rendering, and slack widens each strip past the
    // expected edges; with fineDpi = 2 * dpi, k is 2 and slack is 80 fine pixels, that is 40
    // pixels at dpi.
    const double k = double(fineDpi) / dpi;
    const int slack = 40 * fineDpi / dpi;
    const QRect row(int(around.left() * k) - slack, int(around.center().y() * k),
                    int(around.width() * k) + 2 * slack, 1);
    const QRect column(int(around.center().x() * k), int(around.top() * k) - slack, 1,
                       int(around.height() * k) + 2 * slack);
    const QRect across = DarkBox(RenderRegion(path, page, fineDpi, row));
    const QRect down = DarkBox(RenderRegion(path, page, fineDpi, column));
    if (across.isEmpty() || down.isEmpty())
        return QRectF();
    // Strip offsets are added back, then divided by k; for example, row.x() 120 plus across.left()
    // 80 gives 200, and 200 / 2 = 100 at dpi.
    const double left = (row.x() + across.left()) / k;
    // Adding 1 turns the last dark pixel into an exclusive edge, so the width counts whole pixels.
    const double right = (row.x() + across.right() + 1) / k;
    const double top = (column.y() + down.top()) / k;
    const double bottom = (column.y() + down.bottom() + 1) / k;
    return QRectF(left, top, right - left, bottom - top);
}

QRect DarkBox(const QImage &grey)
{
    int left = grey.width();
    int right = -1;
    int top = grey.height();
    int bottom = -1;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            // Expects 8-bit grey; any value of 128 or more counts as paper.
            if (line[x] >= 128)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // No dark pixel leaves right at -1, and a null image has zero width, so both cases return an
    // empty rectangle.
    if (right < 0)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool WriteDarkPhoto(const QString &path, QSize size)
{
    QImage photo(size, QImage::Format_RGB32);
    // Each colour channel is below 128, so its grey rendering also falls below DarkBox's
    // threshold.
    photo.fill(QColor(0x20, 0x30, 0x40));
    return photo.save(path, "PNG");
}
