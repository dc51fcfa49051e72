#include "PackageFiles.h"

#include "ImageFiles.h"
#include "PackageNames.h"
#include "ScreenCalibration.h"
#include "UbUnzip.h"
#include "UbZip.h"

#include <QElapsedTimer>
#include <QFile>

#include <cmath>

namespace {

const QString kJpeg = QStringLiteral("jpg");

QString MemberPath(const QString &tempFolder, const QString &itemId, int number,
                   const char *extension)
{
    return CPackageNames::InFolder(
        tempFolder, CPackageNames::MemberFileName(itemId, number, QLatin1String(extension)));
}

QString SavedImagePath(const QString &tempFolder, const QString &itemId, int number)
{
    return CPackageNames::InFolder(tempFolder, CPackageNames::SavedImageFileName(itemId, number));
}

// A rendition states the density of the photograph scaled by its own size. Like every file made
// here for the package, it is made again by each save: nothing waits for the disk.
bool SaveRendition(const QImage &image, const QString &path, const ImageDensity &photoDensity,
                   QSize photoSize)
{
    return !image.isNull()
        && SaveImageFile(0, image, path, kJpeg, photoDensity.ForRendition(photoSize, image.size()),
                         FileWrite::Scratch);
}

// The decoded picture fitted into the box, over white where it is transparent. The size is always
// the one the rule gives for the whole picture; the pixels come from the smallest picture already
// made (opaque, smallest first) that is smaller than the decode yet at least twice that size each
// way: area averaging from there looks the same and skips most of the work.
QImage Rendition(const QImage &decoded, int boxWidth, int boxHeight, const QList<QImage> &made)
{
    const QSize size = FitSizeInBox(decoded.size(), boxWidth, boxHeight);
    if (size.isEmpty())
        return {};
    for (const QImage &picture : made) {
        if (picture.format() == QImage::Format_RGB32 && picture.width() < decoded.width()
            && picture.width() >= 2 * size.width() && picture.height() >= 2 * size.height())
            return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return ScaleImageToFit(decoded, boxWidth, boxHeight);
}

double MsSince(QElapsedTimer &timer)
{
    const double ms = timer.nsecsElapsed() / 1e6;
    timer.restart();
    return ms;
}

// Deletes the archive when a build step failed.
bool Abandon(CUbZip &zip, const QString &archivePath)
{
    zip.Close();
    QFile::remove(archivePath);
    return false;
}

} // namespace

bool CPackageFiles::WriteRenditions(const CProduct &product, int number, const QString &tempFolder)
{
    if (number < 1 || number > product.Count())
        return false;
    return WritePhotoFiles(PhotoForPackage(product, number), product.header.itemId, tempFolder,
                           false);
}

PackageSourcePhoto CPackageFiles::PhotoForPackage(const CProduct &product, int number)
{
    const CImgFile &photo = *product.PhotoAt(number - 1);
    const double scale = photo.ImagePixelPerMilli;
    const ImageDensity density = CProduct::IsMeasured(photo) && std::isfinite(scale) && scale > 0
        ? ImageDensity::Uniform(scale)
        : ImageDensity();
    return {number,           photo.workingPath, photo.thumbnail,
            photo.resizeFlag, photo.resizeScale, density};
}

bool CPackageFiles::WritePhotoFiles(const PackageSourcePhoto &photo, const QString &itemId,
                                    const QString &tempFolder, bool reencode,
                                    PhotoFileTimings *timings, CPictureMemory *memory)
{
    if (photo.number < 1 || !NamesAreSafe(itemId))
        return false;
    QElapsedTimer timer;
    timer.start();
    // One full decode feeds everything: scaling it down takes a few milliseconds, while a second
    // decode at a reduced DCT scale still pays for the whole entropy decoding (bench_package).
    QImage decoded;
    {
        QByteArray bytes;
        if (ReadImageFileBytes(photo.workingPath, &bytes))
            decoded = DecodeUprightImage(bytes, QSize(), memory);
    }
    if (decoded.isNull())
        return false;
    PhotoFileTimings spent;
    spent.decodeMs = MsSince(timer);

    // Renditions are made largest first so that each smaller one can be scaled from a picture
    // already made rather than from the whole decode.
    QList<QImage> made; // smallest first
    QImage resized;
    if (photo.resizeFlag == 1) {
        const int boxWidth = RoundHalfUp(photo.resizeScale * decoded.width());
        const int boxHeight = RoundHalfUp(photo.resizeScale * decoded.height());
        resized = ScaleImageToFit(decoded, boxWidth, boxHeight);
        made.prepend(resized);
    }
    const QImage column = Rendition(decoded, ColumnBoxWidth, ColumnBoxHeight, made);
    made.prepend(column);
    const QImage small = Rendition(decoded, SmallBoxWidth, SmallBoxHeight, made);

    const int number = photo.number;
    const ImageDensity &density = photo.density;
    const QSize size = decoded.size();
    if (!SaveRendition(photo.thumbnail, MemberPath(tempFolder, itemId, number, "vmt"), density,
                       size)
        || !SaveRendition(column, MemberPath(tempFolder, itemId, number, "vmu"), density, size)
        || !SaveRendition(small, MemberPath(tempFolder, itemId, number, "vmv"), density, size))
        return false;
    if (photo.resizeFlag == 1
        && !SaveRendition(resized, MemberPath(tempFolder, itemId, number, "vi1"), density, size))
        return false;
    spent.renditionMs = MsSince(timer);

    if (reencode) {
        // The full image is the working picture: opaque RGB32 with the alpha dropped, as
        // LoadImageCopy gives it.
        if (decoded.format() != QImage::Format_RGB32)
            decoded = decoded.convertToFormat(QImage::Format_RGB32);
        if (!SaveImageFile(FullImageQuality, decoded, SavedImagePath(tempFolder, itemId, number),
                           kJpeg, density, FileWrite::Scratch))
            return false;
        spent.reencodeMs = MsSince(timer);
    }
    if (timings)
        *timings = spent;
    return true;
}

QList<PackageMember> CPackageFiles::Members(const CProduct &product, const QString &tempFolder)
{
    const QString &itemId = product.header.itemId;
    QList<PackageMember> members;
    const QString description = CPackageNames::DescriptionFileName(itemId);
    members.append({description, CPackageNames::InFolder(tempFolder, description)});
    for (int n = 1; n <= product.Count(); ++n)
        members += PhotoMembers(itemId, n, product.PhotoAt(n - 1)->resizeFlag, tempFolder);
    return members;
}

QList<PackageMember> CPackageFiles::PhotoMembers(const QString &itemId, int number, int resizeFlag,
                                                 const QString &tempFolder)
{
    QList<const char *> extensions = {"vmi", "vmt", "vmu", "vmv"};
    if (resizeFlag == 1)
        extensions.append("vi1");
    QList<PackageMember> members;
    for (const char *extension : extensions) {
        const QString name
            = CPackageNames::MemberFileName(itemId, number, QLatin1String(extension));
        const QString source = qstrcmp(extension, "vmi") == 0
            ? SavedImagePath(tempFolder, itemId, number)
            : CPackageNames::InFolder(tempFolder, name);
        members.append({name, source});
    }
    return members;
}

bool CPackageFiles::BuildPackage(const CProduct &product, const QString &archivePath,
                                 const QString &tempFolder, PackageTimings *timings)
{
    const QString &itemId = product.header.itemId;
    if (!NamesAreSafe(itemId))
        return false;
    const QList<PackageMember> members = Members(product, tempFolder);
    CUbZip zip;
    if (!zip.Create(archivePath))
        return Abandon(zip, archivePath);
    QElapsedTimer timer;
    timer.start();
    if (!zip.AddFile(members[0].name, members[0].sourcePath))
        return Abandon(zip, archivePath);
    if (timings)
        timings->descriptionMs = MsSince(timer);

    qsizetype next = 1;
    for (int n = 1; n <= product.Count(); ++n) {
        timer.restart();
        const QImage full = LoadImageCopy(product.PhotoAt(n - 1)->workingPath);
        if (full.isNull()
            || !SaveImageFile(FullImageQuality, full, SavedImagePath(tempFolder, itemId, n), kJpeg,
                              PhotoForPackage(product, n).density, FileWrite::Scratch))
            return Abandon(zip, archivePath);
        if (timings)
            timings->reencodeMs.append(MsSince(timer));
        const int memberCount = product.PhotoAt(n - 1)->resizeFlag == 1 ? 5 : 4;
        for (int m = 0; m < memberCount; ++m, ++next) {
            if (!zip.AddFile(members[next].name, members[next].sourcePath))
                return Abandon(zip, archivePath);
        }
        if (timings)
            timings->archiveMs.append(MsSince(timer));
    }
    if (!zip.Close()) {
        QFile::remove(archivePath);
        return false;
    }
    return true;
}

bool CPackageFiles::PackFiles(const QString &archivePath, const QList<PackageMember> &members)
{
    QList<CUbZip::Source> sources;
    for (const PackageMember &member : members)
        sources.append({member.name, member.sourcePath});
    CUbZip zip;
    if (!zip.Create(archivePath) || !zip.AddFiles(sources))
        return Abandon(zip, archivePath);
    if (!zip.Close()) {
        QFile::remove(archivePath);
        return false;
    }
    return true;
}

bool CPackageFiles::NamesAreSafe(const QString &itemId)
{
    return CPackageNames::IsSafeFileName(CPackageNames::DescriptionFileName(itemId))
        && CPackageNames::IsSafeFileName(CPackageNames::SavedImageFileName(itemId, 1));
}

bool CPackageFiles::UnpackPackage(const QString &archivePath, const QString &downFolder)
{
    CUbUnzip unzip;
    if (!unzip.Open(archivePath))
        return false;
    const bool unpacked = unzip.ExtractAll(downFolder);
    unzip.Close();
    return unpacked;
}
