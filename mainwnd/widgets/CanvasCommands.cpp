/*
 * Registers the canvas's view and tool commands in the work-area scope, with their keys and menu
 * texts. It also implements the actions that need more than one call on the canvas. Real size
 * checks three things in turn: the screen calibration, a shown photograph, and that photograph's
 * pixels per millimetre. The prompts tell the user about the first and last when they fail. The
 * calibration comes from a callback, so each request reads the current one.
 */
#include "CanvasCommands.h"

#include "CanvasPopups.h"
#include "DrComment.h"
#include "MainCommands.h"
#include "MainLayout.h"
#include "PrimaryScreen.h"
#include "ProductEditor.h"
#include "Prompts.h"
#include "VmEditCtrl.h"

#include <QAction>
#include <QScreen>
#include <QWidget>

#include <cmath>

using namespace MainLayout;

const char *const CCanvasCommands::SetCardSizeMessage = "카드크기 설정하세요.";
const char *const CCanvasCommands::EnterRealSizeMessage = "실측정보를 입력하세요.";
const char *const CCanvasCommands::OtherMonitorMessage
    = "카드크기는 다른 모니터에서 설정되었습니다. 이 모니터에서 실물 크기가 맞지 않으면 카드크기를 "
      "다시 설정하세요.";

CCanvasCommands::CCanvasCommands(Parts parts)
    : m_parts(std::move(parts))
{ }

void CCanvasCommands::Register(CMainCommands &commands)
{
    using Scope = CMainCommands::Scope;
    CVmEditCtrl *canvas = m_parts.canvas;
    // Every command here is added in the WorkArea scope; the returned action takes the menu text.
    const auto add
        = [&commands](int id, std::function<void()> run, const QList<QKeySequence> &keys = {}) {
              return commands.Add(id, Scope::WorkArea, std::move(run), keys);
          };
    const auto key = [](QKeyCombination combination) {
        return QKeySequence(combination);
    };

    // Each zoom that could be called "100 %" has a key of its own: real size and its multiples,
    // and one image pixel on one screen pixel.
    add(CmdZoomIn, [canvas] { canvas->ZoomIn(); },
        {key(Qt::CTRL | Qt::Key_Plus), key(Qt::CTRL | Qt::Key_Equal)});
    add(CmdZoomOut, [canvas] { canvas->ZoomOut(); }, {key(Qt::CTRL | Qt::Key_Minus)});
    // CmdFit and CmdFitButton do the same, but only the button's action carries Ctrl+0 and a menu
    // text.
    add(CmdFit, [canvas] { canvas->ShowFit(); });
    add(CmdFitButton, [canvas] { canvas->ShowFit(); }, {key(Qt::CTRL | Qt::Key_0)})
        ->setText(QString::fromUtf8("화면에 맞춤"));
    add(CmdRealSize, [this] { ShowRealSize(1.0); }, {key(Qt::CTRL | Qt::Key_1)})
        ->setText(QString::fromUtf8("실물 크기"));
    add(CmdRealSizeHalf, [this] { ShowRealSize(0.5); }, {key(Qt::CTRL | Qt::Key_5)})
        ->setText(QString::fromUtf8("실물 크기 ×½"));
    add(CmdRealSizeDouble, [this] { ShowRealSize(2.0); }, {key(Qt::CTRL | Qt::Key_2)})
        ->setText(QString::fromUtf8("실물 크기 ×2"));
    add(CmdActualPixels,
        [canvas] {
            // One-to-one pixels needs a picture; without one the key does nothing.
            if (canvas->HasImage())
                canvas->ShowActualPixels();
        },
        {key(Qt::CTRL | Qt::ALT | Qt::Key_1)})
        ->setText(QString::fromUtf8("픽셀 1:1"));

    add(CmdCrop, [this] { ToggleCrop(); });
    add(CmdColour, [this] { m_parts.popups->ToggleColour(); });
    add(CmdText, [this] { NewComment(); });
    // Tool changes are ignored while the canvas is empty.
    const auto tool = [canvas](CVmEditCtrl::ToolValue value) {
        if (canvas->HasImage())
            canvas->SetTool(value);
    };
    add(CmdSelectTool, [tool] { tool(CVmEditCtrl::ToolSelect); });
    add(CmdPanTool, [tool] { tool(CVmEditCtrl::ToolPan); });
}

void CCanvasCommands::ShowRealSize(double multiple)
{
    const ScreenCalibration calibration = m_parts.calibration();
    // Without a calibration there is no screen density, so the user is asked for the card size and
    // nothing changes.
    if (!IsCalibrated(calibration)) {
        m_parts.prompts->Tell(QString::fromUtf8(SetCardSizeMessage));
        return;
    }
    const int index = m_parts.editor->CurrentPhoto();
    if (index < 0 || !m_parts.canvas->HasImage())
        return;
    const double scale = m_parts.editor->Product().PhotoAt(index)->ImagePixelPerMilli;
    // A scale read from a damaged file may be anything; only a usable one shows real size.
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        m_parts.prompts->Tell(QString::fromUtf8(EnterRealSizeMessage));
        return;
    }
    // Another monitor has another density: say so, but show what the calibration gives.
    if (!CalibrationFitsScreen(calibration))
        m_parts.prompts->Tell(QString::fromUtf8(OtherMonitorMessage));
    // The multiple goes to the canvas unchanged: 0.5, 1.0 or 2.0 from the keys above.
    m_parts.canvas->ShowRealSize(scale, multiple);
}

bool CCanvasCommands::CalibrationFitsScreen(const ScreenCalibration &calibration) const
{
    const QScreen *screen = m_parts.window->screen();
    // With no screen known, the calibration is taken to fit and no warning is shown.
    return !screen || BelongsToScreen(calibration, screen->name(), ScreenDevicePixels(screen));
}

void CCanvasCommands::ToggleCrop()
{
    CVmEditCtrl *canvas = m_parts.canvas;
    if (!canvas->HasImage())
        return;
    // The same command leaves crop by cancelling it, so a crop in progress is discarded rather
    // than applied.
    if (canvas->GetTool() == CVmEditCtrl::ToolCrop)
        canvas->CropCancel();
    else
        canvas->SetTool(CVmEditCtrl::ToolCrop);
}

void CCanvasCommands::NewComment(std::optional<QPoint> at)
{
    CVmEditCtrl *canvas = m_parts.canvas;
    if (!canvas->HasImage())
        return;
    // The select tool is set before reading the selection, so the check and the new comment both
    // work in select mode.
    canvas->SetTool(CVmEditCtrl::ToolSelect);
    const CDrObject *selected = canvas->GetSelection();
    // A fresh empty comment is already waiting for its text.
    if (selected && selected->Kind() == DrawKind::Comment
        && static_cast<const CDrComment *>(selected)->Text().isEmpty())
        return;
    // EditComment is given the canvas's selection after AddComment succeeds, so it opens only if
    // that selection is a comment.
    if (canvas->AddComment(at))
        m_parts.popups->EditComment(static_cast<CDrComment *>(canvas->GetSelection()));
}
