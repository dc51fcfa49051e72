#pragma once

#include "ScreenCalibration.h"

#include <QPoint>

#include <functional>
#include <optional>

class CCanvasPopups;
class CMainCommands;
class CProductEditor;
class CPrompts;
class CVmEditCtrl;
class QWidget;

// The commands that work on the canvas's view and tools: zoom, fit, real size and its
// multiples, one image pixel on one screen pixel, crop, the colour popup, a new comment and the
// select and pan tools. Real size needs a screen calibration and a measured photograph; when
// either is missing the user is told which.
class CCanvasCommands
{
public:
    static const char *const SetCardSizeMessage;
    static const char *const EnterRealSizeMessage;
    // The calibration was made on another monitor (real size is shown all the same).
    static const char *const OtherMonitorMessage;

    struct Parts
    {
        QWidget *window = nullptr; // the monitor it is on decides whether the calibration fits
        CVmEditCtrl *canvas = nullptr;
        CProductEditor *editor = nullptr;
        CCanvasPopups *popups = nullptr;
        CPrompts *prompts = nullptr;
        std::function<ScreenCalibration()> calibration;
    };

    explicit CCanvasCommands(Parts parts);

    // Adds the view and tool commands with their keys and menu texts.
    void Register(CMainCommands &commands);
    // Real size, or a multiple of it (0.5, 2).
    void ShowRealSize(double multiple = 1.0);
    void ToggleCrop();
    // At a point of the canvas (the canvas menu), or at the view's centre (the button).
    void NewComment(std::optional<QPoint> at = {});

private:
    bool CalibrationFitsScreen(const ScreenCalibration &calibration) const;

    Parts m_parts;
};
