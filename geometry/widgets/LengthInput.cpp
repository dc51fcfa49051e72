#include "LengthInput.h"

#include "ScreenCalibration.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

CLengthInput::Parsed CLengthInput::Parse(const QString &text, int unit)
{
    QString number = text.trimmed();
    const qsizetype separators = number.count(QLatin1Char(',')) + number.count(QLatin1Char('.'));
    // "1,000" and "12,500": a comma before exactly three digits after a group of one to three
    // that does not start with 0 is how thousands are written in many places.
    static const QRegularExpression grouping(QStringLiteral("^[+-]?[1-9][0-9]{0,2},[0-9]{3}$"));
    if (separators > 1 || grouping.match(number).hasMatch())
        return {Status::Grouped, 0};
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
        return {Status::TooSmall, value};
    return {Status::Valid, value};
}

QString CLengthInput::Message(Status status)
{
    switch (status) {
    case Status::NotANumber:
        return QString::fromUtf8("숫자를 입력하십시오.");
    case Status::NotPositive:
        return QString::fromUtf8("0보다 큰 길이를 입력하십시오.");
    case Status::TooSmall:
        return QString::fromUtf8("0.001 mm 이상의 길이를 입력하십시오.");
    case Status::TooLarge:
        return QString::fromUtf8("100 m 이하의 길이를 입력하십시오.");
    case Status::Grouped:
        return QString::fromUtf8(
            "천 단위 구분 기호 없이, 소수점은 한 번만 쓰십시오 (예: 1000 또는 85.6).");
    case Status::Valid:
        break;
    }
    return QString();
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
