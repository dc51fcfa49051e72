#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>
#include <utility>

class CUbRegConfig;

// Real-size arithmetic. Three units meet here:
//  - screen pixels: the DEVICE pixels of the monitor, the dots the panel really has (a 1920 x
//    1080 panel at 24 inches has 3.6136929 of them per millimetre). A calibration is stored in
//    these, so it stays true when the desktop's scale factor changes; widgets, which draw in
//    logical pixels, divide by their device pixel ratio (LogicalDensity) at the last moment;
//  - image pixels: pixels of a photograph as decoded (a 4000-pixel-wide photo of a 400 mm
//    shelf has 10 image pixels per millimetre, its ImagePixelPerMilli);
//  - device pixels: dots of a printer or other device with its own density D per millimetre.
// Every density is "pixels per millimetre"; inches are turned into millimetres first.

inline constexpr double MmPerInch = 25.4;
// The reference card: the ID-1 size of the bank or ID card a user holds against the screen.
inline constexpr double CardWidthMm = 85.60;
inline constexpr double CardHeightMm = 53.98;
inline constexpr int DefaultCardWidthPx = 413;
// The card picture first shows in the true card's proportions (413 x 53.98 / 85.60 = 260.4).
inline constexpr int DefaultCardHeightPx = 260;
inline constexpr int MinCardSizePx = 10;
inline constexpr int DefaultMonitorInch = 19;

// Image pixels per millimetre of the photographed object; 0 while the photo is not measured.
using ImagePixelPerMilli = double;

// The unit a user types a length in.
enum class LengthUnit : int { Millimetre = 1, Inch = 2 };

// How a calibration was made. The calibration screen says it beside the densities in force
// and opens in the way used last. Unknown for calibrations stored by earlier versions.
enum class CalibrationSource : int { Unknown = 0, Diagonal = 1, Card = 2, Ruler = 3 };

// Device pixels per millimetre on each axis. Calibrated only when both are greater than 0;
// an uncalibrated record holds 0 in both. ScreenName and ScreenPixels tell the monitor the
// calibration was made on (its name and size in device pixels); empty when unknown. Source
// says how it was made and Uncertainty how far it may be off (0.0023 for ±0.23 %; 0 unknown).
struct ScreenCalibration
{
    ScreenCalibration() = default;
    ScreenCalibration(double pixelPerMilliX, double pixelPerMilliY, QString screenName = {},
                      QSize screenPixels = {})
        : PixelPerMilliX(pixelPerMilliX)
        , PixelPerMilliY(pixelPerMilliY)
        , ScreenName(std::move(screenName))
        , ScreenPixels(screenPixels)
    { }

    double PixelPerMilliX = 0.0;
    double PixelPerMilliY = 0.0;
    QString ScreenName;
    QSize ScreenPixels;
    CalibrationSource Source = CalibrationSource::Unknown;
    double Uncertainty = 0.0;

    bool operator==(const ScreenCalibration &) const = default;
};

bool IsCalibrated(const ScreenCalibration &calibration);

// The stored pair; (0, 0) when either value is missing, unparsable or not positive. The source
// and uncertainty come back as stored; Unknown and 0 when missing or damaged.
ScreenCalibration LoadCalibration(const CUbRegConfig &key);
// Both values as "%f" text, X first; true only when both were written. The monitor, source and
// uncertainty go in values of their own that earlier versions do not read.
bool SaveCalibration(CUbRegConfig &key, const ScreenCalibration &calibration);
// "card", "diagonal", "ruler" as stored; "" for Unknown, and Unknown for any other text.
QString CalibrationSourceKey(CalibrationSource source);
CalibrationSource CalibrationSourceFromKey(const QString &key);
// The stored monitor diagonal in inches (15.6 as well as 24), or -1 when none is stored.
double LoadMonitorInch(const CUbRegConfig &key);
// Writes the diagonal; a value of 0 or less (or not finite) is never written and gives false.
// The whole inches go where earlier versions read them too.
bool SaveMonitorInch(CUbRegConfig &key, double inches);
// True unless the calibration names a monitor other than this one (a calibration of unknown
// origin is taken to belong to any monitor).
bool BelongsToScreen(const ScreenCalibration &calibration, const QString &screenName,
                     QSize screenPixels);

// The density of a monitor of the given whole-inch diagonal showing a primary screen of
// screenWidth x screenHeight pixels, the same on both axes: 1920 x 1080 at 24 inches gives
// 2202.907 / 609.6 = 3.6136929. 0 for a diagonal of 0 or less.
double FromMonitorDiagonal(double inches, int screenWidth, int screenHeight);
// A diagonal as a user types it: "15.6", "15,6", "24" (inches); nothing for anything else,
// zero and negative numbers included.
std::optional<double> ParseDiagonalInches(const QString &text);
// The text a diagonal is shown as: 24 -> "24", 15.6 -> "15.6".
QString FormatDiagonalInches(double inches);
// Pixels per inch of a monitor of that resolution and diagonal; 0 when either is not usable.
double DiagonalPixelsPerInch(double inches, QSize devicePixels);
// Monitors people calibrate (laptops to televisions used as monitors) lie within this; a
// diagonal that gives anything else was mistyped (156 for 15.6) or is for another monitor.
inline constexpr double MinPlausiblePpi = 40.0;
inline constexpr double MaxPlausiblePpi = 400.0;
// Densities from the on-screen card picture the user sized to cover a real card, its size in
// logical pixels of a widget with that device pixel ratio: 400 x 250 pixels at ratio 1 give
// 4.6728972 horizontally and 4.6313449 vertically; at ratio 2 twice that.
ScreenCalibration FromCardRectangle(int width, int height, double devicePixelRatio = 1.0);
// The card picture's size in logical pixels for a calibration, rounded half up, at least
// MinCardSizePx on each side; the default 413 x 260 when the calibration is not valid.
QSize CardRectangleSize(const ScreenCalibration &calibration, double devicePixelRatio = 1.0);
// The densities in logical pixels of a widget with that device pixel ratio.
ScreenCalibration LogicalDensity(const ScreenCalibration &calibration, double devicePixelRatio);
// The whole-inch diagonal a monitor's reported physical size suggests, or 0 when the report is
// implausible: a side of 0 or less, outside 50 - 350 pixels per inch, or a shape more than 10 %
// off the pixel shape (projectors and virtual screens report anything).
int SuggestedDiagonalInches(QSizeF physicalMm, QSize devicePixels);

// Conversions. Every density divisor must be greater than 0 (callers check IsCalibrated and
// the photo's scale first); a divisor of 0 or less gives 0 rather than infinity.
double ImagePixelsToMm(double imagePixels, ImagePixelPerMilli scale);
double MmToImagePixels(double mm, ImagePixelPerMilli scale);
// A typed length in millimetres: inches are multiplied by 25.4, millimetres unchanged.
double LengthToMm(double length, LengthUnit unit);
// The photo's scale from a measuring line of pixelDistance image pixels covering lengthMm.
ImagePixelPerMilli PhotoScale(double pixelDistance, double lengthMm);
// Screen pixels per image pixel at real size, horizontally.
double RealSizeFactor(const ScreenCalibration &calibration, ImagePixelPerMilli scale);
// The vertical counterpart; the canvas scales each axis by its own factor.
double RealSizeFactorY(const ScreenCalibration &calibration, ImagePixelPerMilli scale);
// Screen pixels that imageWidth image pixels take at real size.
double RealSizeWidth(double imageWidth, const ScreenCalibration &calibration,
                     ImagePixelPerMilli scale);
// The real-size width the description file records: three times the screen width, rounded.
int DescriptionRealWidth(int imageWidth, const ScreenCalibration &calibration,
                         ImagePixelPerMilli scale);
// A device's density from its size in pixels and in millimetres along one axis.
double DeviceDensity(double devicePixels, double deviceMm);
double MmToDevicePixels(double mm, double deviceDensity);
double ImagePixelsToDevicePixels(double imagePixels, double deviceDensity,
                                 ImagePixelPerMilli scale);
// Relative uncertainty of a length of span device pixels whose two ends are each placed within
// half a device pixel: sqrt(2) x 0.5 / span, so 0.71 pixel in 309 (a card's width on a 24-inch
// full HD monitor) is 0.23 %. 1 (100 %) for a span shorter than one pixel.
double PlacementUncertainty(double spanDevicePixels);
// The card's: the worse of its two sides, sized in device pixels.
double CardUncertainty(QSize cardDevicePixels);
// A typed diagonal is good to half its last digit: 15.6 inch to 0.05 (0.32 %), 24 to 0.5 (2.1 %).
double DiagonalUncertainty(double inches);
// True for a density (device pixels per millimetre) within MinPlausiblePpi..MaxPlausiblePpi.
bool IsPlausibleDensity(double pixelPerMilli);
// The calibration in words, for the calibration screen: the densities in px/mm and ppi (one
// pair when both axes agree to the digits shown), how they were made and their uncertainty,
// and the monitor. "보정되지 않았습니다." when not calibrated.
QString DescribeCalibration(const ScreenCalibration &calibration);

// (int)(v + 0.5) for the positive values it is used on, kept within int range (NaN gives 0).
int RoundHalfUp(double value);
