#pragma once

#include <QString>

// How much a printer's paper feed and head stray from its stated resolution, kept per printer.
// The factors multiply the printer pixels per millimetre: a printer that prints a 100 mm bar
// 99.5 mm long gets 100 / 99.5 = 1.005, so the next real-size page comes out true. They belong
// to the paper, not the page: x along its short edge, y along its long edge, so a landscape page
// takes y across and x down.
//
// Stored in the settings group "PrintCorrection", one value per printer name: "X Y" in the C
// number format ("1.005000 0.998000"). A factor outside kMinFactor ... kMaxFactor is taken as a
// typing slip and never used.
class PrinterCorrection
{
public:
    static constexpr double kMinFactor = 0.9;
    static constexpr double kMaxFactor = 1.1;
    // The verification bars are this long on paper before correction.
    static constexpr double kBarMm = 100.0;

    double x = 1.0;
    double y = 1.0;

    bool IsValid() const;

    // The stored factors of a printer; 1, 1 when none or when they are out of range.
    static PrinterCorrection Load(const QString &printerName);
    // False when the factors are out of range or could not be written.
    static bool Save(const QString &printerName, const PrinterCorrection &correction);

    // The factors the verification bars last sent to a printer were printed with (the stored
    // factors when none were recorded, as bars printed before this record was kept): the lengths
    // measured of those bars build on these, not on what is stored since, so typing the lengths of
    // one printout again gives the same factors. Same storage rules, settings group
    // "PrintCorrectionBars".
    static PrinterCorrection LoadBarsPrintedWith(const QString &printerName);
    static bool SaveBarsPrintedWith(const QString &printerName,
                                    const PrinterCorrection &correction);

    // The factors that make bars printed with `used` come out kBarMm long, from their measured
    // lengths in millimetres.
    static PrinterCorrection FromMeasuredBars(const PrinterCorrection &used, double measuredXMm,
                                              double measuredYMm);
};
