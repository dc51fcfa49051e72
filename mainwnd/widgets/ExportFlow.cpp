/*
 * Exports the product's photographs at real size. AskAndExport offers the dialog seeded with the
 * last accepted choice. Export first writes the current photograph's pending edits back, then
 * turns the selected photographs into sources with their scale and runs CPhotoExport under a
 * progress dialog. Results come back as a status line counting written files and a single message
 * listing the failed and the unmeasured.
 */
#include "ExportFlow.h"

#include "ProductEditor.h"
#include "Prompts.h"
#include "WorkerProgress.h"

#include <QStandardPaths>

#include <cmath>

namespace {
const char *const kExportedText = "사진 %1장을 내보냈습니다.";
const char *const kExportFailedMessage = "다음 사진은 내보내지 못했습니다:";
const char *const kExportUnmeasuredMessage
    = "다음 사진은 실측 정보가 없어 실제 크기 없이 내보냈습니다:";
const char *const kExportingText = "사진을 내보내고 있습니다.";
} // namespace

CExportFlow::CExportFlow(QWidget *window, CProductEditor &editor, CPrompts &prompts,
                         std::function<void(const QString &)> status)
    : m_window(window)
    , m_editor(editor)
    , m_prompts(prompts)
    , m_status(std::move(status))
{ }

void CExportFlow::AskAndExport()
{
    // Without photographs or a current one nothing is asked.
    if (m_editor.Product().Count() == 0 || m_editor.CurrentPhoto() < 0)
        return;
    ExportChoice choice = m_lastChoice;
    // When no folder has been chosen yet, the user's Pictures folder is offered.
    if (choice.options.folder.isEmpty())
        choice.options.folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    CExportDlg dialog(choice, m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Stored only on acceptance, so a cancelled dialog leaves the previous choice to be offered
    // next time.
    m_lastChoice = dialog.Choice();
    Export(m_lastChoice);
}

CPhotoExport::Result CExportFlow::Export(const ExportChoice &choice)
{
    CPhotoExport::Result result;
    // The pixels go out as they are on screen: the current photograph's edits first.
    if (m_editor.CurrentPhoto() < 0
        || !m_editor.WriteBack(CProductEditor::WriteBackMode::ForSwitch))
        return result;
    const CProduct &product = m_editor.Product();
    std::vector<CPhotoExport::Source> sources;
    for (int i = 0; i < product.Count(); ++i) {
        // With allPhotos false only the current index passes, giving one source; otherwise every
        // photograph goes, in product order.
        if (!choice.allPhotos && i != product.currentPhoto)
            continue;
        const CImgFile *photo = product.PhotoAt(i);
        const double scale = photo->ImagePixelPerMilli;
        // A photograph gets a uniform density only when marked measured and its pixels per
        // millimetre is finite and positive: 11.8 gives Uniform(11.8), while NaN or 0 gives a
        // default ImageDensity. The third field is the 1-based position, so index 0 goes as 1.
        const bool measured = CProduct::IsMeasured(*photo) && std::isfinite(scale) && scale > 0;
        sources.push_back({photo->workingPath, photo->fileName, i + 1,
                           measured ? ImageDensity::Uniform(scale) : ImageDensity()});
    }
    const std::function<CPhotoExport::Result(const std::function<bool(int, int)> &)> work
        = [&sources, &choice](const std::function<bool(int, int)> &report) {
              return CPhotoExport::Run(sources, choice.options, report);
          };
    // The number of sources is the progress total.
    result = CWorkerProgress::Run(m_window, QString::fromUtf8(kExportingText), int(sources.size()),
                                  work);
    if (!result.written.isEmpty())
        m_status(QString::fromUtf8(kExportedText).arg(result.written.size()));
    QStringList problems;
    if (!result.failed.isEmpty())
        problems << QString::fromUtf8(kExportFailedMessage) + QLatin1Char('\n')
                + result.failed.join(QLatin1Char('\n'));
    if (!result.unmeasured.isEmpty())
        problems << QString::fromUtf8(kExportUnmeasuredMessage) + QLatin1Char('\n')
                + result.unmeasured.join(QLatin1Char('\n'));
    // Failures and unmeasured photographs share one prompt, their blocks separated by a blank
    // line.
    if (!problems.isEmpty())
        m_prompts.Tell(problems.join(QStringLiteral("\n\n")));
    return result;
}
