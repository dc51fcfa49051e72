#pragma once

#include "ScreenCalibration.h"

class CMainDlg;
class CVmSheetDlg;
class QWidget;
struct MainWindowSeams;

// The sheets the main window builds itself when no seam replaces them: the measuring sheet and
// the calibration screen laid over the work area, and the full-screen calibration of the
// settings command. Each sheet hands what it produced to the window's own operations
// (ApplyMeasurement, SetCalibration) and then ends through SheetResult, so the window's edits
// and modified flag stay the one place the product changes.
class CMainSheets
{
public:
    // A sheet of a CMainDlg::SheetKind as a child of the window, or null for kinds built
    // elsewhere (or a measuring sheet without a current photograph).
    static CVmSheetDlg *Create(int sheetKind, CMainDlg &window);
    // The calibration screen over the monitor the window is on, run modally; true on OK with
    // the new densities in `calibration`.
    static bool RunCalibration(QWidget *window, const MainWindowSeams &seams,
                               ScreenCalibration &calibration);

private:
    static CVmSheetDlg *CreateMeasureSheet(CMainDlg &window);
    static CVmSheetDlg *CreateCalibrationSheet(CMainDlg &window);
    static CVmSheetDlg *CreateImageOrderSheet(CMainDlg &window);
};
