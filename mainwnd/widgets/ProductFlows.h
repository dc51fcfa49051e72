#pragma once

#include "MainSession.h"
#include "PackageFlows.h"

#include <functional>

class CProduct;
class QWidget;

// The sequences that move a whole product between the editor and the service: Open (item
// browser, download, read), Save (save options, item id, package, upload) and Preview. They
// reach dialogs only through the window's seams and report through its message and question
// calls, so they run the same under a test as for a user.
//
// A failed or cancelled step leaves the open product as it was: Open reads into a fresh product
// in a folder of its own and swaps it in only once it was read whole; Save restores the header
// it changed for the package and keeps the publication record unless the upload succeeded. The
// one thing a failed save keeps is an item id the service gave out, so the next save uses it.
class CProductFlows
{
public:
    static const char *const NoPhotosMessage; // "이미지를 등록하세요."
    static const char *const NoServiceMessage; // "서버와 열결되지 않습니다."
    static const char *const FilesFailedMessage; // "파일저장 실패!"
    static const char *const PackageFailedMessage; // "zip 저장실패"
    static const char *const ArchiveUnreadableMessage; // "파일을 열지 못했습니다."
    static const char *const NotReadableMessage; // "파일을 불러오지 못했습니다"
    static const char *const SaveFirstQuestion;
    static const char *const PreparingText;
    static const char *const UploadingText; // "파일을 저장 하고 있습니다."
    static const char *const CancellingText; // while a cancelled save winds down
    // The upload ended without the service's answer and without a Cancel.
    static const char *const UploadFailedMessage; // "파일을 전송 하지 못했습니다."

    // The downloaded package names another item than the one chosen.
    static const char *const OtherItemMessage;
    // The service gave an item id that cannot name the package's files.
    static const char *const BadAnswerMessage;

    // After a save: "저장했습니다." and, when a post was asked for, how it went.
    static const char *const SavedText;
    static const char *const PostedText;
    static const char *const NotPostedText;
    // Preview found no browser; the page's address follows the text.
    static const char *const NoBrowserMessage;

    struct Ui
    {
        std::function<void(const QString &text)> message;
        std::function<bool(const QString &question)> ask;
        // A short line that needs no answer (what has succeeded).
        std::function<void(const QString &text)> status;
    };

    CProductFlows(QWidget *window, const MainSession &session, const MainWindowSeams &seams, Ui ui);

    // True when a product was opened and now is `product` (the window rebuilds its views).
    bool Open(CProduct &product);
    // True when the package reached the service; the window then clears its modified flag.
    // The canvas must have been written back into the current photograph first.
    bool Save(CProduct &product, const ScreenCalibration &calibration);
    // Shows the product's page; a product the service does not have yet is saved first (after
    // asking) through `save`, the window's own save command.
    void Preview(CProduct &product, const std::function<bool()> &save);

    // Whether the service holds the product: it was opened from it or uploaded.
    static bool IsOnService(const CProduct &product);

private:
    // Builds the package and uploads it on one worker, under one progress dialog with one
    // Cancel; false when it did not reach the service (the user is told why, except after a
    // Cancel).
    bool PrepareAndUpload(CProduct &product, const CPackageFlows::SaveRequest &request,
                          CUploadResult &uploaded);

    QWidget *m_window;
    MainSession m_session;
    MainWindowSeams m_seams;
    Ui m_ui;
};
