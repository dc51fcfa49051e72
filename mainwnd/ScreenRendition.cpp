/*
 * Works out how far a picture can be shrunk while decoding and still cover a screen, then decodes
 * it at that size. CoverSize gives the fitted size, and CoversScreen, ReduceToCover and
 * RenditionDivisor compare against it. DecodeScreenRendition reads only the header for the upright
 * full size and decodes reduced only when a JPEG allows a divisor above 1.
 */
#include "ScreenRendition.h"

#include "ImageFiles.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

QSize CoverSize(const QSize &full, const QSize &screen)
{
    if (full.isEmpty() || screen.isEmpty())
        return {};
    // The smaller ratio fits the whole picture inside the screen. For example, 4000x3000 on a
    // 1920x1080 screen gives a factor of 0.36 and a size of 1440x1080.
    const double factor
        = std::min(double(screen.width()) / full.width(), double(screen.height()) / full.height());
    // Subtracting 1e-9 keeps floating error in an exact product, such as 1080.0000001, from
    // rounding up one pixel too far.
    return {int(std::ceil(full.width() * factor - 1e-9)),
            int(std::ceil(full.height() * factor - 1e-9))};
}

bool CoversScreen(const QSize &picture, const QSize &full, const QSize &screen)
{
    const QSize cover = CoverSize(full, screen);
    return !cover.isEmpty() && picture.width() >= cover.width()
        && picture.height() >= cover.height();
}

QImage ReduceToCover(const QImage &picture, const QSize &full, const QSize &screen)
{
    const QSize cover = CoverSize(full, screen);
    // The picture is returned unchanged unless both sides are larger than the cover size.
    if (cover.isEmpty() || picture.width() <= cover.width() || picture.height() <= cover.height())
        return picture;
    return picture.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

int RenditionDivisor(const QSize &full, const QSize &screen)
{
    const QSize fitted = CoverSize(full, screen);
    if (fitted.isEmpty())
        return 1;
    // The largest divisor that still covers wins. For the example, 8 gives 500x375 and 4 gives
    // 1000x750, which both fall short, while 2 gives 2000x1500, so 2 is returned.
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
    // A quarter turn swaps the stored sides, so the full size is upright like the decoded image.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    rendition.fullSize = turned ? stored.transposed() : stored;
    const int divisor = RenditionDivisor(rendition.fullSize, screen);
    // Here the image stays null and only fullSize is filled.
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
