#pragma once

#include "ImageDensity.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The density a picture file states, written and read where other programs look for it: in a
// JPEG file the JFIF header (whole dots per inch) and an EXIF block whose XResolution and
// YResolution are rationals in dots per inch; in a PNG file the pHYs chunk (pixels per metre,
// which Qt's PNG writer fills from the image). What other programs then do with the file (print
// size, PDF page size) follows from these.
class CDensityMetadata
{
public:
    // The JPEG stream with the density stated in its JFIF header (added when missing) and an EXIF
    // block right after it. Bytes that are not a JPEG stream, or an unknown density, come back
    // unchanged.
    static QByteArray StampJpeg(const QByteArray &jpeg, const ImageDensity &density);

    // The density stated at the start of a picture file (only the header is read): EXIF
    // resolution first, then the JFIF header or the PNG pHYs chunk. Nothing when the file states
    // none in absolute units (a JFIF aspect ratio, a pHYs without unit) or an implausible one.
    static std::optional<ImageDensity> ReadHeader(const QByteArray &head);
    static std::optional<ImageDensity> ReadFile(const QString &path);

    // Whether a stated density is a flatbed scanner's real one rather than a camera's or a
    // screen's default: 150 to 4800 dpi on both axes, and not 72 or 96.
    static bool LooksScanned(const ImageDensity &density);

    // How much of a file ReadFile looks at: the EXIF block lives in the first 64 KiB segment.
    static constexpr qint64 HeaderBytes = 256 * 1024;
};
