/*
 * Checks an uploaded zip package against the editor's naming and size rules before the service
 * stores it, and gathers what the service records about it. Inspect runs its checks in a fixed
 * order: the archive opens, its first member is "<id>.vmd", and every member name passes
 * IsMemberName and equals the raw name RawMemberNames reads straight from the central directory.
 * The declared sizes must also stay under the class bounds. Only then are the description and the
 * ".vmi" images unpacked into the caller's work folder and read with CProductDescription, whose
 * result fills the CPackageInfo. ItemIdOf repeats just the first-member step without unpacking
 * anything.
 */
#include "PackageCheck.h"

#include "PackageNames.h"
#include "Product.h"
#include "ProductDescription.h"
#include "RealSize.h"
#include "UbUnzip.h"
#include "XmlDocument.h"
#include "XmlNodes.h"
#include "ZipFormat.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStringList>

namespace {

// The visibility the editor's save options chose: "Y" public, "N" private, anything else (or no
// save options at all) a temporary save that nobody else is meant to see yet.
QChar Visibility(const QString &descriptionPath)
{
    CXmlDocument document;
    if (!document.Open(descriptionPath))
        return u'T';
    const QString tempSave = document.GetRoot()
                                 ->GetChild(QStringLiteral("saveOptions"))
                                 ->GetAttribute(QStringLiteral("tempSave"));
    if (tempSave == QLatin1String("Y"))
        return u'Y';
    if (tempSave == QLatin1String("N"))
        return u'N';
    return u'T';
}

// The member names exactly as the archive's central directory holds them, before any clean-up;
// empty when the directory cannot be read.
QStringList RawMemberNames(const QString &zipPath)
{
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads exactly length bytes at offset; a failed seek or a short read returns false, so a
    // truncated archive stops the walk instead of yielding a partial record.
    auto readAt = [&file](int64_t offset, int length, uint8_t *out) {
        return file.seek(offset)
            && file.read(reinterpret_cast<char *>(out), length) == static_cast<qint64>(length);
    };
    // The end record is searched for from the file size; a negative offset means none was found,
    // and no names are returned.
    const int64_t endAt = ZipFormat::FindEndRecord(file.size(), readAt);
    uint8_t record[ZipFormat::kCentralHeaderSize];
    ZipFormat::EndRecord end;
    if (endAt < 0 || !readAt(endAt, ZipFormat::kEndRecordSize, record)
        || !ZipFormat::ParseEndRecord(record, end))
        return {};
    QStringList names;
    // Central headers follow one another from the directory offset, entriesTotal of them; any
    // header that fails to read or parse, or names more than kMaxNameBytes, empties the whole list
    // so Inspect's count comparison fails.
    int64_t at = end.directoryOffset;
    for (int i = 0; i < end.entriesTotal; ++i) {
        ZipFormat::CentralHeader central;
        // One byte larger than the longest accepted name, and the length is checked before the
        // read below, so the read never runs past the buffer.
        QByteArray name(ZipFormat::kMaxNameBytes + 1, '\0');
        if (!readAt(at, ZipFormat::kCentralHeaderSize, record)
            || !ZipFormat::ParseCentralHeader(record, central)
            || central.nameLength > ZipFormat::kMaxNameBytes
            || !readAt(at + ZipFormat::kCentralHeaderSize, central.nameLength,
                       reinterpret_cast<uint8_t *>(name.data())))
            return {};
        // Only nameLength bytes are decoded, so the unused zero bytes of the buffer never enter
        // the name.
        names.append(QString::fromUtf8(name.constData(), central.nameLength));
        // The next header starts after this one's fixed part, name, extra field and comment: a
        // 9-byte name with a 24-byte extra field and no comment moves the position by
        // kCentralHeaderSize + 33.
        at += ZipFormat::kCentralHeaderSize + central.nameLength + central.extraLength
            + central.commentLength;
    }
    return names;
}

// How many photographs a description lists, or -1 when it does not read.
int DescribedPhotos(const QString &descriptionPath)
{
    CXmlDocument document;
    if (!document.Open(descriptionPath))
        return -1;
    const CXmlNodePtr list = document.GetRoot()
                                 ->GetChild(QStringLiteral("productBody"))
                                 ->GetChild(QStringLiteral("list"));
    // A missing list gives -1, so Inspect can tell an unreadable description from one that lists
    // no photographs.
    return list->IsNull() ? -1 : list->GetChildren()->GetCount();
}

} // namespace

bool CPackageCheck::IsItemId(const QString &itemId)
{
    // Eighteen digits at most keep every accepted id below 10^18, within a signed 64-bit integer.
    if (itemId.isEmpty() || itemId.size() > 18)
        return false;
    for (const QChar c : itemId) {
        // Only ASCII '0' to '9' pass, so signs, spaces and digits of other scripts are refused.
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool CPackageCheck::IsMemberName(const QString &itemId, const QString &name)
{
    // An invalid id refuses every name, and the generic file-name test runs before any pattern is
    // applied.
    if (!IsItemId(itemId) || !CPackageNames::IsSafeFileName(name))
        return false;
    if (name == CPackageNames::DescriptionFileName(itemId))
        return true;
    static const QRegularExpression photoMember(
        QStringLiteral("^_([0-9]{4,9})\\.(vmi|vmt|vmu|vmv|vi1)$"));
    // The id prefix is cut off and only the rest is matched, so "100001_0012.vmi" checks
    // "_0012.vmi" and captures "0012"; "100001_12345.vmi" also passes, having no leading zero.
    if (!name.startsWith(itemId))
        return false;
    const QRegularExpressionMatch match = photoMember.match(QStringView(name).mid(itemId.size()));
    // The number is written "%04d", so "0000" and "01234" never occur.
    return match.hasMatch() && match.captured(1).toInt() >= 1
        && (match.captured(1).size() == 4 || match.captured(1).at(0) != u'0');
}

bool CPackageCheck::ItemIdOf(const QString &zipPath, QString &itemId)
{
    // Cleared first, so a false return never leaves an id from an earlier call.
    itemId.clear();
    CUbUnzip unzip;
    ZipItem first;
    // Index 0 is the first member; its name minus ".vmd" is the candidate, so "100001.vmd" gives
    // "100001".
    if (!unzip.Open(zipPath) || !unzip.GetItem(0, first)
        || !first.name.endsWith(QLatin1String(".vmd")))
        return false;
    const QString id = first.name.left(first.name.size() - 4);
    if (!IsItemId(id))
        return false;
    itemId = id;
    return true;
}

bool CPackageCheck::Inspect(const QString &zipPath, const QString &workFolder, CPackageInfo &info,
                            QString *why)
{
    // Sets *why only when a pointer was passed, and always returns false so each check can return
    // its result directly.
    auto fail = [why](const char *text) {
        if (why)
            *why = QString::fromUtf8(text);
        return false;
    };
    // Reset before any check, so a failed inspection hands back an empty CPackageInfo.
    info = CPackageInfo();
    CUbUnzip unzip;
    if (!unzip.Open(zipPath))
        return fail("the package is not a zip archive");
    ZipItem count;
    // GetItem(-1) carries the member count in index; zero members, or a failed call, end the
    // check.
    if (!unzip.GetItem(-1, count) || count.index < 1)
        return fail("the package is empty");
    if (count.index > kMaxMembers)
        return fail("the package holds too many members");

    // The description comes first and names the item.
    ZipItem first;
    if (!unzip.GetItem(0, first) || !first.name.endsWith(QLatin1String(".vmd")))
        return fail("the package does not begin with its description");
    const QString itemId = first.name.left(first.name.size() - 4);
    if (!IsItemId(itemId))
        return fail("the description's name is not an item id");

    // Names are taken exactly as stored: "/1.vmd" or "1/../1.vmd" would read as "1.vmd" once
    // cleaned, but are stored and served under their raw names.
    const QStringList rawNames = RawMemberNames(zipPath);
    // The raw list must hold exactly one name per member, so rawNames.at(i) below lines up with
    // GetItem(i).
    if (rawNames.size() != count.index)
        return fail("the package's directory cannot be read");
    QHash<QString, int> members; // name -> index
    qint64 total = 0;
    for (int i = 0; i < count.index; ++i) {
        ZipItem item;
        if (!unzip.GetItem(i, item))
            return fail("a member of the package cannot be read");
        // A member is refused when attribute bit 0x10 is set, when its name fails IsMemberName, or
        // when the name CUbUnzip reports differs from the raw stored one.
        if ((item.attributes & 0x10) != 0 || !IsMemberName(itemId, item.name)
            || rawNames.at(i) != item.name)
            return fail("the package holds a member that is not named after its item");
        // The hash keeps each name's archive index for the unpacking steps below; a second member
        // of the same name is refused.
        if (members.contains(item.name))
            return fail("the package holds a member twice");
        // A single member is bounded before it joins the running total, which is checked after
        // every addition, so the loop stops at the first member that carries the sum past
        // kMaxUnpackedBytes.
        if (item.size > kMaxMemberBytes)
            return fail("a member of the package is too large");
        total += item.size;
        if (total > kMaxUnpackedBytes)
            return fail("the package unpacks to too many bytes");
        members.insert(item.name, i);
    }
    if (first.size > CXmlDocument::MaxFileSize)
        return fail("the description is too large");

    // Only what the reader needs is unpacked, each under the name checked above.
    const QString unpacked = workFolder + QStringLiteral("/package");
    const QString temp = workFolder + QStringLiteral("/temp");
    if (!QDir().mkpath(unpacked) || !QDir().mkpath(temp))
        return fail("the work folder cannot be made");
    // The full images are there twice (unpacked, and as the reader's working copies).
    const QStorageInfo disk(workFolder);
    // Unknown free space (an invalid volume or a negative count) skips the test; otherwise room
    // for twice the declared total plus 16 MiB is required, e.g. 100 MiB of members needs 216 MiB
    // free.
    if (disk.isValid() && disk.bytesAvailable() >= 0
        && disk.bytesAvailable() < 2 * total + 16LL * 1024 * 1024)
        return fail("the disk has no room to check the package");
    // Only the photographs the description lists may come with the package; nothing else is
    // unpacked or stored.
    if (unzip.UnzipItem(0, CPackageNames::InFolder(unpacked, first.name)) != 0)
        return fail("the description does not unpack");
    const int photoCount = DescribedPhotos(CPackageNames::InFolder(unpacked, first.name));
    if (photoCount < 0)
        return fail("the description cannot be read");
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        // Index 0 is the description and is skipped; for "100001_0003.vmi" the text after "<id>_"
        // up to the first dot is "0003", read as 3, which must not exceed photoCount.
        if (it.value() != 0
            && it.key().mid(itemId.size() + 1).section(u'.', 0, 0).toInt() > photoCount)
            return fail("the package holds a photograph its description does not list");
    }
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        // Only the ".vmi" members are written to disk; the other kinds are checked by name and
        // size only and stay inside the archive.
        if (!it.key().endsWith(QLatin1String(".vmi")))
            continue;
        if (unzip.UnzipItem(it.value(), CPackageNames::InFolder(unpacked, it.key())) != 0)
            return fail("a member of the package does not unpack");
    }
    unzip.Close();

    CProduct product;
    // The editor's reader takes the unpacked folder and uses temp for its working copies of the
    // images.
    if (!CProductDescription::ReadDescription(product, unpacked, itemId, temp))
        return fail("the description cannot be read");
    if (product.header.itemId != itemId)
        return fail("the description names another item");
    if (product.header.htmlDescription.size() > kMaxHtmlDescriptionChars)
        return fail("the HTML description is too long");

    CServiceItemSummary &summary = info.summary;
    summary.itemNm = product.header.title;
    QStringList categories;
    for (const CCategory *category : product.header.categories)
        categories.append(category->pathName);
    // Category path names are joined with ", " in the order the description lists them.
    summary.cateNm = categories.join(QStringLiteral(", "));
    summary.explanation = product.header.explanation;
    summary.htmlDescription = product.header.htmlDescription;
    // The visibility comes from a second read of the unpacked description's save options.
    summary.useTyp = Visibility(CPackageNames::InFolder(unpacked, first.name));
    summary.photoCnt = product.Count();
    const QString thumbnail = CPackageNames::MemberFileName(itemId, 1, QStringLiteral("vmt"));
    // The thumbnail is recorded only when the package carries the first photograph's ".vmt"
    // member; otherwise it stays empty.
    if (members.contains(thumbnail))
        summary.thumbnail = thumbnail;
    for (int i = 0; i < product.Count(); ++i) {
        const CImgFile &photo = *product.PhotoAt(i);
        CServicePhoto stored;
        // Photographs are numbered from 1 in the reader's order, each stored under its ".vmi"
        // member name.
        stored.number = i + 1;
        stored.member = CPackageNames::MemberFileName(itemId, i + 1, QStringLiteral("vmi"));
        const QSize pixels = CProductDescription::PhotoPixelSize(photo.workingPath);
        stored.widthPx = pixels.width();
        stored.heightPx = pixels.height();
        stored.x1 = photo.MeasureX1;
        stored.y1 = photo.MeasureY1;
        stored.x2 = photo.MeasureX2;
        stored.y2 = photo.MeasureY2;
        stored.lengthMm = photo.LengthMm;
        // measuredCnt counts the photographs for which CRealSize::SizeMm accepts the pixel size,
        // the two measuring points and the length.
        if (CRealSize::SizeMm(pixels, {stored.x1, stored.y1}, {stored.x2, stored.y2},
                              stored.lengthMm))
            ++summary.measuredCnt;
        info.photos.append(stored);
    }
    product.Clear();
    // The id is set last, so only a fully filled CPackageInfo carries one.
    info.itemId = itemId;
    return true;
}
