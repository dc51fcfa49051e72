#pragma once

#include "DrLine.h"
#include "ScreenCalibration.h"

// A dimension line: a line with a tick at each end that labels itself with its real length,
// from the photograph's measured scale (ViewTransform::PhotoScale), in millimetres or inches.
// On a photograph not yet measured it says so. It is kept in the product description as a
// "Dimension" element beside the lines; readers that do not know it skip it, as it has none of
// the children a comment has.
class CDrDimension : public CDrLine
{
public:
    // Screen pixels: the ticks across the ends, and the label's distance from the line.
    static constexpr int TickLength = 12;
    static constexpr int LabelGap = 4;
    static constexpr int LabelPixelSize = 13;

    explicit CDrDimension(CDrMgr *owner = nullptr, LengthUnit unit = LengthUnit::Millimetre)
        : CDrLine(owner)
        , Unit(unit)
    { }

    LengthUnit Unit = LengthUnit::Millimetre;

    int GetType() const override { return int(DrawKind::Dimension); }
    void Draw(QPainter &painter, const ViewTransform &transform) const override;
    void WriteXml(QString &out) const override;
    CDrObject *CreateEmpty() const override { return new CDrDimension(Owner, Unit); }
    void CopyFrom(const CDrObject &other) override;

    // Length of the line in image pixels.
    double ImageLength() const;
    // The label for a line of imagePixels at photoScale image pixels per millimetre: "85.6 mm",
    // "3.37 inch", or "축척 없음" when the photograph has no scale.
    static QString Label(double imagePixels, double photoScale, LengthUnit unit);
    // "mm" or "inch", as the element's unit attribute says it.
    static QString UnitKey(LengthUnit unit);
};
