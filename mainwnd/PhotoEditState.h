#pragma once

#include "PixelOrigin.h"

#include <QList>
#include <QRect>

#include <memory>

class CDrMgr;
class CImgFile;

// What an undo step needs to put one photograph back as it was: its annotations, its
// measurement and its pixels. The pixels are not kept as a picture: they are the file version
// the canvas decoded (an origin), the crops made since, in order, and the colour values, which
// together rebuild the picture exactly. Only a stashed file costs anything.
struct PhotoEditState
{
    std::shared_ptr<const CDrMgr> annotations;

    double MeasureX1 = 0;
    double MeasureY1 = 0;
    double MeasureX2 = 0;
    double MeasureY2 = 0;
    double InputLength = 0;
    int InputUnit = 0;
    double LengthMm = 0;
    double ImagePixelPerMilli = 0;

    std::shared_ptr<CPixelOrigin> origin;
    QList<QRect> crops; // image pixels of the picture before each crop
    int brightness = 0;
    int contrast = 0;

    void TakeMeasurement(const CImgFile &photo);
    void GiveMeasurement(CImgFile &photo) const;
    bool SamePixels(const PhotoEditState &other) const;
    qint64 Bytes() const;
};
