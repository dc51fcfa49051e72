#include "ScreenRendition.h"

#include "ImageFiles.h"

#include <QBuffer>
#include <QImageReader>

int RenditionDivisor(const QSize &full, const QSize &screen)
{
    const QSize fitted = FitSizeInBox(full, screen.width(), screen.height());
    if (fitted.isEmpty())
        return 1;
    for (const int divisor : {8, 4, 2}) {
        // The decoder rounds a reduced side up.
        const int width = (full.width() + divisor - 1) / divisor;
        const int height = (full.height() + divisor - 1) / divisor;
        if (width >= fitted.width() && height >= fitted.height())
            return divisor;
    }
    return 1;
}

ScreenRendition DecodeScreenRendition(const QByteArray &bytes, const QSize &screen)
{
    ScreenRendition rendition;
    QByteArray header = bytes; // shared, not copied
    QBuffer buffer(&header);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return rendition;
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    rendition.fullSize = turned ? stored.transposed() : stored;
    const int divisor = RenditionDivisor(rendition.fullSize, screen);
    if (reader.format() != "jpeg" || divisor == 1)
        return rendition;
    // Exactly the reduced size, so the decoder's own scaling is all there is.
    const QSize reduced((rendition.fullSize.width() + divisor - 1) / divisor,
                        (rendition.fullSize.height() + divisor - 1) / divisor);
    QImage image = DecodeUprightImage(bytes, reduced);
    if (image.isNull())
        return rendition;
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    rendition.image = std::move(image);
    return rendition;
}
