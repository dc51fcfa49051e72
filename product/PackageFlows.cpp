#include "PackageFlows.h"

#include "PackageFiles.h"
#include "PackageNames.h"
#include "PictureMemory.h"
#include "ProductLog.h"
#include "UbUnzip.h"
#include "UbZip.h"
#include "WorkingFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

namespace {

// Two workers keep both cores busy decoding, encoding and deflating; this thread meanwhile writes
// the photographs already prepared into the archive.
constexpr int kWorkers = 2;
// How long a waiting save goes without asking its caller whether to go on.
constexpr std::chrono::milliseconds kProgressInterval(100);

// How many photographs may be prepared ahead of the one being written: enough to keep every
// worker busy while this thread writes, few enough that their compressed members stay small.
constexpr int kPhotosAhead = kWorkers + 1;

// What a worker hands back for one photograph: its files written and its members compressed.
struct PreparedPhoto
{
    bool written = false;
    PhotoFileTimings timings;
    double deflateMs = 0;
    std::vector<std::shared_ptr<ZipPreparedEntry>> members;
};

double MsSince(QElapsedTimer &timer)
{
    const double ms = timer.nsecsElapsed() / 1e6;
    timer.restart();
    return ms;
}

} // namespace

CPackageFlows::SaveResult CPackageFlows::SavePackage(CProduct &product, const SaveRequest &request,
                                                     QString *archivePath, PackageTimings *timings,
                                                     const std::function<bool(int, int)> &progress)
{
    const QString itemId = product.header.itemId;
    const QString &tempFolder = request.tempFolder;
    if (!CPackageFiles::NamesAreSafe(itemId))
        return SaveResult::FilesFailed;
    const QString archiveName
        = CPackageNames::ArchiveFileName(request.userId, request.pnsCd, request.serviceKey);
    if (!CPackageNames::IsSafeFileName(archiveName))
        return SaveResult::PackageFailed;
    const int total = product.Count();
    const auto goOn = [&progress, total](int done) {
        return !progress || progress(done, total);
    };
    if (!goOn(0))
        return SaveResult::Cancelled;
    QDir().mkpath(tempFolder);

    // WriteItem records its resize choice in the photograph. The choice goes with the
    // photograph's job and the product gets its old values back until the save has succeeded.
    QElapsedTimer timer;
    timer.start();
    QList<PackageSourcePhoto> photos;
    QString text = CProductDescription::WriteHead(product.header);
    for (int n = 1; n <= total; ++n) {
        CImgFile &photo = *product.PhotoAt(n - 1);
        const int oldFlag = photo.resizeFlag;
        const double oldScale = photo.resizeScale;
        text += CProductDescription::WriteItem(photo, request.calibration);
        photos.append(CPackageFiles::PhotoForPackage(product, n));
        photo.resizeFlag = oldFlag;
        photo.resizeScale = oldScale;
    }
    text += CProductDescription::WriteTail();
    // A description that cannot be written must not let an older one of the same name be packed.
    const QString descriptionName = CPackageNames::DescriptionFileName(itemId);
    const QString descriptionPath = CPackageNames::InFolder(tempFolder, descriptionName);
    if (!CProductDescription::SaveDescriptionFile(descriptionPath, text)) {
        QFile::remove(descriptionPath);
        return SaveResult::FilesFailed;
    }

    const QString path = CPackageNames::InFolder(tempFolder, archiveName);
    CUbZip zip;
    const auto abandon = [&zip, &path](SaveResult result) {
        zip.Close();
        QFile::remove(path);
        return result;
    };
    if (!zip.Create(path) || !zip.AddFile(descriptionName, descriptionPath))
        return abandon(SaveResult::PackageFailed);
    if (timings)
        timings->descriptionMs = MsSince(timer);

    // Workers own copies of everything they read, so a cancel cannot leave one pointing at this
    // frame; the guard still waits for them, so none writes into the temporary folder after
    // the save returned. Each worker also deflates its photograph's members, so this thread only
    // writes them in order; photographs are handed out a few ahead of the writing, which bounds
    // the compressed members held at once.
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    // A worker's decode takes over the memory of the one before (a product's photographs are
    // usually of one size); one block a worker stays between them.
    const auto memory = std::make_shared<CPictureMemory>(kWorkers);
    QThreadPool pool;
    pool.setMaxThreadCount(kWorkers);
    std::vector<std::future<PreparedPhoto>> prepared;
    prepared.reserve(size_t(total));
    const auto handOut = [&](int n) {
        const PackageSourcePhoto &photo = photos[n - 1];
        auto job = std::make_shared<std::packaged_task<PreparedPhoto()>>(
            [photo, itemId, tempFolder = QString(tempFolder), stop, memory] {
                PreparedPhoto result;
                if (stop->load())
                    return result;
                result.written = CPackageFiles::WritePhotoFiles(photo, itemId, tempFolder, true,
                                                                &result.timings, memory.get());
                QElapsedTimer deflating;
                deflating.start();
                const QList<PackageMember> members = CPackageFiles::PhotoMembers(
                    itemId, photo.number, photo.resizeFlag, tempFolder);
                for (const PackageMember &member : members) {
                    if (!result.written || stop->load())
                        break;
                    result.members.push_back(CUbZip::Prepare(member.name, member.sourcePath));
                }
                result.deflateMs = MsSince(deflating);
                return result;
            });
        prepared.push_back(job->get_future());
        pool.start([job] { (*job)(); });
    };
    const auto finishWorkers = qScopeGuard([&pool, &stop] {
        stop->store(true);
        pool.clear();
        pool.waitForDone();
    });
    for (int n = 1; n <= std::min(total, kPhotosAhead); ++n)
        handOut(n);

    for (int n = 1; n <= total; ++n) {
        std::future<PreparedPhoto> &ready = prepared[size_t(n - 1)];
        timer.restart();
        while (ready.wait_for(kProgressInterval) != std::future_status::ready) {
            if (!goOn(n - 1))
                return abandon(SaveResult::Cancelled);
        }
        const PreparedPhoto result = ready.get();
        const double waited = MsSince(timer);
        if (!result.written)
            return abandon(SaveResult::FilesFailed);
        if (n + kPhotosAhead <= total)
            handOut(n + kPhotosAhead);
        for (const std::shared_ptr<ZipPreparedEntry> &member : result.members) {
            if (!zip.AddPrepared(*member))
                return abandon(SaveResult::PackageFailed);
        }
        if (timings) {
            timings->decodeMs.append(result.timings.decodeMs);
            timings->renditionMs.append(result.timings.renditionMs);
            timings->reencodeMs.append(result.timings.reencodeMs);
            timings->deflateMs.append(result.deflateMs);
            timings->waitMs.append(waited);
            timings->archiveMs.append(MsSince(timer));
        }
        if (!goOn(n))
            return abandon(SaveResult::Cancelled);
    }
    if (!zip.Close()) {
        QFile::remove(path);
        return SaveResult::PackageFailed;
    }

    for (int n = 1; n <= total; ++n) {
        CImgFile &photo = *product.PhotoAt(n - 1);
        photo.resizeFlag = photos[n - 1].resizeFlag;
        photo.resizeScale = photos[n - 1].resizeScale;
    }
    if (archivePath)
        *archivePath = path;
    return SaveResult::Saved;
}

CPackageFlows::OpenResult CPackageFlows::OpenPackage(CProduct &product, const QString &archivePath,
                                                     const QString &downFolder,
                                                     const QString &tempFolder,
                                                     const QString &itemId,
                                                     const CProductDescription::AcceptPhoto &accept)
{
    product.Clear();
    CUbUnzip unzip;
    if (!unzip.Open(archivePath)) {
        qCInfo(lcProduct) << "not an archive:" << archivePath;
        QFile::remove(archivePath);
        return OpenResult::ArchiveUnreadable;
    }
    CWorkingFolders::EmptyDownFolder(downFolder, archivePath);
    const bool unpacked = unzip.ExtractAll(downFolder);
    unzip.Close();
    // An archive that could not be unpacked whole is not read at all: its description could
    // name members that never arrived, or older files left from another package.
    if (!unpacked) {
        qCInfo(lcProduct) << "archive not unpacked whole:" << archivePath;
        return OpenResult::NotReadable;
    }
    if (!CProductDescription::ReadDescription(product, downFolder, itemId, tempFolder, accept)) {
        qCInfo(lcProduct) << "description of" << itemId << "not read from" << downFolder;
        product.Clear();
        return OpenResult::NotReadable;
    }
    if (product.header.itemId.trimmed() != itemId) {
        qCWarning(lcProduct) << "package chosen as" << itemId << "names item"
                             << product.header.itemId;
        product.Clear();
        return OpenResult::OtherItem;
    }
    product.header.itemId = itemId;
    return OpenResult::Opened;
}
