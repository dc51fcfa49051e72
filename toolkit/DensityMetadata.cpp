/*
 * Reads and writes the pixel density that JPEG and PNG headers state. ReadFile reads a fixed-size
 * start of the file, and ReadHeader sends JPEG bytes first to the EXIF resolution tags through
 * libexif, then to the JFIF density fields; any other bytes go to the PNG pHYs chunk. Each reading
 * is turned into per-millimetre values and kept only inside a plausible dpi range. StampJpeg
 * writes a density by putting a JFIF header with whole dpi and a new EXIF block with rational dpi
 * right after the start marker, dropping any EXIF block already among the leading metadata
 * segments. LooksScanned decides whether a density lies in the scanner range.
 */
#include "DensityMetadata.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>
#include <memory>
#include <numeric>

// Warnings and above are logged by default in this category.
Q_LOGGING_CATEGORY(lcDensity, "vm.toolkit.density", QtWarningMsg)

namespace {

// Densities outside this are taken for damage, not for a statement (dots per inch).
constexpr double kMinDpi = 1.0;
constexpr double kMaxDpi = 100000.0;
// Rationals are written with this denominator before they are reduced: 0.0001 dpi steps.
constexpr quint32 kDpiDenominator = 10000;

const char kJfif[] = "JFIF"; // followed by a zero byte in the segment
const char kExif[] = "Exif"; // followed by two zero bytes

// The unsigned cast keeps bytes of 0x80 and above from turning negative when they are shifted and
// combined.
quint8 At(const QByteArray &bytes, qsizetype i)
{
    return static_cast<quint8>(bytes.at(i));
}

// For example, the bytes 0x01 0x2C give 300.
quint32 BigEndian16(const QByteArray &bytes, qsizetype i)
{
    return (quint32(At(bytes, i)) << 8) | At(bytes, i + 1);
}

quint32 BigEndian32(const QByteArray &bytes, qsizetype i)
{
    return (BigEndian16(bytes, i) << 16) | BigEndian16(bytes, i + 2);
}

bool Plausible(const ImageDensity &density)
{
    // Both axes must be known and lie from 1 to 100000 dpi. One damaged axis rejects the whole
    // density.
    return density.IsKnown() && density.DotsPerInchX() >= kMinDpi
        && density.DotsPerInchX() <= kMaxDpi && density.DotsPerInchY() >= kMinDpi
        && density.DotsPerInchY() <= kMaxDpi;
}

std::optional<ImageDensity> IfPlausible(const ImageDensity &density)
{
    if (Plausible(density))
        return density;
    return std::nullopt;
}

bool IsJpeg(const QByteArray &bytes)
{
    // Only the 0xFF 0xD8 start marker is checked. The four-byte minimum ensures the first segment
    // header can be looked at.
    return bytes.size() >= 4 && At(bytes, 0) == 0xFF && At(bytes, 1) == 0xD8;
}

// One marker segment of a JPEG header: where it starts, its marker, where its payload starts
// and how long the payload is.
struct Segment
{
    qsizetype start = 0;
    quint8 marker = 0;
    qsizetype payload = 0;
    qsizetype length = 0;
    // One past the payload's last byte, which is where the next segment starts.
    qsizetype End() const { return payload + length; }
};

// The segment starting at `pos`, when a whole one stands there.
std::optional<Segment> SegmentAt(const QByteArray &bytes, qsizetype pos)
{
    // Needs the marker byte pair and the length field. The 0xFF byte is what tells a real segment
    // from scan data.
    if (pos + 4 > bytes.size() || At(bytes, pos) != 0xFF)
        return std::nullopt;
    const quint32 declared = BigEndian16(bytes, pos + 2);
    // The declared length counts its own two bytes but not the marker. For example, FF E0 00 10
    // declares 16, which gives 14 payload bytes with End at pos + 18. A segment cut off by the end
    // of the buffer gives nothing.
    if (declared < 2 || pos + 2 + qsizetype(declared) > bytes.size())
        return std::nullopt;
    return Segment {pos, At(bytes, pos + 1), pos + 4, qsizetype(declared) - 2};
}

bool IsJfif(const QByteArray &bytes, const Segment &segment)
{
    // Twelve payload bytes cover the identifier, the units byte at 7 and the two 16-bit densities
    // at 8 and 10. The 5-byte compare includes the zero after JFIF.
    return segment.marker == 0xE0 && segment.length >= 12
        && std::memcmp(bytes.constData() + segment.payload, kJfif, 5) == 0;
}

bool IsExif(const QByteArray &bytes, const Segment &segment)
{
    return segment.marker == 0xE1 && segment.length >= 6
        && std::memcmp(bytes.constData() + segment.payload, kExif, 4) == 0
        && At(bytes, segment.payload + 4) == 0 && At(bytes, segment.payload + 5) == 0;
}

// Application and comment segments: what comes before the picture's own tables.
bool IsMetadataMarker(quint8 marker)
{
    // APP0 to APP15 and the comment marker. The walks below search only this leading run and stop
    // at the first other marker.
    return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

std::optional<ImageDensity> JfifDensity(const QByteArray &bytes)
{
    // Starts after the two-byte start marker, which has no length field.
    qsizetype pos = 2;
    while (const std::optional<Segment> segment = SegmentAt(bytes, pos)) {
        if (IsJfif(bytes, *segment)) {
            const quint8 units = At(bytes, segment->payload + 7);
            const double x = BigEndian16(bytes, segment->payload + 8);
            const double y = BigEndian16(bytes, segment->payload + 10);
            // ImageDensity is always built from dots per millimetre: per-inch values are divided
            // by MmPerInch, per-centimetre values by 10, and PNG's per-metre values by 1000.
            if (units == 1) // dots per inch
                return IfPlausible({x / ImageDensity::MmPerInch, y / ImageDensity::MmPerInch});
            if (units == 2) // dots per centimetre
                return IfPlausible({x / 10.0, y / 10.0});
            // A units byte of 0, or any other value, states only the aspect ratio, so no density
            // is returned even if a later segment has one.
            return std::nullopt; // an aspect ratio only
        }
        if (!IsMetadataMarker(segment->marker))
            break;
        pos = segment->End();
    }
    return std::nullopt;
}

std::optional<ImageDensity> PngDensity(const QByteArray &bytes)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 8 || std::memcmp(bytes.constData(), signature, 8) != 0)
        return std::nullopt;
    qsizetype pos = 8;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC. The loop needs at
    // least the length and the type to continue.
    while (pos + 8 <= bytes.size()) {
        // Held in 64 bits, so data + length cannot overflow even for a damaged length near 4 GiB.
        const qint64 length = BigEndian32(bytes, pos);
        const QByteArray type = bytes.mid(pos + 4, 4);
        const qint64 data = pos + 8;
        if (data + length > bytes.size())
            break;
        // pHYs data is 9 bytes: x and y in pixels per unit, then a unit byte where 1 means metre.
        // For example, 11811 per metre gives 11.811 per mm, about 300 dpi.
        if (type == "pHYs" && length == 9) {
            if (At(bytes, data + 8) != 1) // no unit: an aspect ratio only
                return std::nullopt;
            // Pixels per metre.
            return IfPlausible(
                {BigEndian32(bytes, data) / 1000.0, BigEndian32(bytes, data + 4) / 1000.0});
        }
        // The walk stops at image data or at the end chunk, so a pHYs after them is not read.
        if (type == "IDAT" || type == "IEND")
            break;
        pos = data + length + 4; // and the CRC
    }
    return std::nullopt;
}

struct ExifDataRelease
{
    // Releases libexif's reference when the ExifPtr goes away, on every return path.
    void operator()(ExifData *data) const { exif_data_unref(data); }
};
using ExifPtr = std::unique_ptr<ExifData, ExifDataRelease>;

std::optional<ImageDensity> ExifDensity(const QByteArray &bytes)
{
    // libexif finds the block in a JPEG stream itself; it is only asked when there is one.
    bool found = false;
    qsizetype pos = 2;
    // First confirms that an Exif APP1 segment is among the leading metadata segments, so libexif
    // only parses buffers that hold one.
    while (const std::optional<Segment> segment = SegmentAt(bytes, pos)) {
        if (IsExif(bytes, *segment)) {
            found = true;
            break;
        }
        if (!IsMetadataMarker(segment->marker))
            break;
        pos = segment->End();
    }
    if (!found)
        return std::nullopt;
    const ExifPtr exif(
        exif_data_new_from_data(reinterpret_cast<const unsigned char *>(bytes.constData()),
                                static_cast<unsigned int>(bytes.size())));
    if (!exif)
        return std::nullopt;
    // Only IFD0 is read for the resolution tags.
    ExifContent *ifd0 = exif->ifd[EXIF_IFD_0];
    const ExifByteOrder order = exif_data_get_byte_order(exif.get());
    // A tag counts only as a rational with at least one component and 8 data bytes (numerator and
    // denominator), and with a nonzero denominator.
    const auto rational = [ifd0, order](ExifTag tag) -> std::optional<double> {
        const ExifEntry *entry = exif_content_get_entry(ifd0, tag);
        if (!entry || entry->format != EXIF_FORMAT_RATIONAL || entry->components < 1 || !entry->data
            || entry->size < 8)
            return std::nullopt;
        const ExifRational value = exif_get_rational(entry->data, order);
        if (value.denominator == 0)
            return std::nullopt;
        return double(value.numerator) / value.denominator;
    };
    const std::optional<double> x = rational(EXIF_TAG_X_RESOLUTION);
    const std::optional<double> y = rational(EXIF_TAG_Y_RESOLUTION);
    if (!x || !y)
        return std::nullopt;
    // A unit tag that is missing or not a usable SHORT leaves inches. A value of 3 means
    // centimetres, and any other unit gives no density.
    int unit = 2; // inch, the default the standard gives
    if (const ExifEntry *entry = exif_content_get_entry(ifd0, EXIF_TAG_RESOLUTION_UNIT);
        entry && entry->format == EXIF_FORMAT_SHORT && entry->data && entry->size >= 2)
        unit = exif_get_short(entry->data, order);
    if (unit == 2)
        return IfPlausible({*x / ImageDensity::MmPerInch, *y / ImageDensity::MmPerInch});
    if (unit == 3)
        return IfPlausible({*x / 10.0, *y / 10.0});
    return std::nullopt;
}

ExifRational DpiRational(double dpi)
{
    // Scales to 1/10000 dpi and rounds. The value fits quint32 because StampJpeg passes only
    // plausible densities, at most 100000 dpi.
    quint32 numerator = static_cast<quint32>(std::llround(dpi * kDpiDenominator));
    quint32 denominator = kDpiDenominator;
    // Reduces the fraction. For example, 300 dpi gives 3000000/10000 with gcd 10000, so 300/1.
    // 72.5 dpi gives 725000/10000 with gcd 5000, so 145/2.
    const quint32 divisor = std::gcd(numerator, denominator);
    if (divisor > 1) {
        numerator /= divisor;
        denominator /= divisor;
    }
    return {numerator, denominator};
}

// The APP1 segment of an EXIF block that states the density (IFD0 only), or nothing.
QByteArray ExifSegment(const ImageDensity &density)
{
    const ExifPtr exif(exif_data_new());
    if (!exif)
        return {};
    // Only what is stated here: no mandatory-tag filling with other values.
    exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    // Intel byte order here must match the order passed to the set calls below.
    exif_data_set_byte_order(exif.get(), EXIF_BYTE_ORDER_INTEL);
    ExifContent *ifd0 = exif->ifd[EXIF_IFD_0];
    // The entry is added to IFD0 before it is initialised. After the unref, IFD0's reference is
    // the one that keeps it alive, and an entry without data counts as failure.
    const auto add = [ifd0](ExifTag tag) {
        ExifEntry *entry = exif_entry_new();
        if (!entry)
            return static_cast<ExifEntry *>(nullptr);
        exif_content_add_entry(ifd0, entry);
        exif_entry_initialize(entry, tag);
        exif_entry_unref(entry); // the content holds it now
        return entry->data ? entry : nullptr;
    };
    ExifEntry *x = add(EXIF_TAG_X_RESOLUTION);
    ExifEntry *y = add(EXIF_TAG_Y_RESOLUTION);
    ExifEntry *unit = add(EXIF_TAG_RESOLUTION_UNIT);
    if (!x || !y || !unit)
        return {};
    exif_set_rational(x->data, EXIF_BYTE_ORDER_INTEL, DpiRational(density.DotsPerInchX()));
    exif_set_rational(y->data, EXIF_BYTE_ORDER_INTEL, DpiRational(density.DotsPerInchY()));
    // Unit 2 is inches, matching the dpi rationals written above.
    exif_set_short(unit->data, EXIF_BYTE_ORDER_INTEL, 2); // inch

    unsigned char *saved = nullptr;
    unsigned int size = 0;
    exif_data_save_data(exif.get(), &saved, &size);
    // The saved buffer is owned here and freed with free() on every path.
    const std::unique_ptr<unsigned char, decltype(&std::free)> owned(saved, &std::free);
    // The segment's length field counts itself, so size + 2 must fit 16 bits. Under 6 bytes there
    // cannot be an Exif header.
    if (!saved || size < 6 || size + 2 > 0xFFFF)
        return {};
    QByteArray segment;
    segment.append(char(0xFF)).append(char(0xE1));
    segment.append(char((size + 2) >> 8)).append(char((size + 2) & 0xFF));
    segment.append(reinterpret_cast<const char *>(saved), qsizetype(size));
    return segment;
}

quint16 WholeDpi(double dpi)
{
    // Rounds to whole dpi and clamps to the 16-bit field, never below 1. For example, 299.6
    // becomes 300.
    return static_cast<quint16>(std::clamp<long long>(std::llround(dpi), 1, 0xFFFF));
}

void PutDensity(QByteArray &bytes, qsizetype unitsAt, const ImageDensity &density)
{
    const quint16 x = WholeDpi(density.DotsPerInchX());
    const quint16 y = WholeDpi(density.DotsPerInchY());
    // Writes the units byte and then big-endian x and y at the four bytes after it. For example,
    // 300 dpi is written as 0x01 0x2C.
    bytes[unitsAt] = char(1); // dots per inch
    bytes[unitsAt + 1] = char(x >> 8);
    bytes[unitsAt + 2] = char(x & 0xFF);
    bytes[unitsAt + 3] = char(y >> 8);
    bytes[unitsAt + 4] = char(y & 0xFF);
}

} // namespace

QByteArray CDensityMetadata::StampJpeg(const QByteArray &jpeg, const ImageDensity &density)
{
    // A non-JPEG or an implausible density returns the input unchanged, as does a failed EXIF
    // build below.
    if (!IsJpeg(jpeg) || !Plausible(density))
        return jpeg;
    const QByteArray exif = ExifSegment(density);
    if (exif.isEmpty()) {
        qCWarning(lcDensity) << "no EXIF block could be made for" << density.DotsPerInchX()
                             << "dpi";
        return jpeg;
    }
    QByteArray out = jpeg.left(2);
    // The extra 18 bytes leave room for a JFIF header made here.
    out.reserve(jpeg.size() + exif.size() + 18);
    qsizetype pos = 2;
    const std::optional<Segment> first = SegmentAt(jpeg, pos);
    // Only a JFIF segment right after the start marker is rewritten in place. Its units byte is 7
    // into the payload, which is 11 from the segment start, the same offset as in the new header
    // below.
    if (first && IsJfif(jpeg, *first)) {
        QByteArray jfif = jpeg.mid(first->start, first->End() - first->start);
        PutDensity(jfif, first->payload - first->start + 7, density);
        out += jfif;
        pos = first->End();
    } else {
        // A JFIF header of its own: version 1.01, the density, no thumbnail.
        QByteArray jfif("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01\x00\x00\x00\x00\x00\x00", 18);
        PutDensity(jfif, 11, density);
        out += jfif;
    }
    // The new EXIF block always follows the JFIF header directly.
    out += exif;
    // An EXIF block already there would contradict this one: it goes.
    while (const std::optional<Segment> segment = SegmentAt(jpeg, pos)) {
        if (!IsMetadataMarker(segment->marker))
            break;
        if (!IsExif(jpeg, *segment))
            out += jpeg.mid(segment->start, segment->End() - segment->start);
        pos = segment->End();
    }
    // Everything from the first non-metadata marker on, or from where the segment walk failed, is
    // copied unchanged.
    out += jpeg.mid(pos);
    return out;
}

std::optional<ImageDensity> CDensityMetadata::ReadHeader(const QByteArray &head)
{
    if (IsJpeg(head)) {
        // EXIF wins over JFIF when both state a density. An EXIF block that gives nothing usable
        // falls back to JFIF.
        if (const std::optional<ImageDensity> exif = ExifDensity(head))
            return exif;
        return JfifDensity(head);
    }
    return PngDensity(head);
}

std::optional<ImageDensity> CDensityMetadata::ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first HeaderBytes are read. A segment or chunk that runs past them is treated as
    // cut off and ends the walk.
    return ReadHeader(file.read(HeaderBytes));
}

bool CDensityMetadata::LooksScanned(const ImageDensity &density)
{
    if (!density.IsKnown())
        return false;
    // An axis counts as scanned from 150 to 4800 dpi, allowing 0.01 of slack at each end. Values
    // within 0.01 of a whole 72 or 96 are excluded.
    const auto scannerDpi = [](double dpi) {
        const long long whole = std::llround(dpi);
        const bool cameraDefault
            = std::abs(dpi - double(whole)) < 0.01 && (whole == 72 || whole == 96);
        return dpi >= 150.0 - 0.01 && dpi <= 4800.0 + 0.01 && !cameraDefault;
    };
    // Both axes must qualify: 300×300 is scanned, while 300×72 is not.
    return scannerDpi(density.DotsPerInchX()) && scannerDpi(density.DotsPerInchY());
}
