#include "LengthInput.h"

#include "ScreenCalibration.h"

#include <QLocale>

#include <cmath>

CLengthInput::Parsed CLengthInput::Parse(const QString &text, int unit)
{
    QString number = text.trimmed();
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(number, &ok);
    // The C locale reads "inf" and "nan" as numbers; neither is a length anyone can type on
    // purpose, so they are treated like any other text.
    if (!ok || !std::isfinite(value))
        return {Status::NotANumber, 0};
    if (value <= 0)
        return {Status::NotPositive, value};
    const double mm = unit == static_cast<int>(LengthUnit::Millimetre) ? value : value * MmPerInch;
    if (!std::isfinite(mm) || mm > kMaxLengthMm)
        return {Status::TooLarge, value};
    // A thousandth of a millimetre is below anything a photograph can show; smaller lengths
    // would only make the scale overflow.
    if (mm < kMinLengthMm)
        return {Status::NotPositive, value};
    return {Status::Valid, value};
}

QString CLengthInput::UnitName(int unit)
{
    return unit == static_cast<int>(LengthUnit::Millimetre) ? QStringLiteral("mm")
                                                            : QStringLiteral("inch");
}

QString CLengthInput::FormatLength(double length)
{
    return QString::number(length, 'g', 12);
}

double CLengthInput::Uncertainty(double linePixels)
{
    if (!(linePixels >= 1.0))
        return 1.0;
    return std::sqrt(2.0) * 0.5 / linePixels;
}

QSizeF CLengthInput::PhotoSize(const QSize &imagePixels, double linePixels, double length)
{
    if (!(linePixels > 0) || !(length > 0) || imagePixels.isEmpty())
        return {};
    const double perPixel = length / linePixels;
    return {imagePixels.width() * perPixel, imagePixels.height() * perPixel};
}
