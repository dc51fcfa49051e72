#pragma once

#include <QImage>

// One thumbnail of the order grid. The picture is held by value: QImage shares its pixels with
// the product's thumbnail, so the grid never points into the strip and may outlive it.
class CThumb
{
public:
    CThumb() = default;
    // `image` is the photograph's thumbnail; `photoIndex` its place in the product when the
    // order sheet opened.
    CThumb(const QImage &image, bool marked, int photoIndex);

    QImage image;
    QImage cell; // the picture fitted into a cell's image area on white, made once
    bool marked = false; // the photograph has been measured
    int photoIndex = -1;
};
