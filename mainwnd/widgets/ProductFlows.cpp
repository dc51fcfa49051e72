#include "ProductFlows.h"

#include "FileDownloadDlg.h"
#include "HttpUp.h"
#include "OpenItem.h"
#include "Product.h"
#include "ServiceApi.h"
#include "ServiceKey.h"
#include "ServiceUrls.h"
#include "UpThread.h"
#include "WorkerProgress.h"
#include "WorkingFolders.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include <algorithm>

Q_LOGGING_CATEGORY(lcFlows, "vm.mainwnd.flows", QtWarningMsg)

const char *const CProductFlows::NoPhotosMessage = "이미지를 등록하세요.";
const char *const CProductFlows::NoServiceMessage = "서버와 열결되지 않습니다.";
const char *const CProductFlows::FilesFailedMessage = "파일저장 실패!";
const char *const CProductFlows::PackageFailedMessage = "zip 저장실패";
const char *const CProductFlows::ArchiveUnreadableMessage = "파일을 열지 못했습니다.";
const char *const CProductFlows::NotReadableMessage = "파일을 불러오지 못했습니다";
const char *const CProductFlows::SaveFirstQuestion
    = "컨텐츠 저장 후 사용할 수있습니다.\n컨텐츠를 저장 하시겠습니까?";
const char *const CProductFlows::PreparingText = "저장할 파일을 만들고 있습니다.";
const char *const CProductFlows::SavedText = "저장했습니다.";
const char *const CProductFlows::PostedText = "페이스북에 올렸습니다.";
const char *const CProductFlows::NotPostedText = "페이스북에는 올리지 못했습니다.";
const char *const CProductFlows::NoBrowserMessage
    = "웹 브라우저를 열지 못했습니다. 아래 주소를 브라우저에 붙여 넣으세요.";
const char *const CProductFlows::CancellingText = "저장을 취소하고 있습니다.";
const char *const CProductFlows::UploadingText = "파일을 저장 하고 있습니다.";
const char *const CProductFlows::UploadFailedMessage = "파일을 전송 하지 못했습니다.";
const char *const CProductFlows::OtherItemMessage
    = "선택한 상품과 다른 상품의 패키지여서 열지 않았습니다.";
const char *const CProductFlows::BadAnswerMessage
    = "서버가 잘못된 상품 번호를 보냈습니다. 잠시 후 다시 시도하세요.";

namespace {

// The wait cursor for as long as a step that blocks on the service runs.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

CProductFlows::CProductFlows(QWidget *window, const MainSession &session,
                             const MainWindowSeams &seams, Ui ui)
    : m_window(window)
    , m_session(session)
    , m_seams(seams)
    , m_ui(std::move(ui))
{ }

bool CProductFlows::IsOnService(const CProduct &product)
{
    return !product.header.itemId.isEmpty()
        && (product.state == CProduct::OpenedProduct || product.publication.success != 0);
}

bool CProductFlows::Open(CProduct &product)
{
    COpenItem item;
    if (!m_seams.chooseItem || !m_seams.chooseItem(m_window, item) || item.itemId.isEmpty())
        return false;
    // The chosen item's id names the files of its package; one that is no plain file name is
    // not asked for.
    if (!CPackageFiles::NamesAreSafe(item.itemId)) {
        qCWarning(lcFlows) << "item id not usable as a file name:" << item.itemId;
        m_ui.message(QString::fromUtf8(BadAnswerMessage));
        return false;
    }

    // The download and the photographs of the product to come live in a folder of their own,
    // made for this open: nothing of the open product, nor a file its undo history still
    // holds, is touched before the new one has been read whole.
    const QString folder = CWorkingFolders::MakeOpenFolder(m_session.tempFolder);
    const QString down
        = folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("__down__"));
    if (down.isEmpty() || !QDir().mkpath(down)) {
        qCWarning(lcFlows) << "cannot make a folder for the product in" << m_session.tempFolder;
        if (!folder.isEmpty())
            CWorkingFolders::RemoveTree(folder);
        m_ui.message(QString::fromUtf8(NotReadableMessage));
        return false;
    }

    const QString archive = QDir(down).filePath(QStringLiteral("item.dat"));
    {
        CFileDownloadDlg download(m_window);
        download.url = ServiceUrls::Download(m_session.serviceHost, item.itemId, m_session.userId,
                                             m_session.loginKey);
        download.localPath = archive;
        if (download.exec() != QDialog::Accepted) {
            CWorkingFolders::RemoveTree(folder);
            if (!download.errorText.isEmpty())
                m_ui.message(download.errorText);
            return false;
        }
    }

    CProduct opened;
    CPackageFlows::OpenResult result = CPackageFlows::OpenResult::NotReadable;
    {
        // Unpacking and the thumbnails take a moment on this thread, with no dialog up.
        WaitCursor wait;
        result = CPackageFlows::OpenPackage(opened, archive, down, folder, item.itemId);
    }
    if (result != CPackageFlows::OpenResult::Opened) {
        qCWarning(lcFlows) << "package of" << item.itemId << "not read:" << int(result);
        CWorkingFolders::RemoveTree(folder);
        const char *text = NotReadableMessage;
        if (result == CPackageFlows::OpenResult::ArchiveUnreadable)
            text = ArchiveUnreadableMessage;
        else if (result == CPackageFlows::OpenResult::OtherItem)
            text = OtherItemMessage;
        m_ui.message(QString::fromUtf8(text));
        return false;
    }
    // The item the user chose decides where the next save goes, with its keys.
    opened.header.itemId = item.itemId;
    opened.publication.key1 = item.key1;
    opened.publication.key2 = item.key2;
    opened.publication.key3 = item.key3;
    if (opened.header.publication == Publication::Unknown)
        opened.header.publication = item.PublicationOf();
    opened.modified = false;
    product.Swap(opened);
    // The product that was open is gone (the window forgets its history next): its working
    // copies, downloaded files and folder with it.
    CWorkingFolders::EmptyTempFolder(m_session.tempFolder);
    CWorkingFolders::EmptyDownFolder(m_session.downFolder);
    CWorkingFolders::RemoveOpenFolders(m_session.tempFolder, folder);
    return true;
}

bool CProductFlows::Save(CProduct &product, const ScreenCalibration &calibration)
{
    if (product.state == CProduct::NoProduct)
        return false;
    if (product.Count() == 0) {
        m_ui.message(QString::fromUtf8(NoPhotosMessage));
        return false;
    }
    Publication publication = product.header.publication;
    bool postToSocial = false;
    if (!m_seams.chooseSaveOptions
        || !m_seams.chooseSaveOptions(m_window, publication, postToSocial))
        return false;

    if (product.header.itemId.isEmpty()) {
        QString itemId;
        bool got = false;
        {
            WaitCursor wait;
            got = GetProductKeyWithServiceKey(m_session.serviceHost, m_session.userId,
                                              m_session.loginKey, m_session.pnsCd, itemId);
        }
        if (!got) {
            m_ui.message(QString::fromUtf8(NoServiceMessage));
            return false;
        }
        // The id names the package's files: one that cannot would fail every save from now on.
        if (!CPackageFiles::NamesAreSafe(itemId)) {
            qCWarning(lcFlows) << "the service gave an item id that is no file name:" << itemId;
            m_ui.message(QString::fromUtf8(BadAnswerMessage));
            return false;
        }
        // Kept whatever happens next: the service has given this id out for this product.
        product.header.itemId = itemId;
    }

    const CItemInfo headerBefore(product.header);
    product.header.saveOptionsSet = 1;
    product.header.publication = publication;

    CPackageFlows::SaveRequest request;
    request.tempFolder = m_session.tempFolder;
    request.userId = m_session.userId;
    request.pnsCd = m_session.pnsCd;
    request.serviceKey = m_session.loginKey;
    request.calibration = calibration;
    CUploadResult uploaded;
    if (!PrepareAndUpload(product, request, uploaded)) {
        product.header = headerBefore;
        return false;
    }
    product.publication = uploaded;
    QString done = QString::fromUtf8(SavedText);
    if (postToSocial && m_seams.postToSocial) {
        done += QLatin1Char(' ')
            + QString::fromUtf8(m_seams.postToSocial(m_window, product) ? PostedText
                                                                        : NotPostedText);
    }
    if (m_ui.status)
        m_ui.status(done);
    return true;
}

namespace {

// What the save's worker reached.
struct SaveOutcome
{
    CPackageFlows::SaveResult prepared = CPackageFlows::SaveResult::Cancelled;
    bool uploaded = false;
    bool cancelled = false;
    QString error; // the service's refusal; empty when it said nothing
    CUploadResult result;
};

// The upload's share of the progress bar, in steps after one step per photograph.
constexpr int kUploadSteps = 100;

} // namespace

bool CProductFlows::PrepareAndUpload(CProduct &product, const CPackageFlows::SaveRequest &request,
                                     CUploadResult &uploaded)
{
    // Renditions, re-encoding, the archive and the upload run on one worker; until it ends the
    // window takes no input (a click could delete or switch the photograph being packed, a New
    // or an Open replace the product).
    const int photos = product.Count();
    const int steps = photos + kUploadSteps;
    const QString url = ServiceUrls::Upload(m_session.serviceHost);
    const QString remoteName = FromCodePage949(
        ServiceUrls::UploadFileName(m_session.userId, m_session.pnsCd, m_session.loginKey));
    const std::function<SaveOutcome(const std::function<bool(int, int)> &)> work
        = [&product, &request, &url, &remoteName, photos,
           steps](const std::function<bool(int, int)> &report) {
              SaveOutcome outcome;
              QString archive;
              outcome.prepared = CPackageFlows::SavePackage(
                  product, request, &archive, nullptr,
                  [&report, steps](int done, int) { return report(done, steps); });
              if (outcome.prepared != CPackageFlows::SaveResult::Saved) {
                  outcome.cancelled = outcome.prepared == CPackageFlows::SaveResult::Cancelled;
                  return outcome;
              }
              qint32 total = 1;
              CHttpUp http([&total](qint32 bytes) { total = std::max<qint32>(bytes, 1); },
                           [&](qint32 sent) {
                               const int step = photos + int(qint64(sent) * kUploadSteps / total);
                               if (report(step, steps))
                                   return true;
                               outcome.cancelled = true;
                               return false;
                           });
              if (!report(photos, steps)) {
                  outcome.cancelled = true;
                  return outcome;
              }
              QByteArray answer;
              if (http.SendFile(remoteName, archive, url, answer))
                  outcome.uploaded = CUpThread::ReadAnswer(answer, outcome.result, outcome.error);
              return outcome;
          };
    const SaveOutcome outcome = CWorkerProgress::Run(
        m_window, QString::fromUtf8(PreparingText), steps, work, QString::fromUtf8(CancellingText),
        [photos](int done) {
            return QString::fromUtf8(done < photos ? PreparingText : UploadingText);
        });
    if (outcome.uploaded) {
        uploaded = outcome.result;
        return true;
    }
    if (outcome.cancelled)
        return false;
    switch (outcome.prepared) {
    case CPackageFlows::SaveResult::FilesFailed:
        qCWarning(lcFlows) << "package not prepared: a file could not be written";
        m_ui.message(QString::fromUtf8(FilesFailedMessage));
        return false;
    case CPackageFlows::SaveResult::PackageFailed:
        qCWarning(lcFlows) << "package not prepared: the archive could not be built";
        m_ui.message(QString::fromUtf8(PackageFailedMessage));
        return false;
    case CPackageFlows::SaveResult::Saved:
    case CPackageFlows::SaveResult::Cancelled:
        break;
    }
    qCWarning(lcFlows) << "upload did not reach the service:" << outcome.error;
    m_ui.message(outcome.error.isEmpty() ? QString::fromUtf8(UploadFailedMessage) : outcome.error);
    return false;
}

void CProductFlows::Preview(CProduct &product, const std::function<bool()> &save)
{
    if (product.state == CProduct::NoProduct)
        return;
    if (!IsOnService(product)) {
        if (!m_ui.ask(QString::fromUtf8(SaveFirstQuestion)) || !save || !save())
            return;
    }
    const QUrl url(ServiceUrls::Preview(m_session.serviceHost, product.header.itemId,
                                        product.publication.key1));
    // Only a web page is handed to the desktop: a host read from the settings cannot turn it
    // into a command or a local file.
    if (!url.isValid()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        qCWarning(lcFlows) << "not a web page:" << url;
        return;
    }
    const bool shown
        = m_seams.openUrl ? m_seams.openUrl(m_window, url) : QDesktopServices::openUrl(url);
    if (!shown) {
        // No browser on this desktop: the address, to copy into one.
        qCWarning(lcFlows) << "no browser showed" << url;
        m_ui.message(QString::fromUtf8(NoBrowserMessage) + QLatin1Char('\n')
                     + url.toString(QUrl::FullyEncoded));
    }
}
