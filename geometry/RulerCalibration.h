#pragma once

#include "ScreenCalibration.h"

#include <QSize>

#include <array>

// The ruler calibration's arithmetic, without a window. The user holds a ruler against the glass,
// first horizontally and then vertically, and moves two marks onto its 0 and its 100 (or 200)
// millimetre lines. Mark positions are DEVICE pixels of the monitor from its left (horizontal
// axis) or top edge (vertical axis): on a 24-inch full HD monitor (3.6137 px/mm) marks at 100
// and 823 for a 200 mm baseline give 723 / 200 = 3.615 px/mm, good to ±0.1 % when each mark
// sits within half a device pixel of its line; the card's 309 pixels give 0.23 %.
class CRulerCalibration
{
public:
    enum class Axis { Horizontal, Vertical };
    enum class Mark { Zero, End };

    // The baselines a user can choose, in millimetres; the longest that fits is preselected.
    static constexpr std::array<double, 5> kBaselinesMm {50, 100, 150, 200, 300};
    // The zero mark starts this far in from the edge, as a share of the monitor's extent.
    static constexpr double kStartMargin = 0.08;

    // Places the marks for a monitor of devicePixels: a baseline apart at the density
    // `expected` (the calibration in force, or a guess), the baseline the longest of
    // kBaselinesMm that fits in 84 % of the extent (at least the shortest).
    void Start(QSize devicePixels, double expectedX, double expectedY);

    QSize DevicePixels() const { return m_devicePixels; }
    int Extent(Axis axis) const;

    int MarkAt(Axis axis, Mark mark) const { return m_marks[Index(axis, mark)]; }
    // Moves a mark, kept on the monitor (0 .. extent - 1); true when it moved.
    bool SetMark(Axis axis, Mark mark, int devicePixel);
    bool MoveMark(Axis axis, Mark mark, int byDevicePixels);

    double BaselineMm(Axis axis) const { return m_baselineMm[int(axis)]; }
    // Takes another baseline and moves the end mark by what the current density expects.
    void SetBaselineMm(Axis axis, double mm);
    // The next of kBaselinesMm after the current one, round.
    double NextBaselineMm(Axis axis) const;

    // Device pixels between the two marks of an axis.
    int Span(Axis axis) const;
    // Device pixels per millimetre the marks give; 0 when they coincide.
    double Density(Axis axis) const;
    double Uncertainty(Axis axis) const;
    // Both densities, the source Ruler and the worse axis's uncertainty.
    ScreenCalibration Result() const;

private:
    static int Index(Axis axis, Mark mark) { return int(axis) * 2 + int(mark); }

    QSize m_devicePixels;
    std::array<int, 4> m_marks {0, 0, 0, 0};
    std::array<double, 2> m_baselineMm {100, 100};
};
