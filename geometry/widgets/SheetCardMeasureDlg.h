#pragma once

#include "RulerCalibration.h"
#include "ScreenCalibration.h"
#include "VmSheetDlg.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>

#include <functional>

class CMonitorSetupDlg;
class QScreen;

// The calibration screen. It covers one monitor (or, as a child sheet, the owner's work area)
// and opens in the way the calibration in force was made: the card, the ruler, or (for a
// diagonal, or none yet) the monitor-size dialog over itself a moment after it appears. The card
// is a picture the user sizes until it covers a real card held against the glass; the ruler
// mode has two marks the user moves onto the 0 and 100 (or 200) mm lines of a ruler held
// against the glass, horizontally and then vertically. Both show the density they give as it
// changes, and the calibration in force with where it came from.
//
// The card and the marks are placed in DEVICE pixels, the monitor's own dots, so one arrow
// key step is one dot at any scale factor: a 826 x 534 card (413 x 267 logical pixels at a
// device pixel ratio of 2) covers device x 0..825 and y 0..533 and gives 9.65 x 9.89 device
// pixels per millimetre. Mouse positions are logical pixels times the ratio.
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
    static constexpr int kCardBitmap = 224;
    static constexpr int kGripPng = 293;
    static constexpr int kInstructionBitmap = 282;
    static constexpr int kMonitorZonePng = 300;
    static constexpr int kOkZonePng = 299;
    static constexpr int kCancelZonePng = 298;
    static constexpr int kZoneGap = 5;
    static constexpr int kMonitorStepDelayMs = 100;
    static constexpr int kGridStep = 10;

    static constexpr int kMagnification = 8;
    // Device pixels a magnified view shows across and along a mark.
    static constexpr int kMagnifiedAcross = 15;
    static constexpr int kMagnifiedAlong = 11;
    // Logical pixels from a mark within which a press takes it.
    static constexpr int kMarkGrab = 8;

    enum Result { Confirmed = 1, Cancelled = 2 };
    enum class Use { FullScreen, ChildSheet };
    enum class Mode { Monitor, Card, Ruler };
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
    // The calibration in force, set before the screen opens: its densities, and how it was
    // made, which the screen shows and opens in.
    void SetCalibration(const ScreenCalibration &inForce);
    // The two densities with the monitor they were made on, how and how well.
    ScreenCalibration Calibration() const;
    // The calibration in force when the screen opened, as the screen shows it.
    ScreenCalibration InForce() const { return m_atOpen; }

    Mode CurrentMode() const { return m_mode; }
    bool CardMode() const { return m_mode == Mode::Card; }
    bool RulerMode() const { return m_mode == Mode::Ruler; }
    // The card in device pixels, its top-left corner at the origin.
    QRect CardRect() const { return m_cardRect; }
    // The density the card gives as it stands (device pixels per millimetre).
    ScreenCalibration CardDensity() const;
    // The two lines of live readout under the zones: what the card or the ruler gives now, and
    // the calibration in force.
    QStringList Readout() const;

    const CRulerCalibration &Ruler() const { return m_ruler; }
    CRulerCalibration::Axis RulerAxis() const { return m_rulerAxis; }
    CRulerCalibration::Mark SelectedMark() const { return m_selectedMark; }
    void StartRuler();
    // The area that cycles the ruler's baseline when clicked.
    QRect BaselineZone() const { return m_baselineZone; }
    // Where a mark is drawn, in logical pixels across the sheet (its device pixel / ratio).
    double MarkPosition(CRulerCalibration::Mark mark) const;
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
    // OK takes the card as it stands in card mode; in ruler mode it goes from the horizontal
    // to the vertical ruler, then takes both. A density outside MinPlausiblePpi..
    // MaxPlausiblePpi is refused with a message. Cancel ends the screen.
    void Confirm();
    void Cancel();

    // Seams; empty means the default: no stored diagonal (-1), nothing saved, exec(), a
    // warning box.
    std::function<double()> loadMonitorInch;
    std::function<void(double)> saveMonitorInch;
    std::function<int(CMonitorSetupDlg &)> runMonitorDialog;

protected:
    void Layout() override;
    void Draw(QPainter &painter) override;

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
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
    bool RefuseImplausible(const ScreenCalibration &made);
    void Refuse(const QString &text);
    QPoint ToDevice(QPointF logical) const;
    bool RulerKey(QKeyEvent *event);
    bool RulerPress(QPointF at);
    void DrawGrid(QPainter &painter) const;
    // The grid, the card or the marks: what the magnified views enlarge.
    void DrawScene(QPainter &painter) const;
    void DrawRuler(QPainter &painter) const;
    void DrawMagnified(QPainter &painter, CRulerCalibration::Mark mark) const;
    void DrawReadout(QPainter &painter) const;

    Use m_use;
    QPointer<QScreen> m_screen; // a monitor can be unplugged while the screen is open
    QMetaObject::Connection m_screenGeometry;
    QImage m_cardPicture;
    QImage m_gripPicture;
    QImage m_instructionPicture;
    QImage m_monitorZonePicture;
    QImage m_okZonePicture;
    QImage m_cancelZonePicture;

    Mode m_mode = Mode::Monitor;
    CalibrationSource m_source = CalibrationSource::Unknown;
    double m_uncertainty = 0.0;
    QRect m_cardRect {0, 0, DefaultCardWidthPx, DefaultCardHeightPx};
    // The card as it opened for the calibration in force: OK on an untouched card keeps that
    // calibration exactly (the card, in whole pixels, only approximates it).
    QRect m_cardAtOpen;
    ScreenCalibration m_atOpen;
    Drag m_drag = Drag::None;
    QPoint m_dragOffset; // device pixels from the mouse to the card's far sides

    CRulerCalibration m_ruler;
    CRulerCalibration::Axis m_rulerAxis = CRulerCalibration::Axis::Horizontal;
    CRulerCalibration::Mark m_selectedMark = CRulerCalibration::Mark::Zero;
    bool m_draggingMark = false;
    int m_markGrabOffset = 0;
    QRect m_baselineZone;
    QRect m_monitorZone;
    QRect m_okZone;
    QRect m_cancelZone;
    QRect m_instructionRect;

    QTimer m_monitorTimer;
    QPointer<CMonitorSetupDlg> m_monitorDialog;
    bool m_ended = false; // closed() already sent for this opening
    bool m_opened = false;
};
