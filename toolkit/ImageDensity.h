#pragma once

#include <QSize>

#include <cmath>

// The real size a picture file states: how many of its pixels make a millimetre, across and
// down. Zero for a picture that states none.
struct ImageDensity
{
    static constexpr double MmPerInch = 25.4;

    double pixelsPerMmX = 0;
    double pixelsPerMmY = 0;

    static ImageDensity Uniform(double pixelsPerMm) { return {pixelsPerMm, pixelsPerMm}; }

    bool IsKnown() const
    {
        return std::isfinite(pixelsPerMmX) && std::isfinite(pixelsPerMmY) && pixelsPerMmX > 0
            && pixelsPerMmY > 0;
    }
    double DotsPerInchX() const { return pixelsPerMmX * MmPerInch; }
    double DotsPerInchY() const { return pixelsPerMmY * MmPerInch; }

    // A copy of a picture of `from` pixels scaled to `to` pixels shows the same thing on as many
    // millimetres: its density scales with its size, axis by axis.
    ImageDensity ForRendition(QSize from, QSize to) const
    {
        if (!IsKnown() || from.isEmpty() || to.isEmpty())
            return {};
        return {pixelsPerMmX * to.width() / from.width(),
                pixelsPerMmY * to.height() / from.height()};
    }
};
