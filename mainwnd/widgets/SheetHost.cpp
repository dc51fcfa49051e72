#include "SheetHost.h"

#include "ImgFile.h"
#include "MainSession.h"
#include "ProductEditor.h"
#include "SheetCardMeasureDlg.h"
#include "SheetMeasureDlg.h"
#include "SheetPrint.h"
#include "SheetThumbOrderDlg.h"

namespace {

// The monitor-diagonal seams of the window, as the calibration screen takes them.
void HandMonitorInch(CSheetCardMeasureDlg &screen, const MainWindowSeams &seams)
{
    screen.loadMonitorInch = seams.loadMonitorInch;
    screen.saveMonitorInch = seams.saveMonitorInch;
}

} // namespace

CSheetHost::CSheetHost(Context context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
{ }

CSheetHost::~CSheetHost()
{
    // The window's children go after this host: a sheet's end must not reach it then.
    if (m_sheet)
        m_sheet->disconnect(this);
}

bool CSheetHost::Toggle(Kind kind, const QRect &area)
{
    const Kind open = Current();
    Close();
    if (open == kind)
        return false;
    CVmSheetDlg *sheet = Create(kind);
    if (!sheet)
        return false;
    sheet->setParent(m_context.window, Qt::Widget);
    m_sheet = sheet;
    m_kind = kind;
    // A sheet that deletes itself still gives the work area back.
    connect(sheet, &QObject::destroyed, this, [this] {
        if (!m_sheet && m_kind != Kind::None) {
            m_kind = Kind::None;
            emit coveringChanged(false);
        }
    });
    emit coveringChanged(true);
    sheet->setGeometry(area);
    sheet->show();
    return true;
}

void CSheetHost::Close()
{
    if (!m_sheet) {
        m_kind = Kind::None;
        return;
    }
    CVmSheetDlg *sheet = m_sheet;
    m_sheet = nullptr;
    m_kind = Kind::None;
    sheet->hide();
    sheet->disconnect(this); // its later destruction is no news to the window
    // Not deleted here: a sheet may end itself from one of its own handlers.
    sheet->deleteLater();
    emit coveringChanged(false);
}

void CSheetHost::Place(const QRect &area)
{
    if (m_sheet)
        m_sheet->setGeometry(area);
}

void CSheetHost::Ended()
{
    Close();
}

CVmSheetDlg *CSheetHost::Create(Kind kind)
{
    switch (kind) {
    case Kind::Measure:
        return CreateMeasureSheet();
    case Kind::Calibration:
        return CreateCalibrationSheet();
    case Kind::ImageOrder:
        return CreateImageOrderSheet();
    case Kind::Print:
        return CreatePrintSheet();
    case Kind::None:
        break;
    }
    return nullptr;
}

CVmSheetDlg *CSheetHost::CreateMeasureSheet()
{
    CProductEditor &editor = *m_context.editor;
    const int index = editor.CurrentPhoto();
    const CImgFile *photo = editor.Product().PhotoAt(index);
    if (!photo)
        return nullptr;
    auto *sheet
        = new CSheetMeasureDlg(photo->workingPath, *m_context.lengthHistory, m_context.window);
    if (photo->LengthMm > 0) {
        // Shown as typed when the length was typed here, else as the millimetres a package
        // keeps.
        const bool typed = photo->InputLength > 0;
        sheet->SetPreviousMeasurement(QPointF(photo->MeasureX1, photo->MeasureY1),
                                      QPointF(photo->MeasureX2, photo->MeasureY2),
                                      typed ? photo->InputLength : photo->LengthMm,
                                      typed ? photo->InputUnit : int(LengthUnit::Millimetre));
    }
    sheet->editItemInfo = [this](QWidget *) {
        if (m_context.editDetails)
            m_context.editDetails();
    };
    QPointer<CSheetMeasureDlg> guard(sheet);
    connect(
        sheet, &CSheetMeasureDlg::closed, this,
        [this, guard, index, photo](bool confirmed) {
            // A measurement belongs to the photograph it was made on, and only while that one
            // is still the current photograph.
            CProductEditor &editor = *m_context.editor;
            if (confirmed && guard && editor.CurrentPhoto() == index
                && editor.Product().PhotoAt(index) == photo)
                editor.ApplyMeasurement(guard->LineA(), guard->LineB(), guard->InputLength(),
                                        guard->InputUnit());
            Ended();
        },
        Qt::QueuedConnection);
    return sheet;
}

CVmSheetDlg *CSheetHost::CreateCalibrationSheet()
{
    QWidget *window = m_context.window;
    auto *sheet
        = new CSheetCardMeasureDlg(window, CSheetCardMeasureDlg::Use::ChildSheet, window->screen());
    sheet->SetCalibration(m_context.calibration());
    HandMonitorInch(*sheet, *m_context.seams);
    QPointer<CSheetCardMeasureDlg> guard(sheet);
    connect(
        sheet, &CSheetCardMeasureDlg::closed, this,
        [this, guard](bool confirmed) {
            if (confirmed && guard)
                m_context.setCalibration(guard->Calibration());
            Ended();
        },
        Qt::QueuedConnection);
    return sheet;
}

CVmSheetDlg *CSheetHost::CreateImageOrderSheet()
{
    // The preview reads the working files: an unsaved crop or colour change goes there first.
    // Should that fail (the user has been told), the new order could not be applied either.
    CProductEditor &editor = *m_context.editor;
    if (!editor.WriteBack(CProductEditor::WriteBackMode::ForSwitch))
        return nullptr;
    const CProduct &product = editor.Product();
    std::vector<CThumb> thumbs;
    QStringList paths;
    for (int i = 0; i < product.Count(); ++i) {
        const CImgFile *photo = product.PhotoAt(i);
        thumbs.emplace_back(photo->thumbnail, CProduct::IsMeasured(*photo), i);
        paths.append(photo->workingPath);
    }
    auto *sheet = new CSheetThumbOrderDlg(std::move(thumbs), paths, m_context.window);
    QPointer<CSheetThumbOrderDlg> guard(sheet);
    connect(
        sheet, &CSheetThumbOrderDlg::closed, this,
        [this, guard](bool confirmed) {
            if (confirmed && guard)
                m_context.editor->ApplyOrder(guard->Order());
            Ended();
        },
        Qt::QueuedConnection);
    return sheet;
}

CVmSheetDlg *CSheetHost::CreatePrintSheet()
{
    // The panel prints the working files: an unsaved crop or colour change goes there first.
    CProductEditor &editor = *m_context.editor;
    if (!editor.WriteBack(CProductEditor::WriteBackMode::ForSwitch))
        return nullptr;
    auto *sheet = new CSheetPrint(editor.Product(), m_context.window);
    connect(sheet, &CVmSheetDlg::closed, this, &CSheetHost::Ended, Qt::QueuedConnection);
    return sheet;
}

bool CSheetHost::RunCalibration(QWidget *window, const MainWindowSeams &seams,
                                ScreenCalibration &calibration)
{
    // On the heap and watched: a window destroyed while the screen runs its loop takes the
    // screen with it.
    QPointer<CSheetCardMeasureDlg> screen = new CSheetCardMeasureDlg(
        window, CSheetCardMeasureDlg::Use::FullScreen, window ? window->screen() : nullptr);
    screen->SetCalibration(calibration);
    HandMonitorInch(*screen, seams);
    const int result = screen->exec();
    if (!screen)
        return false;
    const ScreenCalibration made = screen->Calibration();
    delete screen.data();
    if (result != CSheetCardMeasureDlg::Confirmed)
        return false;
    calibration = made;
    return true;
}
