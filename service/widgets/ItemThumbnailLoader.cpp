#include "ItemThumbnailLoader.h"

#include "UbHttpDown.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// Thumbnails are a nicety: a slow host must not keep a worker for a minute per row.
constexpr qint32 kConnectMs = 5000;
constexpr qint32 kReceiveMs = 5000;
constexpr qint32 kDeadlineMs = 10000;
// Larger declared pictures are refused before decoding, so a hostile header cannot make the
// reader allocate gigabytes.
constexpr int kMaxSide = 8192;

} // namespace

QImage CItemThumbnailLoader::Fetch(const QString &url)
{
    const QString lower = url.left(8).toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        return QImage();
    CUbHttpDown http(QStringLiteral("VmEditor"));
    http.SetTimeouts(kConnectMs, kReceiveMs);
    http.SetDeadline(kDeadlineMs);
    if (!http.OpenUrl(url, true))
        return QImage();
    const CUbHttpBuffer body = http.ReadAll(16384, 16384, false, 4096, kMaxBytes);
    http.CloseRequest();
    if (!body)
        return QImage();
    return Decode(body.toByteArray());
}

QImage CItemThumbnailLoader::Decode(const QByteArray &bytes, QSize bound)
{
    if (bytes.isEmpty() || bound.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide)
        return QImage();
    const QSize fitted = size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // Decoding straight to the small size lets JPEG skip most of its work.
    if (fitted.width() < size.width())
        reader.setScaledSize(fitted);
    QImage image = reader.read();
    if (image.isNull())
        return QImage();
    if (image.width() > bound.width() || image.height() > bound.height())
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
