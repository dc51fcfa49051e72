#pragma once

#include "PackageFiles.h"
#include "ProductDescription.h"
#include "ScreenCalibration.h"

#include <QString>

#include <functional>

// The saving and opening sequences of a package, without dialogs and transfers: the main
// window calls these between its own steps (save options, item id, upload; item browser,
// download) and turns the results into its messages.
class CPackageFlows
{
public:
    enum class SaveResult {
        Saved,
        FilesFailed, // a rendition or the description could not be written: "파일저장 실패!"
        PackageFailed, // the archive could not be built: "zip 저장실패"
        Cancelled, // the progress callback asked to stop
    };

    struct SaveRequest
    {
        QString tempFolder;
        QString userId;
        QString pnsCd;
        QString serviceKey; // MakeServiceKey of the signed-in user
        ScreenCalibration calibration;
    };

    // With the item id known: the description (each photograph's item in product order), each
    // photograph's renditions and full image, then the archive "userid_pnscd_key" in the
    // temporary folder, whose path is handed back for the upload. Every file stays in the
    // temporary folder.
    //
    // Photographs are prepared (decoded, encoded and their members deflated) two at a time on a
    // private pool, a few ahead of this thread, which writes the finished ones in product order.
    // `progress` is called only on this thread: (0, total) before any work, then (done, total) with
    // done the photographs packed so far (total = Count()), and again every 0.1 s with the same
    // numbers while a photograph keeps it waiting, so a cancel is seen at the latest once the
    // photograph being packed is in. Returning false cancels: the workers stop after the photograph
    // they are on, the archive is deleted, files already written stay, and Cancelled is returned.
    // Nothing of the product changes unless the save succeeds; then each photograph's resize choice
    // is recorded in it, as the description was written with it. No widget or QPixmap is touched,
    // so this may run on a worker thread while the window waits.
    static SaveResult SavePackage(CProduct &product, const SaveRequest &request,
                                  QString *archivePath, PackageTimings *timings = nullptr,
                                  const std::function<bool(int done, int total)> &progress = {});

    enum class OpenResult {
        Opened,
        ArchiveUnreadable, // deleted; "파일을 열지 못했습니다."
        NotReadable, // the product is left empty; no message
        OtherItem, // the description names another item than the one chosen; product empty
    };

    // The downloaded archive is opened (when it cannot be, it is deleted), the download folder
    // emptied except for the archive, every member unpacked into it, and the description read
    // with the chosen item's id, which the description must name too: a package of another
    // item is refused rather than opened as that item, whose key the next save would use. On
    // any failure after the archive opened the product is empty.
    static OpenResult OpenPackage(CProduct &product, const QString &archivePath,
                                  const QString &downFolder, const QString &tempFolder,
                                  const QString &itemId,
                                  const CProductDescription::AcceptPhoto &accept = {});
};
