/*
 * Stores and loads screen calibrations and monitor diagonals through CUbRegConfig. It derives
 * densities from a diagonal, a card rectangle or a physical size, and converts between image
 * pixels, millimetres and device pixels. It also estimates how uncertain a calibration is and
 * describes one for the user. Calibration densities are device pixels per millimetre, and
 * LogicalDensity and the card helpers move them to logical pixels through the device pixel ratio.
 * Photo scales are image pixels per millimetre, and most divisions by a scale or a density go
 * through Divide, so a zero divisor yields 0 rather than an infinity.
 */
#include "ScreenCalibration.h"

#include "UbRegConfig.h"
#include "VmReg.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

double Divide(double value, double divisor)
{
    // A zero, negative or NaN divisor fails the test and gives 0.
    return divisor > 0.0 ? value / divisor : 0.0;
}

// A device pixel ratio as Qt reports it is at least 1 in practice; anything unusable counts as 1.
double UsableRatio(double devicePixelRatio)
{
    return devicePixelRatio > 0.0 && std::isfinite(devicePixelRatio) ? devicePixelRatio : 1.0;
}

} // namespace

bool IsCalibrated(const ScreenCalibration &calibration)
{
    // NaN fails both comparisons, so it counts as uncalibrated just like zero.
    return calibration.PixelPerMilliX > 0.0 && calibration.PixelPerMilliY > 0.0;
}

ScreenCalibration LoadCalibration(const CUbRegConfig &key)
{
    ScreenCalibration calibration;
    if (!key.LoadCalibration(calibration.PixelPerMilliX, calibration.PixelPerMilliY))
        return ScreenCalibration();
    // Densities stored without the monitor record come from earlier versions, which counted
    // logical pixels of a smaller card: 0.7 % too dense, or half the truth on a desktop scaled
    // by 2. Showing them as real size would be wrong without a word; the user calibrates again.
    const std::optional<QString> record = key.ReadString(QLatin1String(CVmReg::kCalibrationScreen));
    if (!record)
        return ScreenCalibration();
    // "1920x1080 DP-1"; anything else leaves the monitor unknown.
    const QString &screen = *record;
    // "1920x1080 DP-1" gives a space at index 9, a size of "1920" and "1080", and the name "DP-1".
    // Without a space, indexOf is -1 and the space > 0 test rejects the record, as it does for a
    // leading space. A malformed record still returns the densities, with the monitor unknown.
    const qsizetype space = screen.indexOf(QLatin1Char(' '));
    const QStringList size = screen.left(space).split(QLatin1Char('x'));
    bool widthOk = false;
    bool heightOk = false;
    if (space > 0 && size.size() == 2) {
        const int width = size[0].toInt(&widthOk);
        const int height = size[1].toInt(&heightOk);
        if (widthOk && heightOk && width > 0 && height > 0) {
            calibration.ScreenPixels = QSize(width, height);
            calibration.ScreenName = screen.mid(space + 1);
        }
    }
    // Texts that CalibrationSourceKey does not produce map to Unknown.
    if (const std::optional<QString> source
        = key.ReadString(QLatin1String(CVmReg::kCalibrationSource)))
        calibration.Source = CalibrationSourceFromKey(*source);
    if (const std::optional<QString> uncertainty
        = key.ReadString(QLatin1String(CVmReg::kCalibrationUncertainty))) {
        bool ok = false;
        // The C locale parses a dot whatever the user's locale. Values outside (0, 1] leave
        // Uncertainty as default-constructed.
        const double value = QLocale::c().toDouble(*uncertainty, &ok);
        if (ok && value > 0.0 && value <= 1.0)
            calibration.Uncertainty = value;
    }
    return calibration;
}

QString CalibrationSourceKey(CalibrationSource source)
{
    // These are the texts SaveCalibration writes and CalibrationSourceFromKey matches. Unknown
    // gives an empty text, which no source matches on reading.
    switch (source) {
    case CalibrationSource::Diagonal:
        return QStringLiteral("diagonal");
    case CalibrationSource::Card:
        return QStringLiteral("card");
    case CalibrationSource::Ruler:
        return QStringLiteral("ruler");
    case CalibrationSource::Unknown:
        break;
    }
    return QString();
}

CalibrationSource CalibrationSourceFromKey(const QString &key)
{
    for (const CalibrationSource source :
         {CalibrationSource::Diagonal, CalibrationSource::Card, CalibrationSource::Ruler}) {
        if (key == CalibrationSourceKey(source))
            return source;
    }
    return CalibrationSource::Unknown;
}

bool SaveCalibration(CUbRegConfig &key, const ScreenCalibration &calibration)
{
    if (!key.SaveCalibration(calibration.PixelPerMilliX, calibration.PixelPerMilliY))
        return false;
    // Where the calibration was made is advice for the user, not part of it: a failed write
    // does not fail the save.
    const QString screen = calibration.ScreenPixels.isValid()
        ? QStringLiteral("%1x%2 %3")
              .arg(calibration.ScreenPixels.width())
              .arg(calibration.ScreenPixels.height())
              .arg(calibration.ScreenName)
        : QString();
    // An invalid size writes an empty text in place of a monitor record.
    key.WriteString(QLatin1String(CVmReg::kCalibrationScreen), screen);
    key.WriteString(QLatin1String(CVmReg::kCalibrationSource),
                    CalibrationSourceKey(calibration.Source));
    // QString::number writes C-locale digits, four significant ones, which the QLocale::c() parse
    // in LoadCalibration reads back. Zero or less writes an empty text.
    key.WriteString(QLatin1String(CVmReg::kCalibrationUncertainty),
                    calibration.Uncertainty > 0.0 ? QString::number(calibration.Uncertainty, 'g', 4)
                                                  : QString());
    return true;
}

double LoadMonitorInch(const CUbRegConfig &key)
{
    // The exact diagonal where this version wrote one, else the whole inches of earlier ones.
    if (const std::optional<QString> exact
        = key.ReadString(QLatin1String(CVmReg::kMonitorDiagonal))) {
        if (const std::optional<double> inches = ParseDiagonalInches(*exact))
            return *inches;
    }
    const std::optional<quint32> value = key.ReadDword(QLatin1String(CVmReg::kMonitorInch));
    // -1 stands for no stored diagonal, and a stored 0 counts as none.
    return value && *value > 0 ? static_cast<double>(*value) : -1.0;
}

bool SaveMonitorInch(CUbRegConfig &key, double inches)
{
    if (!(inches > 0) || !std::isfinite(inches) || inches > 1000)
        return false;
    // std::lround rounds halves away from zero, and the result is at least 1: 27.5 stores 28 and
    // 0.4 stores 1. If this write fails, the exact diagonal is not written.
    const quint32 whole = static_cast<quint32>(std::max(1L, std::lround(inches)));
    return key.WriteDword(QLatin1String(CVmReg::kMonitorInch), whole)
        && key.WriteString(QLatin1String(CVmReg::kMonitorDiagonal), FormatDiagonalInches(inches));
}

std::optional<double> ParseDiagonalInches(const QString &text)
{
    // "27,5 inch" becomes "27,5" and then 27.5. The suffix match ignores case, but "27 inches"
    // keeps its suffix and fails to parse.
    QString number = text.trimmed();
    if (number.endsWith(QLatin1String("inch"), Qt::CaseInsensitive))
        number.chop(4);
    number = number.trimmed();
    // More than one separator of either kind, as in "1.234,5", is refused rather than read as a
    // thousands separator.
    if (number.count(QLatin1Char(',')) + number.count(QLatin1Char('.')) > 1)
        return std::nullopt;
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double inches = QLocale::c().toDouble(number, &ok);
    if (!ok || !std::isfinite(inches) || !(inches > 0))
        return std::nullopt;
    return inches;
}

QString FormatDiagonalInches(double inches)
{
    // Six significant digits keep typed diagonals such as 23.8 as written, and ParseDiagonalInches
    // reads them back.
    return QString::number(inches, 'g', 6);
}

double DiagonalPixelsPerInch(double inches, QSize devicePixels)
{
    if (!(inches > 0) || !std::isfinite(inches) || devicePixels.isEmpty())
        return 0.0;
    // 1920x1080 spans about 2202.9 pixels on its diagonal, so 24 inches gives about 91.8 pixels
    // per inch.
    return std::hypot(double(devicePixels.width()), double(devicePixels.height())) / inches;
}

double FromMonitorDiagonal(double inches, int screenWidth, int screenHeight)
{
    if (!(inches > 0) || !std::isfinite(inches))
        return 0.0;
    const double w = screenWidth;
    const double h = screenHeight;
    // The same diagonal spread over the inches in millimetres: 1920x1080 at 24 inches gives about
    // 3.614 px/mm. There is no check on the pixel size, so 0x0 gives 0.
    return std::sqrt(w * w + h * h) / (inches * MmPerInch);
}

ScreenCalibration FromCardRectangle(int width, int height, double devicePixelRatio)
{
    const double ratio = UsableRatio(devicePixelRatio);
    // The card is measured in logical pixels, so its sides times the ratio are device pixels, then
    // divided by the card's millimetres.
    return {width * ratio / CardWidthMm, height * ratio / CardHeightMm};
}

QSize CardRectangleSize(const ScreenCalibration &calibration, double devicePixelRatio)
{
    // This is the inverse of FromCardRectangle: the card's millimetres at the logical density,
    // rounded half up and never below MinCardSizePx.
    if (!IsCalibrated(calibration))
        return QSize(DefaultCardWidthPx, DefaultCardHeightPx);
    const ScreenCalibration logical = LogicalDensity(calibration, devicePixelRatio);
    return QSize(std::max(MinCardSizePx, RoundHalfUp(logical.PixelPerMilliX * CardWidthMm)),
                 std::max(MinCardSizePx, RoundHalfUp(logical.PixelPerMilliY * CardHeightMm)));
}

ScreenCalibration LogicalDensity(const ScreenCalibration &calibration, double devicePixelRatio)
{
    // 3.6 device px/mm at ratio 2 becomes 1.8 logical px/mm. The source, uncertainty and monitor
    // fields are copied unchanged.
    ScreenCalibration logical = calibration;
    const double ratio = UsableRatio(devicePixelRatio);
    logical.PixelPerMilliX /= ratio;
    logical.PixelPerMilliY /= ratio;
    return logical;
}

bool BelongsToScreen(const ScreenCalibration &calibration, const QString &screenName,
                     QSize screenPixels)
{
    // A calibration that records no monitor fits any screen. Once either the name or the size is
    // recorded, both must match, so a recorded size with an empty name only fits a screen with an
    // empty name.
    if (calibration.ScreenName.isEmpty() && !calibration.ScreenPixels.isValid())
        return true;
    return calibration.ScreenName == screenName && calibration.ScreenPixels == screenPixels;
}

int SuggestedDiagonalInches(QSizeF physicalMm, QSize devicePixels)
{
    // A 527 x 296 mm panel at 1920x1080 gives about 92.5 and 92.7 pixels per inch, and its aspects
    // differ by about 0.15 %. Its 604.4 mm diagonal becomes 24 inches. A pixel density outside
    // 50–350 per inch, or aspects more than 10 % apart, gives 0.
    if (!(physicalMm.width() > 0.0) || !(physicalMm.height() > 0.0) || devicePixels.isEmpty())
        return 0;
    const double ppiX = devicePixels.width() / (physicalMm.width() / MmPerInch);
    const double ppiY = devicePixels.height() / (physicalMm.height() / MmPerInch);
    const auto plausible = [](double ppi) {
        return ppi >= 50.0 && ppi <= 350.0;
    };
    if (!plausible(ppiX) || !plausible(ppiY))
        return 0;
    const double physicalAspect = physicalMm.width() / physicalMm.height();
    const double pixelAspect = double(devicePixels.width()) / devicePixels.height();
    if (std::abs(physicalAspect / pixelAspect - 1.0) > 0.10)
        return 0;
    const double diagonalMm = std::hypot(physicalMm.width(), physicalMm.height());
    return RoundHalfUp(diagonalMm / MmPerInch);
}

double ImagePixelsToMm(double imagePixels, ImagePixelPerMilli scale)
{
    return Divide(imagePixels, scale);
}

double MmToImagePixels(double mm, ImagePixelPerMilli scale)
{
    return mm * scale;
}

double LengthToMm(double length, LengthUnit unit)
{
    // Every unit other than Inch is taken as millimetres.
    return unit == LengthUnit::Inch ? length * MmPerInch : length;
}

ImagePixelPerMilli PhotoScale(double pixelDistance, double lengthMm)
{
    return Divide(pixelDistance, lengthMm);
}

double RealSizeFactor(const ScreenCalibration &calibration, ImagePixelPerMilli scale)
{
    // Screen pixels per image pixel at real size: 3.6 px/mm over a photo at 10 image px/mm gives
    // 0.36.
    return Divide(calibration.PixelPerMilliX, scale);
}

double RealSizeFactorY(const ScreenCalibration &calibration, ImagePixelPerMilli scale)
{
    return Divide(calibration.PixelPerMilliY, scale);
}

double RealSizeWidth(double imageWidth, const ScreenCalibration &calibration,
                     ImagePixelPerMilli scale)
{
    return imageWidth * RealSizeFactor(calibration, scale);
}

int DescriptionRealWidth(int imageWidth, const ScreenCalibration &calibration,
                         ImagePixelPerMilli scale)
{
    // Three times the real-size width, rounded: 1000 image pixels at a factor of 0.36 give 1080.
    return RoundHalfUp(3.0 * imageWidth * RealSizeFactor(calibration, scale));
}

double DeviceDensity(double devicePixels, double deviceMm)
{
    return Divide(devicePixels, deviceMm);
}

double MmToDevicePixels(double mm, double deviceDensity)
{
    return mm * deviceDensity;
}

double ImagePixelsToDevicePixels(double imagePixels, double deviceDensity, ImagePixelPerMilli scale)
{
    // The multiplication happens first, so a zero scale gives 0 through Divide.
    return Divide(imagePixels * deviceDensity, scale);
}

double PlacementUncertainty(double spanDevicePixels)
{
    // Spans under one pixel, and NaN, give 1, that is 100 %. Otherwise each mark may be off by
    // half a pixel and the two errors combine as √2 × 0.5, so a 723-pixel span gives about 0.098
    // %.
    if (!(spanDevicePixels >= 1.0))
        return 1.0;
    return std::sqrt(2.0) * 0.5 / spanDevicePixels;
}

double CardUncertainty(QSize cardDevicePixels)
{
    // The worse side decides: a 309 x 195 card gives 0.363 %, from its 195-pixel side.
    return std::max(PlacementUncertainty(cardDevicePixels.width()),
                    PlacementUncertainty(cardDevicePixels.height()));
}

double DiagonalUncertainty(double inches)
{
    if (!(inches > 0.0) || !std::isfinite(inches))
        return 0.0;
    // Half a unit of the last written digit, relative to the diagonal: 23.8 gives 0.05 / 23.8,
    // about 0.21 %, and 24 gives 0.5 / 24, about 2.1 %.
    const QString text = FormatDiagonalInches(inches);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : int(text.size() - point - 1);
    return 0.5 * std::pow(10.0, -decimals) / inches;
}

bool IsPlausibleDensity(double pixelPerMilli)
{
    const double ppi = pixelPerMilli * MmPerInch;
    return ppi >= MinPlausiblePpi && ppi <= MaxPlausiblePpi;
}

QString DescribeCalibration(const ScreenCalibration &calibration)
{
    // When uncalibrated, this returns a fixed message. Otherwise the text holds one density, or
    // separate horizontal and vertical ones when their three-decimal texts differ. The source, the
    // uncertainty in percent and, on a second line, the monitor follow.
    if (!IsCalibrated(calibration))
        return QString::fromUtf8("보정되지 않았습니다.");
    const auto density = [](double pixelPerMilli) {
        return QStringLiteral("%1 px/mm (%2 ppi)")
            .arg(pixelPerMilli, 0, 'f', 3)
            .arg(pixelPerMilli * MmPerInch, 0, 'f', 1);
    };
    const QString x = density(calibration.PixelPerMilliX);
    const QString y = density(calibration.PixelPerMilliY);
    QString text = x == y ? x : QString::fromUtf8("가로 %1, 세로 %2").arg(x, y);
    switch (calibration.Source) {
    case CalibrationSource::Diagonal:
        text += QString::fromUtf8(", 모니터 크기로 설정");
        break;
    case CalibrationSource::Card:
        text += QString::fromUtf8(", 카드로 설정");
        break;
    case CalibrationSource::Ruler:
        text += QString::fromUtf8(", 자로 설정");
        break;
    case CalibrationSource::Unknown:
        break;
    }
    if (calibration.Uncertainty > 0.0)
        text += QString::fromUtf8(", 오차 ±%1 %").arg(calibration.Uncertainty * 100, 0, 'f', 2);
    if (calibration.ScreenPixels.isValid())
        text += QString::fromUtf8("\n모니터: %1 (%2 × %3)")
                    .arg(calibration.ScreenName)
                    .arg(calibration.ScreenPixels.width())
                    .arg(calibration.ScreenPixels.height());
    return text;
}

int RoundHalfUp(double value)
{
    if (std::isnan(value))
        return 0;
    // Halves round up for non-negative values: 2.5 gives 3 and 2.4 gives 2.
    const double rounded = value + 0.5;
    // Values beyond the int range, infinities included, saturate here instead of reaching the
    // cast.
    if (rounded >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(rounded);
}
