#pragma once

#include "ImageDensity.h"
#include "Product.h"

#include <QImage>
#include <QList>
#include <QString>

class CPictureMemory;

// One file of a package: its name inside the archive and the file it is read from.
struct PackageMember
{
    QString name;
    QString sourcePath;
};

// What the package needs of one photograph, copied out of the product so that its files can be
// made on another thread while the product itself is neither read nor changed.
struct PackageSourcePhoto
{
    int number = 0; // position in the product, from 1
    QString workingPath;
    QImage thumbnail;
    int resizeFlag = 0; // the resize choice its description item was written with
    double resizeScale = 0;
    // The measured photograph's density, stated in its full image and (scaled with their size)
    // in its renditions; unknown for an unmeasured one.
    ImageDensity density;
};

// Where the time of one photograph's files goes (measured on the thread that made them).
struct PhotoFileTimings
{
    double decodeMs = 0; // reading and decoding the working copy, once
    double renditionMs = 0; // scaling and writing every rendition from that decode
    double reencodeMs = 0; // writing the full image at quality 95
};

// Where the time of a save goes, photograph by photograph (for the benchmark). BuildPackage fills
// only descriptionMs, reencodeMs (there: its own decode and the encode) and archiveMs.
struct PackageTimings
{
    double descriptionMs = 0; // writing and adding the description
    QList<double> decodeMs;
    QList<double> renditionMs;
    QList<double> reencodeMs;
    QList<double> deflateMs; // compressing the photograph's members (SavePackage's workers)
    QList<double> archiveMs; // adding the photograph's members to the archive
    QList<double> waitMs; // the archive waiting for the photograph's files to be ready
};

// The package: the renditions of each photograph, the archive built from the description and
// those files, and the unpacking of a downloaded archive. Renditions and the re-encoded images
// are written into the temporary folder and stay there until it is next emptied.
class CPackageFiles
{
public:
    static constexpr int ColumnBoxWidth = 192;
    static constexpr int ColumnBoxHeight = 1024;
    static constexpr int SmallBoxWidth = 46;
    static constexpr int SmallBoxHeight = 75;
    static constexpr int FullImageQuality = 95;

    // Photograph number (from 1) as "vmt" (its in-memory thumbnail), "vmu" (fitted into
    // 192 x 1024), "vmv" (fitted into 46 x 75) and, when its resize flag is 1, "vi1" (fitted
    // into its pixel size times the resize scale, rounded), all JPEG at the encoder's default
    // quality, in that order; false at the first file that cannot be written.
    static bool WriteRenditions(const CProduct &product, int number, const QString &tempFolder);

    // The photograph as the package sees it, for WritePhotoFiles.
    static PackageSourcePhoto PhotoForPackage(const CProduct &product, int number);

    // Decodes the working copy once and writes from that one picture the renditions of
    // WriteRenditions and, with `reencode`, the full image at quality 95 as "_sav.jpg" (packed as
    // "vmi"). Touches no product and no shared state, so photographs may be prepared on several
    // threads at once. False at the first file that cannot be written. The decode's memory comes
    // from `memory` when given.
    static bool WritePhotoFiles(const PackageSourcePhoto &photo, const QString &itemId,
                                const QString &tempFolder, bool reencode,
                                PhotoFileTimings *timings = nullptr,
                                CPictureMemory *memory = nullptr);

    // The members in archive order: the description, then for each photograph its "vmi" (read
    // from the re-encoded "_sav.jpg"), "vmt", "vmu", "vmv" and, when flagged, "vi1".
    static QList<PackageMember> Members(const CProduct &product, const QString &tempFolder);
    // The members of one photograph, in archive order.
    static QList<PackageMember> PhotoMembers(const QString &itemId, int number, int resizeFlag,
                                             const QString &tempFolder);

    // Creates the archive and adds the members in order, re-encoding each working copy at
    // quality 95 just before its "vmi" member. Any failure deletes the archive. A product
    // without photographs gives an archive holding the description alone.
    static bool BuildPackage(const CProduct &product, const QString &archivePath,
                             const QString &tempFolder, PackageTimings *timings = nullptr);
    // The archive step alone: the given files, in order, compressed in parallel; any failure
    // deletes the archive.
    static bool PackFiles(const QString &archivePath, const QList<PackageMember> &members);

    // Whether the item id gives plain file names for every file of the package.
    static bool NamesAreSafe(const QString &itemId);

    // Unpacks every member into the download folder; nothing is ever placed outside it.
    static bool UnpackPackage(const QString &archivePath, const QString &downFolder);
};
