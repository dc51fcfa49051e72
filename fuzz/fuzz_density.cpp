// Fuzzes the reader of the density a picture file states (JFIF header, EXIF block through
// libexif, PNG pHYs chunk) and the stamping of a density into a JPEG stream: no overrun, no
// undefined behaviour, and a stamped stream states exactly what was stamped.
#include "DensityMetadata.h"

#include <QByteArray>

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<ImageDensity> read = CDensityMetadata::ReadHeader(bytes);
    if (read && !read->IsKnown()) {
        std::fprintf(stderr, "fuzz_density: an unknown density was read as stated\n");
        std::abort();
    }
    const ImageDensity stamped {7.5, 12.25};
    const QByteArray out = CDensityMetadata::StampJpeg(bytes, stamped);
    if (out != bytes) {
        const std::optional<ImageDensity> again = CDensityMetadata::ReadHeader(out);
        if (!again || std::abs(again->pixelsPerMmX - stamped.pixelsPerMmX) > 1e-3
            || std::abs(again->pixelsPerMmY - stamped.pixelsPerMmY) > 1e-3) {
            std::fprintf(stderr, "fuzz_density: a stamped stream does not state its density\n");
            std::abort();
        }
    }
    return 0;
}
