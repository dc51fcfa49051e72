/*
 * Keeps correction factors per printer in two settings groups: one holds the factors in use, the
 * other the factors the last verification bars were printed with. Both groups go through one load
 * and one save path. A value is two space-separated numbers, and a missing, malformed or
 * out-of-range value reads as absent. Load then falls back to 1, 1, while LoadBarsPrintedWith
 * falls back to what Load returns. FromMeasuredBars turns the measured lengths of printed bars
 * into new factors, built on the factors those bars were printed with.
 */
#include "PrinterCorrection.h"

#include "PrintLog.h"
#include "VmReg.h"

#include <QStringList>

#include <cmath>
#include <optional>

namespace {

constexpr const char *kGroup = "PrintCorrection";
// The factors the last verification bars sent to each printer were printed with.
constexpr const char *kBarsGroup = "PrintCorrectionBars";

// A NaN or infinite factor is rejected before the bounds are compared.
bool InRange(double factor)
{
    return std::isfinite(factor) && factor >= PrinterCorrection::kMinFactor
        && factor <= PrinterCorrection::kMaxFactor;
}

QString KeyPath(const char *group)
{
    return CVmReg::ProgramKeyPath() + QLatin1Char('\\') + QLatin1String(group);
}

std::optional<PrinterCorrection> LoadFrom(const char *group, const QString &printerName)
{
    // An empty name reads as nothing stored, so the PDF entry, whose name is empty, always gets
    // the defaults.
    if (printerName.isEmpty())
        return std::nullopt;
    CUbRegConfig settings;
    if (!settings.Open(KeyPath(group), false))
        return std::nullopt;
    const std::optional<QString> text = settings.ReadString(printerName);
    if (!text)
        return std::nullopt;
    // Exactly two non-empty fields are accepted. "1.005000 0.998000" gives two parts; a value
    // holding one or three numbers is treated as absent.
    const QStringList parts = text->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return std::nullopt;
    const PrinterCorrection stored {ParseDecimalC(parts.at(0)), ParseDecimalC(parts.at(1))};
    if (!stored.IsValid()) {
        qCInfo(lcPrinting) << "correction of" << printerName << "ignored:" << *text;
        return std::nullopt;
    }
    return stored;
}

bool SaveTo(const char *group, const QString &printerName, const PrinterCorrection &correction)
{
    // Out-of-range factors are never written, so a stored value can only be rejected on loading if
    // it was written by something else.
    if (printerName.isEmpty() || !correction.IsValid())
        return false;
    CUbRegConfig settings;
    if (!settings.Open(KeyPath(group), true))
        return false;
    // %f writes six decimals, so 1.005 is stored as "1.005000".
    return settings.WriteString(printerName,
                                QString::asprintf("%f %f", correction.x, correction.y));
}

} // namespace

bool PrinterCorrection::IsValid() const
{
    return InRange(x) && InRange(y);
}

PrinterCorrection PrinterCorrection::Load(const QString &printerName)
{
    return LoadFrom(kGroup, printerName).value_or(PrinterCorrection());
}

bool PrinterCorrection::Save(const QString &printerName, const PrinterCorrection &correction)
{
    return SaveTo(kGroup, printerName, correction);
}

PrinterCorrection PrinterCorrection::LoadBarsPrintedWith(const QString &printerName)
{
    // Bars printed before their factors were recorded were printed with the stored ones.
    const std::optional<PrinterCorrection> used = LoadFrom(kBarsGroup, printerName);
    return used ? *used : Load(printerName);
}

bool PrinterCorrection::SaveBarsPrintedWith(const QString &printerName,
                                            const PrinterCorrection &correction)
{
    return SaveTo(kBarsGroup, printerName, correction);
}

PrinterCorrection PrinterCorrection::FromMeasuredBars(const PrinterCorrection &used,
                                                      double measuredXMm, double measuredYMm)
{
    // A zero, negative or NaN length gives 0, 0, which IsValid rejects, so a caller sees invalid
    // factors and never a division by zero.
    if (!(measuredXMm > 0) || !(measuredYMm > 0))
        return {0, 0};
    // A worked case: bars printed with x 1.0 that measure 99.5 mm give 100 / 99.5 = 1.005. Bars
    // printed with 1.005 that still measure 99.9 mm give 1.005 × 100 / 99.9 ≈ 1.006.
    return {used.x * kBarMm / measuredXMm, used.y * kBarMm / measuredYMm};
}
