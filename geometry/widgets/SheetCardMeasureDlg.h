#pragma once

#include "ScreenCalibration.h"
#include "VmSheetDlg.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>

class CMonitorSetupDlg;
class QScreen;

// The calibration screen. It covers one monitor (or, as a child sheet, the owner's work area),
// opens the monitor-size dialog over itself a moment after it appears, and offers a card
// picture the user sizes until it covers a real card held against the glass.
//
// Coordinates are the widget's logical pixels with the card's top-left corner at the origin:
// a 413 x 260 card covers x 0..412 and y 0..259, its right side is x = 413 and its bottom side
// y = 260. The densities are DEVICE pixels per millimetre; at a device pixel ratio of 2 that
// card stands for 826 x 534 device pixels, 9.65 x 9.89 of them per millimetre.
//
// Used in two ways:
//  - FullScreen: a frameless window over the monitor, run with exec(); its result is Confirmed
//    (read PixelPerMilliX / PixelPerMilliY) or Cancelled.
//  - ChildSheet: a child of the main window laid over its work area; nothing runs a loop, so
//    the end is reported with closed() and the owner removes the sheet (with deleteLater(): the
//    signal comes from inside the sheet's own event handlers).
// closed() is emitted in both uses, once per opening.
class CSheetCardMeasureDlg : public CVmSheetDlg
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 167;
    static constexpr int kCardBitmap = 224;
    static constexpr int kGripPng = 293;
    static constexpr int kInstructionBitmap = 282;
    static constexpr int kMonitorZonePng = 300;
    static constexpr int kOkZonePng = 299;
    static constexpr int kCancelZonePng = 298;
    static constexpr int kZoneGap = 5;
    static constexpr int kMonitorStepDelayMs = 100;
    static constexpr int kGridStep = 10;

    enum Result { Confirmed = 1, Cancelled = 2 };
    enum class Use { FullScreen, ChildSheet };
    enum class Drag { None, RightSide, BottomSide, Corner };

    // screen: the monitor to cover and calibrate (the one the main window is on); without one
    // the parent's monitor, or the primary one.
    explicit CSheetCardMeasureDlg(QWidget *parent = nullptr, Use use = Use::FullScreen,
                                  QScreen *screen = nullptr);
    ~CSheetCardMeasureDlg() override;

    void SetScreen(QScreen *screen);
    QScreen *TargetScreen() const;
    bool IsChildSheet() const { return m_use == Use::ChildSheet; }

    // Device pixels per millimetre; set before the screen opens, read after it is confirmed.
    double PixelPerMilliX = 0.0;
    double PixelPerMilliY = 0.0;
    // The two densities with the monitor they were made on.
    ScreenCalibration Calibration() const;

    bool CardMode() const { return m_cardMode; }
    QRect CardRect() const { return m_cardRect; }
    // The grid's area: the whole client but its first row.
    QRect DrawArea() const { return rect().adjusted(0, 1, 0, 0); }
    Drag DragKind() const { return m_drag; }
    QRect MonitorZone() const { return m_monitorZone; }
    QRect OkZone() const { return m_okZone; }
    QRect CancelZone() const { return m_cancelZone; }
    QRect InstructionRect() const { return m_instructionRect; }
    bool IsMonitorStepPending() const { return m_monitorTimer.isActive(); }
    bool IsMonitorStepRunning() const;

    // Shows the monitor-size dialog after the delay, so it comes over a painted screen.
    void ScheduleMonitorStep();
    void RunMonitorStep();
    // OK takes the card as it stands in card mode; both end the screen.
    void Confirm();
    void Cancel();

    // Seams; empty means the default: no stored diagonal (-1), nothing saved, exec().
    std::function<double()> loadMonitorInch;
    std::function<void(double)> saveMonitorInch;
    std::function<int(CMonitorSetupDlg &)> runMonitorDialog;

signals:
    void closed(bool confirmed);

protected:
    void Layout() override;
    void Draw(QPainter &painter) override;

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void Open();
    void CoverScreen();
    void Finish(bool confirmed);
    void TakeCardDensities();
    // Moves the right and bottom sides, never closer than MinCardSizePx to the left and top.
    bool ResizeCard(int dx, int dy);
    void EndDrag() { m_drag = Drag::None; }
    void DrawGrid(QPainter &painter) const;

    Use m_use;
    QPointer<QScreen> m_screen; // a monitor can be unplugged while the screen is open
    QMetaObject::Connection m_screenGeometry;
    QImage m_cardPicture;
    QImage m_gripPicture;
    QImage m_instructionPicture;
    QImage m_monitorZonePicture;
    QImage m_okZonePicture;
    QImage m_cancelZonePicture;

    bool m_cardMode = false;
    QRect m_cardRect {0, 0, DefaultCardWidthPx, DefaultCardHeightPx};
    // The card as it opened for the calibration in force: OK on an untouched card keeps that
    // calibration exactly (the card, in whole pixels, only approximates it).
    QRect m_cardAtOpen;
    ScreenCalibration m_atOpen;
    Drag m_drag = Drag::None;
    QPoint m_lastMouse;
    QRect m_monitorZone;
    QRect m_okZone;
    QRect m_cancelZone;
    QRect m_instructionRect;

    QTimer m_monitorTimer;
    QPointer<CMonitorSetupDlg> m_monitorDialog;
    bool m_ended = false; // closed() already sent for this opening
};
