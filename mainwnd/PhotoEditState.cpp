/*
 * Copies a photograph's measurement to and from an undo state, compares states by their pixels,
 * and estimates what a state costs in memory.
 */
#include "PhotoEditState.h"

#include "DrMgr.h"
#include "ImgFile.h"

// Measurement moves field by field in both directions, so a field added to one of these methods
// must be added to the other.
void PhotoEditState::TakeMeasurement(const CImgFile &photo)
{
    MeasureX1 = photo.MeasureX1;
    MeasureY1 = photo.MeasureY1;
    MeasureX2 = photo.MeasureX2;
    MeasureY2 = photo.MeasureY2;
    InputLength = photo.InputLength;
    InputUnit = photo.InputUnit;
    LengthMm = photo.LengthMm;
    ImagePixelPerMilli = photo.ImagePixelPerMilli;
}

void PhotoEditState::GiveMeasurement(CImgFile &photo) const
{
    photo.MeasureX1 = MeasureX1;
    photo.MeasureY1 = MeasureY1;
    photo.MeasureX2 = MeasureX2;
    photo.MeasureY2 = MeasureY2;
    photo.InputLength = InputLength;
    photo.InputUnit = InputUnit;
    photo.LengthMm = LengthMm;
    photo.ImagePixelPerMilli = ImagePixelPerMilli;
}

bool PhotoEditState::SamePixels(const PhotoEditState &other) const
{
    // The origin is compared by pointer, so two origins made for the same file count as different
    // pixels.
    return origin == other.origin && crops == other.crops && brightness == other.brightness
        && contrast == other.contrast;
}

qint64 PhotoEditState::Bytes() const
{
    // An annotation with its texts and style records is well under a kilobyte.
    constexpr qint64 kPerAnnotation = 1024;
    // A rough count; the picture itself costs nothing here unless its origin is stashed.
    qint64 bytes = qint64(sizeof(*this)) + crops.size() * qint64(sizeof(QRect));
    if (annotations)
        bytes += annotations->Count() * kPerAnnotation;
    if (origin)
        bytes += origin->StashedBytes();
    return bytes;
}
