/*
 * Writes copies of photographs into one folder as JPEG or PNG files that carry their measured
 * density, optionally stamping a scale bar. Run takes the sources in order: it asks `progress`
 * before each one, picks a name with TargetName, loads a copy, draws the bar with DrawScaleBar and
 * saves the file. DrawScaleBar gets the bar's length from ScaleBarLength. A failure is recorded
 * for that photograph, and the run goes on with the next.
 */
#include "PhotoExport.h"

#include "ImageFiles.h"
#include "PackageNames.h"
#include "ProductLog.h"
#include "WorkingFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A bar takes at most this share of the picture's width.
constexpr double kBarShareOfWidth = 0.8;

// One candidate bar: its real length in millimetres and the label drawn above it.
struct BarLength
{
    double mm;
    const char *label;
};

// Each table runs from longest to shortest, so the first entry that fits is the longest that fits.
const BarLength kMetricBars[] = {{100, "10 cm"}, {50, "5 cm"}, {20, "2 cm"}, {10, "1 cm"}};
const BarLength kImperialBars[] = {{4 * ImageDensity::MmPerInch, "4 in"},
                                   {2 * ImageDensity::MmPerInch, "2 in"},
                                   {ImageDensity::MmPerInch, "1 in"}};

QString Extension(CPhotoExport::Format format)
{
    return format == CPhotoExport::Format::Png ? QStringLiteral("png") : QStringLiteral("jpg");
}

} // namespace

QString CPhotoExport::TargetName(const QString &folder, const Source &source, Format format,
                                 const QStringList &taken)
{
    QString stem = QFileInfo(source.name).completeBaseName();
    // A name that could reach outside the folder, or none at all, gives way to a plain one.
    if (stem.isEmpty()
        || !CPackageNames::IsSafeFileName(stem + QLatin1Char('.') + Extension(format)))
        stem = QStringLiteral("사진-%1").arg(source.number, 2, 10, QLatin1Char('0'));
    // Checking against `taken` keeps two sources with one stem apart within a run, such as "a.png"
    // and "a.jpg" both exported as JPEG, before either file exists.
    return CWorkingFolders::UniqueName(folder, stem + QLatin1Char('.') + Extension(format), taken);
}

double CPhotoExport::ScaleBarLength(double widthMm, ScaleBar kind, QString *label)
{
    // Written as a negated comparison so that a NaN width is refused as well.
    if (kind == ScaleBar::None || !(widthMm > 0))
        return 0;
    const auto pick = [widthMm, label](const auto &bars) {
        for (const BarLength &bar : bars) {
            // For example, a 150 mm wide image allows 120 mm, so the metric choice is 100 mm, "10
            // cm". A 12 mm image allows 9.6 mm, where nothing fits and 0 is returned.
            if (bar.mm <= widthMm * kBarShareOfWidth) {
                if (label)
                    *label = QString::fromUtf8(bar.label);
                return bar.mm;
            }
        }
        return 0.0;
    };
    return kind == ScaleBar::Metric ? pick(kMetricBars) : pick(kImperialBars);
}

bool CPhotoExport::DrawScaleBar(QImage &image, const ImageDensity &density, ScaleBar kind)
{
    if (image.isNull() || !density.IsKnown() || kind == ScaleBar::None)
        return false;
    QString label;
    // Example: 3000 px at 20 px/mm gives 150 mm of width.
    const double lengthMm = ScaleBarLength(image.width() / density.pixelsPerMmX, kind, &label);
    if (lengthMm <= 0)
        return false;
    // Sizes follow the photograph's scale so the bar looks alike on every photograph; each has
    // a floor in pixels so it stays readable on a small one.
    const double ppmX = density.pixelsPerMmX;
    const double ppmY = density.pixelsPerMmY;
    const double barWidth = lengthMm * ppmX;
    const double barHeight = std::max(4.0, 2.0 * ppmY);
    const double margin = std::max(6.0, 3.0 * ppmX);
    const int textPixels = int(std::max(10.0, 4.0 * ppmY));
    const double left = margin;
    const double barTop = image.height() - margin - barHeight;
    const double textTop = barTop - textPixels * 1.4;
    // The label needs 1.4 text heights above the bar. If the plate would then start above the
    // image's top edge, the photograph is too short and nothing is drawn.
    if (textTop - margin / 2 < 0)
        return false;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The white plate reaches half a margin beyond the bar on each side and from half a margin
    // above the label down to half a margin above the bottom edge.
    const QRectF plate(left - margin / 2, textTop - margin / 2, barWidth + margin,
                       image.height() - margin / 2 - (textTop - margin / 2));
    painter.fillRect(plate, QColor(255, 255, 255, 220));
    // Alternating black and white steps of one centimetre or one inch: the bar can be read
    // like a ruler.
    const double step = kind == ScaleBar::Metric ? 10.0 : ImageDensity::MmPerInch;
    // Rounding absorbs floating error. 100 mm gives 10 steps of 1 cm and 4 in gives 4 steps, so
    // the pieces exactly cover the bar.
    const int steps = int(std::lround(lengthMm / step));
    for (int i = 0; i < steps; ++i) {
        const QRectF piece(left + i * step * ppmX, barTop, step * ppmX, barHeight);
        painter.fillRect(piece, i % 2 == 0 ? Qt::black : Qt::white);
    }
    // The outline is drawn after the pieces so that the white steps stay framed.
    painter.setPen(QPen(Qt::black, std::max(1.0, barHeight / 8)));
    painter.drawRect(QRectF(left, barTop, barWidth, barHeight));
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    font.setPixelSize(textPixels);
    painter.setFont(font);
    painter.drawText(QRectF(left, textTop, barWidth, textPixels * 1.3),
                     Qt::AlignLeft | Qt::AlignVCenter, label);
    return true;
}

CPhotoExport::Result CPhotoExport::Run(const std::vector<Source> &sources, const Options &options,
                                       const std::function<bool(int, int)> &progress)
{
    Result result;
    const int total = int(sources.size());
    const QFileInfo folder(options.folder);
    QStringList taken;
    for (int i = 0; i < total; ++i) {
        // Cancelling returns at once; files written before stay in the folder.
        if (progress && !progress(i, total)) {
            result.cancelled = true;
            return result;
        }
        const Source &source = sources[size_t(i)];
        const QString shown
            = source.name.isEmpty() ? QFileInfo(source.workingPath).fileName() : source.name;
        // A missing folder fails each photograph separately, so every name ends up in `failed`.
        if (!folder.isDir()) {
            result.failed << shown;
            continue;
        }
        const QString name = TargetName(options.folder, source, options.format, taken);
        // The name stays reserved even if writing it fails later.
        taken << name;
        QImage image = LoadImageCopy(source.workingPath);
        const bool measured = source.density.IsKnown();
        if (!measured)
            result.unmeasured << shown;
        // An unmeasured photograph is still written, only without a bar. A bar that does not fit
        // is silently left out.
        if (!image.isNull() && measured)
            DrawScaleBar(image, source.density, options.scaleBar);
        const QString path = CPackageNames::InFolder(options.folder, name);
        const bool written = !image.isNull()
            && SaveImageFile(options.format == Format::Jpeg ? JpegQuality : 0, image, path,
                             Extension(options.format), source.density);
        if (!written) {
            qCWarning(lcProduct) << "cannot export" << source.workingPath << "as" << path;
            result.failed << shown;
            continue;
        }
        result.written << path;
    }
    // The last call only reports completion; its answer is ignored because nothing is left to
    // stop.
    if (progress)
        progress(total, total);
    return result;
}
