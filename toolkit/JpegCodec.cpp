#include "JpegCodec.h"

#include "PictureMemory.h"

#include <QColorSpace>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#ifdef VM_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace JpegCodec {

namespace {
std::atomic<bool> g_enabled {true};

#ifdef VM_HAVE_TURBOJPEG
// QImage::Format_RGB32 is 0xAARRGGBB in a 32-bit word: B, G, R, X in memory on little-endian.
constexpr int kPixelFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB;

class Handle
{
public:
    explicit Handle(tjhandle handle)
        : m_handle(handle)
    { }
    ~Handle()
    {
        if (m_handle)
            tjDestroy(m_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    tjhandle get() const { return m_handle; }

private:
    tjhandle m_handle;
};

quint8 At(const QByteArray &bytes, qsizetype i)
{
    return static_cast<quint8>(bytes.at(i));
}

quint16 BigEndian16(const QByteArray &bytes, qsizetype i)
{
    return quint16((At(bytes, i) << 8) | At(bytes, i + 1));
}

void Put16(QByteArray &bytes, qsizetype at, int value)
{
    bytes[at] = char((value >> 8) & 0xFF);
    bytes[at + 1] = char(value & 0xFF);
}

constexpr char kJfif[] = "JFIF"; // with its terminating zero: 5 bytes
constexpr char kIcc[] = "ICC_PROFILE"; // with its terminating zero: 12 bytes
constexpr qsizetype kIccHeader = 14; // the name, then the chunk's number and the chunk count
// A marker segment holds at most 65533 payload bytes.
constexpr qsizetype kIccChunk = 65533 - kIccHeader;

// The metadata Qt's JPEG reader takes into the image and its writer puts back: the JFIF density
// and the ICC profile. TurboJPEG handles neither, so both are carried over here, the same way, so
// that a file keeps them whichever codec read and wrote it.
void ReadMetadata(const QByteArray &bytes, QImage &image)
{
    QByteArray icc;
    qsizetype pos = 2;
    while (pos + 4 <= bytes.size() && At(bytes, pos) == 0xFF) {
        const quint8 marker = At(bytes, pos + 1);
        const qsizetype length = BigEndian16(bytes, pos + 2);
        if (marker == 0xDA || length < 2 || pos + 2 + length > bytes.size())
            break;
        const qsizetype payload = pos + 4;
        const qsizetype size = length - 2;
        if (marker == 0xE0 && size >= 12
            && std::memcmp(bytes.constData() + payload, kJfif, 5) == 0) {
            const quint8 units = At(bytes, payload + 7);
            const int x = BigEndian16(bytes, payload + 8);
            const int y = BigEndian16(bytes, payload + 10);
            if (units == 1) { // dots per inch
                image.setDotsPerMeterX(int(100. * x / 2.54));
                image.setDotsPerMeterY(int(100. * y / 2.54));
            } else if (units == 2) { // dots per centimetre
                image.setDotsPerMeterX(int(100. * x));
                image.setDotsPerMeterY(int(100. * y));
            }
        } else if (marker == 0xE2 && size > kIccHeader
                   && std::memcmp(bytes.constData() + payload, kIcc, 12) == 0) {
            icc.append(bytes.constData() + payload + kIccHeader, size - kIccHeader);
        }
        pos += 2 + length;
    }
    if (!icc.isEmpty()) {
        const QColorSpace space = QColorSpace::fromIccProfile(icc);
        if (space.isValid())
            image.setColorSpace(space);
    }
}

constexpr int kMcuSize = 16; // 4:2:0: 16 x 16 pixels a minimum coded unit
constexpr int kMaxRestartMcus = 0xFFFF;
// Below this a second thread costs more than it saves.
constexpr qint64 kStripMinPixels = 2'000'000;

// Rows [first, first + count) of the image as a JPEG stream of their own.
bool EncodeRows(const QImage &image, int first, int count, int quality, QByteArray *out)
{
    Handle handle(tjInitCompress());
    if (!handle.get())
        return false;
    unsigned char *jpeg = nullptr;
    unsigned long jpegSize = 0;
    const int result = tjCompress2(handle.get(), image.constScanLine(first), image.width(),
                                   int(image.bytesPerLine()), count, kPixelFormat, &jpeg, &jpegSize,
                                   TJSAMP_420, qBound(1, quality, 100), 0);
    const bool ok = result == 0 && jpeg && jpegSize > 0;
    if (ok)
        *out = QByteArray(reinterpret_cast<const char *>(jpeg), qsizetype(jpegSize));
    tjFree(jpeg);
    return ok;
}

// Where the entropy-coded data of a baseline stream starts (after its SOS segment), and where
// its frame header (SOF0) is; false when the stream is not laid out that way.
bool FindScan(const QByteArray &jpeg, qsizetype *frame, qsizetype *scan, qsizetype *data)
{
    *frame = -1;
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && At(jpeg, pos) == 0xFF) {
        const quint8 marker = At(jpeg, pos + 1);
        const qsizetype length = BigEndian16(jpeg, pos + 2);
        if (length < 2 || pos + 2 + length > jpeg.size())
            return false;
        if (marker == 0xC0)
            *frame = pos;
        if (marker == 0xDA) {
            *scan = pos;
            *data = pos + 2 + length;
            return *frame >= 0 && jpeg.size() >= *data + 2 && At(jpeg, jpeg.size() - 2) == 0xFF
                && At(jpeg, jpeg.size() - 1) == 0xD9;
        }
        pos += 2 + length;
    }
    return false;
}

// The picture encoded as horizontal strips of whole MCU rows on two threads, joined into one
// stream with a restart marker between strips. Each strip starts its DC prediction afresh and
// ends padded to a byte, exactly what a restart does, and every strip uses the same tables, so
// the coefficients are those of a single pass; only the restart markers are added.
bool EncodeInStrips(const QImage &image, int stripMcuRows, int quality, QByteArray *out)
{
    const int stripHeight = stripMcuRows * kMcuSize;
    const int count = (image.height() + stripHeight - 1) / stripHeight;
    std::vector<QByteArray> strips(static_cast<size_t>(count));
    std::atomic<int> next {0};
    std::atomic<bool> failed {false};
    const auto work = [&] {
        for (int i = next++; i < count && !failed; i = next++) {
            const int first = i * stripHeight;
            if (!EncodeRows(image, first, std::min(stripHeight, image.height() - first), quality,
                            &strips[size_t(i)]))
                failed = true;
        }
    };
    std::thread helper(work);
    work();
    helper.join();
    if (failed)
        return false;

    qsizetype frame = 0, scan = 0, data = 0;
    if (!FindScan(strips[0], &frame, &scan, &data))
        return false;
    QByteArray joined = strips[0].left(scan);
    Put16(joined, frame + 5, image.height());
    QByteArray restart("\xFF\xDD\x00\x04\0\0", 6);
    Put16(restart, 4, stripMcuRows * ((image.width() + kMcuSize - 1) / kMcuSize));
    joined += restart;
    joined += strips[0].mid(scan, data - scan);
    for (int i = 0; i < count; ++i) {
        qsizetype stripFrame = 0, stripScan = 0, stripData = 0;
        if (!FindScan(strips[size_t(i)], &stripFrame, &stripScan, &stripData))
            return false;
        if (i > 0) {
            joined.append(char(0xFF));
            joined.append(char(0xD0 + (i - 1) % 8));
        }
        joined.append(strips[size_t(i)].constData() + stripData,
                      strips[size_t(i)].size() - 2 - stripData);
    }
    joined.append("\xFF\xD9", 2);
    *out = std::move(joined);
    return true;
}

// The encoder's stream with the image's density in its JFIF header, in whole dots per inch, and
// the image's colour space as an ICC profile right after that header.
QByteArray WriteMetadata(QByteArray jpeg, const QImage &image)
{
    qsizetype insertAt = 2;
    if (jpeg.size() >= 20 && At(jpeg, 2) == 0xFF && At(jpeg, 3) == 0xE0
        && std::memcmp(jpeg.constData() + 6, kJfif, 5) == 0) {
        jpeg[13] = char(1); // dots per inch
        Put16(jpeg, 14, int(std::lround(image.dotsPerMeterX() * 0.0254)));
        Put16(jpeg, 16, int(std::lround(image.dotsPerMeterY() * 0.0254)));
        insertAt = 4 + BigEndian16(jpeg, 4);
    }
    const QByteArray icc
        = image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray();
    const qsizetype chunks = (icc.size() + kIccChunk - 1) / kIccChunk;
    if (icc.isEmpty() || chunks > 255)
        return jpeg;
    QByteArray segments;
    for (qsizetype i = 0; i < chunks; ++i) {
        const QByteArray part = icc.mid(i * kIccChunk, kIccChunk);
        QByteArray segment("\xFF\xE2\0\0", 4);
        Put16(segment, 2, int(2 + kIccHeader + part.size()));
        segment.append(kIcc, 12);
        segment.append(char(i + 1));
        segment.append(char(chunks));
        segments += segment + part;
    }
    return jpeg.insert(insertAt, segments);
}
#endif
} // namespace

bool IsAvailable()
{
#ifdef VM_HAVE_TURBOJPEG
    return g_enabled.load();
#else
    return false;
#endif
}

void SetEnabled(bool enabled)
{
    g_enabled.store(enabled);
}

bool LooksLikeJpeg(const QByteArray &bytes)
{
    return bytes.size() >= 4 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD8
        && quint8(bytes[2]) == 0xFF;
}

QImage Decode(const QByteArray &bytes, const QSize &atLeast, qint64 maxBytes,
              CPictureMemory *memory)
{
#ifdef VM_HAVE_TURBOJPEG
    if (!IsAvailable() || !LooksLikeJpeg(bytes))
        return {};
    Handle handle(tjInitDecompress());
    if (!handle.get())
        return {};
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colourspace)
            != 0
        || width <= 0 || height <= 0)
        return {};
    // CMYK and YCCK need Adobe's inversion rules; Qt's reader knows them.
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK)
        return {};

    int scaledWidth = width, scaledHeight = height;
    if (!atLeast.isEmpty()) {
        int count = 0;
        const tjscalingfactor *factors = tjGetScalingFactors(&count);
        // Pick the smallest reduction that is still at least the wanted size.
        for (int i = 0; factors && i < count; ++i) {
            const tjscalingfactor f = factors[i];
            if (f.num > f.denom)
                continue;
            const int w = TJSCALED(width, f);
            const int h = TJSCALED(height, f);
            if (w >= atLeast.width() && h >= atLeast.height()
                && qint64(w) * h < qint64(scaledWidth) * scaledHeight) {
                scaledWidth = w;
                scaledHeight = h;
            }
        }
    }
    if (qint64(scaledWidth) * scaledHeight * 4 > maxBytes)
        return {};
    QImage image = memory
        ? memory->NewPicture(QSize(scaledWidth, scaledHeight), QImage::Format_RGB32)
        : QImage(scaledWidth, scaledHeight, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const int result = tjDecompress2(handle.get(), data, size, image.bits(), scaledWidth,
                                     int(image.bytesPerLine()), scaledHeight, kPixelFormat, 0);
    // A warning (a truncated or slightly damaged file) still leaves a usable picture, as Qt's
    // reader gives one too.
    if (result != 0 && tjGetErrorCode(handle.get()) != TJERR_WARNING)
        return {};
    ReadMetadata(bytes, image);
    return image;
#else
    Q_UNUSED(bytes);
    Q_UNUSED(atLeast);
    Q_UNUSED(maxBytes);
    Q_UNUSED(memory);
    return {};
#endif
}

bool Encode(const QImage &image, int quality, QByteArray *out, int stripMcuRows)
{
#ifdef VM_HAVE_TURBOJPEG
    if (!IsAvailable() || image.isNull() || !out
        || (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32))
        return false;
    const int mcuColumns = (image.width() + kMcuSize - 1) / kMcuSize;
    const int mcuRows = (image.height() + kMcuSize - 1) / kMcuSize;
    int rows = stripMcuRows;
    if (rows <= 0) {
        // Two strips, one a core, for a picture worth the split; none for a small one.
        rows = qint64(image.width()) * image.height() >= kStripMinPixels ? (mcuRows + 1) / 2
                                                                         : mcuRows;
    }
    // The restart interval counts MCUs in 16 bits.
    rows = std::min(rows, kMaxRestartMcus / mcuColumns);
    QByteArray jpeg;
    const bool ok = rows <= 0 || rows >= mcuRows
        ? EncodeRows(image, 0, image.height(), quality, &jpeg)
        : EncodeInStrips(image, rows, quality, &jpeg);
    if (!ok)
        return false;
    *out = WriteMetadata(std::move(jpeg), image);
    return true;
#else
    Q_UNUSED(image);
    Q_UNUSED(quality);
    Q_UNUSED(out);
    Q_UNUSED(stripMcuRows);
    return false;
#endif
}

} // namespace JpegCodec
