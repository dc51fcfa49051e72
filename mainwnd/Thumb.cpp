/*
 * Holds one order-grid thumbnail with its cell picture made once at construction.
 */
#include "Thumb.h"

#include "ImageFiles.h"
#include "ThumbOrderGeometry.h"

CThumb::CThumb(const QImage &image, bool marked, int photoIndex)
    : image(image)
    , cell(ScaleImageToFit(image, ThumbOrderGeometry::kCellWidth, ThumbOrderGeometry::kImageHeight))
    , marked(marked)
    , photoIndex(photoIndex)
{ }
