#include "MainSheets.h"

#include "ImgFile.h"
#include "MainDlg.h"
#include "SheetCardMeasureDlg.h"
#include "SheetMeasureDlg.h"
#include "SheetPrint.h"
#include "SheetThumbOrderDlg.h"

#include <QPointer>

namespace {

// The monitor-diagonal seams of the window, as the calibration screen takes them.
void HandMonitorInch(CSheetCardMeasureDlg &screen, const MainWindowSeams &seams)
{
    screen.loadMonitorInch = seams.loadMonitorInch;
    screen.saveMonitorInch = seams.saveMonitorInch;
}

CVmSheetDlg *CreatePrintSheet(CMainDlg &window)
{
    // The panel prints the working files: an unsaved crop or colour change goes there first.
    if (!window.WriteBack(CMainDlg::WriteBackForSwitch))
        return nullptr;
    auto *sheet = new CSheetPrint(window.Product(), &window);
    const MainWindowSeams &seams = window.Seams();
    if (seams.showMessage)
        sheet->showMessage = seams.showMessage;
    if (seams.askYesNo)
        sheet->askYesNo = seams.askYesNo;
    QObject::connect(
        sheet, &CSheetPrint::closeRequested, &window,
        [&window] { window.SheetResult(CMainDlg::ResultCloseSheet, 0); }, Qt::QueuedConnection);
    return sheet;
}

} // namespace

CVmSheetDlg *CMainSheets::Create(int sheetKind, CMainDlg &window)
{
    switch (sheetKind) {
    case CMainDlg::SheetMeasure:
        return CreateMeasureSheet(window);
    case CMainDlg::SheetCalibration:
        return CreateCalibrationSheet(window);
    case CMainDlg::SheetImageOrder:
        return CreateImageOrderSheet(window);
    case CMainDlg::SheetPrint:
        return CreatePrintSheet(window);
    default:
        return nullptr;
    }
}

CVmSheetDlg *CMainSheets::CreateMeasureSheet(CMainDlg &window)
{
    const int index = window.CurrentPhoto();
    const CImgFile *photo = window.Product().PhotoAt(index);
    if (!photo)
        return nullptr;
    auto *sheet = new CSheetMeasureDlg(photo->workingPath, window.LengthHistory(), &window);
    if (photo->LengthMm > 0) {
        // Shown as typed when the length was typed here, else as the millimetres a package
        // keeps.
        const bool typed = photo->InputLength > 0;
        sheet->SetPreviousMeasurement(QPointF(photo->MeasureX1, photo->MeasureY1),
                                      QPointF(photo->MeasureX2, photo->MeasureY2),
                                      typed ? photo->InputLength : photo->LengthMm,
                                      typed ? photo->InputUnit : int(LengthUnit::Millimetre));
    }
    sheet->editItemInfo = [&window](QWidget *) {
        window.EditDetails();
    };
    QPointer<CSheetMeasureDlg> guard(sheet);
    QObject::connect(
        sheet, &CSheetMeasureDlg::closed, &window,
        [&window, guard, index, photo](bool confirmed) {
            // A measurement belongs to the photograph it was made on, and only while that one
            // is still the current photograph.
            if (confirmed && guard && window.CurrentPhoto() == index
                && window.Product().PhotoAt(index) == photo)
                window.ApplyMeasurement(guard->LineA(), guard->LineB(), guard->InputLength(),
                                        guard->InputUnit());
            window.SheetResult(CMainDlg::ResultMeasureClosed, confirmed ? 1 : 0);
        },
        Qt::QueuedConnection);
    return sheet;
}

CVmSheetDlg *CMainSheets::CreateCalibrationSheet(CMainDlg &window)
{
    auto *sheet
        = new CSheetCardMeasureDlg(&window, CSheetCardMeasureDlg::Use::ChildSheet, window.screen());
    sheet->SetCalibration(window.Calibration());
    HandMonitorInch(*sheet, window.Seams());
    QPointer<CSheetCardMeasureDlg> guard(sheet);
    QObject::connect(
        sheet, &CSheetCardMeasureDlg::closed, &window,
        [&window, guard](bool confirmed) {
            if (confirmed && guard)
                window.SetCalibration(guard->Calibration());
            window.SheetResult(CMainDlg::ResultCalibrationClosed, confirmed ? 1 : 0);
        },
        Qt::QueuedConnection);
    return sheet;
}

CVmSheetDlg *CMainSheets::CreateImageOrderSheet(CMainDlg &window)
{
    // The preview reads the working files: an unsaved crop or colour change goes there first.
    // Should that fail (the window has said so), the new order could not be applied either.
    if (!window.WriteBack(CMainDlg::WriteBackForSwitch))
        return nullptr;
    const CProduct &product = window.Product();
    std::vector<CThumb> thumbs;
    QStringList paths;
    for (int i = 0; i < product.Count(); ++i) {
        const CImgFile *photo = product.PhotoAt(i);
        thumbs.emplace_back(photo->thumbnail, CProduct::IsMeasured(*photo), i);
        paths.append(photo->workingPath);
    }
    auto *sheet = new CSheetThumbOrderDlg(std::move(thumbs), paths, &window);
    QPointer<CSheetThumbOrderDlg> guard(sheet);
    QObject::connect(
        sheet, &CSheetThumbOrderDlg::closed, &window,
        [&window, guard](bool confirmed) {
            if (confirmed && guard)
                window.ApplyOrder(guard->Order());
            window.SheetResult(CMainDlg::ResultImageOrderClosed, confirmed ? 1 : 0);
        },
        Qt::QueuedConnection);
    return sheet;
}

bool CMainSheets::RunCalibration(QWidget *window, const MainWindowSeams &seams,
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
