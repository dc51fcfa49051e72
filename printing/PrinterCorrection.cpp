#include "PrinterCorrection.h"

#include "PrintLog.h"
#include "VmReg.h"

#include <QStringList>

#include <cmath>

namespace {

constexpr const char *kGroup = "PrintCorrection";

bool InRange(double factor)
{
    return std::isfinite(factor) && factor >= PrinterCorrection::kMinFactor
        && factor <= PrinterCorrection::kMaxFactor;
}

QString KeyPath()
{
    return CVmReg::ProgramKeyPath() + QLatin1Char('\\') + QLatin1String(kGroup);
}

} // namespace

bool PrinterCorrection::IsValid() const
{
    return InRange(x) && InRange(y);
}

PrinterCorrection PrinterCorrection::Load(const QString &printerName)
{
    if (printerName.isEmpty())
        return {};
    CUbRegConfig settings;
    if (!settings.Open(KeyPath(), false))
        return {};
    const std::optional<QString> text = settings.ReadString(printerName);
    if (!text)
        return {};
    const QStringList parts = text->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return {};
    const PrinterCorrection stored {ParseDecimalC(parts.at(0)), ParseDecimalC(parts.at(1))};
    if (!stored.IsValid()) {
        qCInfo(lcPrinting) << "correction of" << printerName << "ignored:" << *text;
        return {};
    }
    return stored;
}

bool PrinterCorrection::Save(const QString &printerName, const PrinterCorrection &correction)
{
    if (printerName.isEmpty() || !correction.IsValid())
        return false;
    CUbRegConfig settings;
    if (!settings.Open(KeyPath(), true))
        return false;
    return settings.WriteString(printerName,
                                QString::asprintf("%f %f", correction.x, correction.y));
}

PrinterCorrection PrinterCorrection::FromMeasuredBars(const PrinterCorrection &used,
                                                      double measuredXMm, double measuredYMm)
{
    if (!(measuredXMm > 0) || !(measuredYMm > 0))
        return {0, 0};
    return {used.x * kBarMm / measuredXMm, used.y * kBarMm / measuredYMm};
}
