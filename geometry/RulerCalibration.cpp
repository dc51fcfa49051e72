/*
 * Holds two marks for each axis and a baseline for each axis, and turns them into densities. Start
 * seeds them from an expected density. SetMark, MoveMark and SetBaselineMm then adjust them while
 * the user lines up the marks. Density, Uncertainty and Result read the current span between the
 * marks. Every mark change goes through SetMark, so each mark stays clamped to the monitor.
 */
#include "RulerCalibration.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Room the baseline may take of the monitor's extent, so both marks stay clear of the edges.
constexpr double kUsableShare = 0.84;

} // namespace

int CRulerCalibration::Extent(Axis axis) const
{
    return axis == Axis::Horizontal ? m_devicePixels.width() : m_devicePixels.height();
}

void CRulerCalibration::Start(QSize devicePixels, double expectedX, double expectedY)
{
    m_devicePixels = devicePixels;
    for (const Axis axis : {Axis::Horizontal, Axis::Vertical}) {
        const double expected = axis == Axis::Horizontal ? expectedX : expectedY;
        const int extent = Extent(axis);
        double baseline = kBaselinesMm.front();
        for (const double mm : kBaselinesMm) {
            // The longest baseline that fits wins whatever the list order. At 3.6 px/mm a
            // 1920-pixel width allows 1612.8 pixels, so 300 mm (1080) is chosen. A 1080-pixel
            // height allows 907.2, so 200 mm (720) is chosen.
            if (mm * expected <= extent * kUsableShare)
                baseline = std::max(baseline, mm);
        }
        m_baselineMm[int(axis)] = baseline;
        // For the width above, the zero mark goes to 154 (8 % of 1920, rounded) and the end mark
        // to 1234.
        const int zero = RoundHalfUp(extent * kStartMargin);
        SetMark(axis, Mark::Zero, zero);
        SetMark(axis, Mark::End, zero + RoundHalfUp(baseline * expected));
    }
}

bool CRulerCalibration::SetMark(Axis axis, Mark mark, int devicePixel)
{
    int &at = m_marks[Index(axis, mark)];
    // std::max keeps the upper bound at 0 on an empty extent, so std::clamp still gets low <=
    // high.
    const int clamped = std::clamp(devicePixel, 0, std::max(0, Extent(axis) - 1));
    if (clamped == at)
        return false;
    at = clamped;
    return true;
}

bool CRulerCalibration::MoveMark(Axis axis, Mark mark, int byDevicePixels)
{
    return SetMark(axis, mark, MarkAt(axis, mark) + byDevicePixels);
}

void CRulerCalibration::SetBaselineMm(Axis axis, double mm)
{
    if (!(mm > 0.0) || mm == BaselineMm(axis))
        return;
    // The marks stay on the ruler the user holds: the end moves to where the new line should be
    // at the density the marks give now.
    const double density = Density(axis);
    // The density was taken above, from the old baseline. A 360-pixel span over 100 mm gives 3.6,
    // so a new 200 mm baseline puts the end mark 720 pixels past zero.
    m_baselineMm[int(axis)] = mm;
    if (density > 0.0)
        SetMark(axis, Mark::End, MarkAt(axis, Mark::Zero) + RoundHalfUp(mm * density));
}

double CRulerCalibration::NextBaselineMm(Axis axis) const
{
    const auto *at = std::find(kBaselinesMm.begin(), kBaselinesMm.end(), BaselineMm(axis));
    // A baseline that is not in the list, or is the last one, wraps to the first: 300 gives 50.
    if (at == kBaselinesMm.end() || ++at == kBaselinesMm.end())
        return kBaselinesMm.front();
    return *at;
}

int CRulerCalibration::Span(Axis axis) const
{
    return std::abs(MarkAt(axis, Mark::End) - MarkAt(axis, Mark::Zero));
}

double CRulerCalibration::Density(Axis axis) const
{
    return BaselineMm(axis) > 0.0 ? Span(axis) / BaselineMm(axis) : 0.0;
}

double CRulerCalibration::Uncertainty(Axis axis) const
{
    return PlacementUncertainty(Span(axis));
}

ScreenCalibration CRulerCalibration::Result() const
{
    ScreenCalibration result(Density(Axis::Horizontal), Density(Axis::Vertical));
    result.Source = CalibrationSource::Ruler;
    // Spans of 723 and 400 give about 0.098 % and 0.177 %, so the result carries 0.177 %.
    result.Uncertainty = std::max(Uncertainty(Axis::Horizontal), Uncertainty(Axis::Vertical));
    return result;
}
