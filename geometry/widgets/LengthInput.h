#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>

// The arithmetic behind the length dialog, without widgets.
//
// A typed length is a decimal number in the unit the user chose (1 mm, 2 inch); "." and ","
// both mark the decimals, so "85,6" and "85.6" are the same 85.6. Since "," is also how many
// write thousands, a number that could be read both ways ("1,000": one metre or one
// millimetre?) or has two separators is refused rather than guessed. The measuring line is given in
// image pixels of the photograph. Example: a 333-pixel line typed as 85.6 mm means
// 333 / 85.6 = 3.89 image pixels per millimetre, so a 1000 x 500 photograph is
// 257.1 x 128.5 mm, and each end placed within half a pixel makes the scale uncertain by
// sqrt(2) x 0.5 / 333 = 0.21 %.
class CLengthInput
{
public:
    enum class Status {
        Valid,
        NotANumber, // empty, letters, "inf", "nan": the user is asked for a number
        NotPositive, // 0 or less
        TooSmall, // below a thousandth of a millimetre
        TooLarge, // a finite number beyond any photographed object
        Grouped, // "1,000", "1.000,5": digit grouping or two separators, never one number
    };

    // What the dialog says for each refusal; empty for Valid.
    static QString Message(Status status);

    struct Parsed
    {
        Status status = Status::NotANumber;
        double value = 0;
    };

    // The largest accepted length, in millimetres after the unit conversion (100 m).
    static constexpr double kMaxLengthMm = 100000.0;
    static constexpr double kMinLengthMm = 0.001;
    // Above this relative scale error the dialog warns that the line is too short.
    static constexpr double kWarnUncertainty = 0.01;

    static Parsed Parse(const QString &text, int unit);
    // "mm" for unit 1, "inch" otherwise.
    static QString UnitName(int unit);
    // The text the edit field shows for a length: 85.6 -> "85.6", 0 -> "0".
    static QString FormatLength(double length);
    // Relative uncertainty of the scale from ±0.5 image pixel at each end of a line of that
    // length; 1 (100 %) for a line shorter than one pixel.
    static double Uncertainty(double linePixels);
    // The photograph's size in the typed unit when linePixels of it are `length` long; an empty
    // size when either is not positive.
    static QSizeF PhotoSize(const QSize &imagePixels, double linePixels, double length);
};
