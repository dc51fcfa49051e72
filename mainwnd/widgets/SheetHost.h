#pragma once

#include "ScreenCalibration.h"
#include "VmSheetDlg.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class CMeasureSizeArray;
class CProductEditor;
class QWidget;
struct MainWindowSeams;

// The sheets laid over the main window's work area, one at a time: the measuring sheet, the
// calibration screen, the image order and the print panel. The host builds each sheet (unless
// a seam builds it), places it, and ends it when the sheet reports its end; what a sheet
// produced goes into the document (a measurement, a new order) or to the window (a new
// calibration) before the sheet ends.
class CSheetHost : public QObject
{
    Q_OBJECT
public:
    enum class Kind { None, Measure, Calibration, ImageOrder, Print };

    // What the sheets work on, beyond the document.
    struct Context
    {
        QWidget *window = nullptr; // the sheets' parent
        CProductEditor *editor = nullptr;
        CMeasureSizeArray *lengthHistory = nullptr;
        const MainWindowSeams *seams = nullptr;
        std::function<ScreenCalibration()> calibration;
        std::function<void(const ScreenCalibration &)> setCalibration;
        // The item information dialog (the measuring sheet's button keeps its sheet open).
        std::function<void()> editDetails;
    };

    explicit CSheetHost(Context context, QObject *parent = nullptr);
    ~CSheetHost() override;

    // Opens the sheet of this kind over `area`, closing any other; the sheet of the kind open
    // closes instead. True when a sheet was opened.
    bool Toggle(Kind kind, const QRect &area);
    void Close();
    CVmSheetDlg *Sheet() const { return m_sheet; }
    Kind Current() const { return m_sheet ? m_kind : Kind::None; }
    void Place(const QRect &area);

    // The full-screen calibration of the settings command, over the window's monitor, run
    // modally; true on OK with the new densities in `calibration`.
    static bool RunCalibration(QWidget *window, const MainWindowSeams &seams,
                               ScreenCalibration &calibration);

signals:
    // A sheet opened (true) or ended (false): the work area hides or shows again.
    void coveringChanged(bool covered);

private:
    CVmSheetDlg *Create(Kind kind);
    CVmSheetDlg *CreateMeasureSheet();
    CVmSheetDlg *CreateCalibrationSheet();
    CVmSheetDlg *CreateImageOrderSheet();
    CVmSheetDlg *CreatePrintSheet();
    // A sheet's own end: it has applied what it produced.
    void Ended();

    Context m_context;
    QPointer<CVmSheetDlg> m_sheet;
    Kind m_kind = Kind::None;
};
