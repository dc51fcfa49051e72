#include "SheetCardMeasureDlg.h"

#include "MonitorSetupDlg.h"
#include "PrimaryScreen.h"
#include "Skin.h"
#include "WindowPrompts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

const QColor kFaceColour(59, 59, 59);
const QColor kGridColour(0xFF2D2D2D);
const QColor kMarkColour(255, 64, 64);
const QColor kSelectedMarkColour(255, 220, 0);
const QColor kReadoutColour(235, 235, 235);
// Room between the instruction and the row of zones under it.
constexpr int kInstructionGap = 16;
// The readout under the zones: two lines of text, the in-force one possibly of two lines.
constexpr int kReadoutGap = 12;
constexpr int kReadoutHeight = 64;
constexpr int kBaselineZoneWidth = 260;
constexpr int kBaselineZoneHeight = 24;

using Axis = CRulerCalibration::Axis;
using Mark = CRulerCalibration::Mark;

QString Percent(double fraction)
{
    return QStringLiteral("%1 %").arg(fraction * 100, 0, 'f', 2);
}

} // namespace

CSheetCardMeasureDlg::CSheetCardMeasureDlg(QWidget *parent, Use use, QScreen *screen)
    : CVmSheetDlg(parent,
                  use == Use::ChildSheet ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint)
    , m_use(use)
    , m_cardPicture(CSkin::Picture(kCardBitmap))
    , m_gripPicture(CSkin::Png(kGripPng))
    , m_instructionPicture(CSkin::Picture(kInstructionBitmap))
    , m_monitorZonePicture(CSkin::Png(kMonitorZonePng))
    , m_okZonePicture(CSkin::Png(kOkZonePng))
    , m_cancelZonePicture(CSkin::Png(kCancelZonePng))
{
    setObjectName(QStringLiteral("cardMeasureSheet"));
    setFocusPolicy(Qt::StrongFocus); // the arrow keys size the card
    m_monitorTimer.setSingleShot(true);
    m_monitorTimer.setInterval(kMonitorStepDelayMs);
    connect(&m_monitorTimer, &QTimer::timeout, this, &CSheetCardMeasureDlg::RunMonitorStep);
    SetScreen(screen);
}

CSheetCardMeasureDlg::~CSheetCardMeasureDlg()
{
    // A monitor dialog still open is a child and goes with the screen; its exec() notices.
    m_monitorTimer.stop();
}

void CSheetCardMeasureDlg::SetScreen(QScreen *screen)
{
    disconnect(m_screenGeometry);
    m_screen = screen;
    if (screen && !IsChildSheet())
        m_screenGeometry
            = connect(screen, &QScreen::geometryChanged, this, &CSheetCardMeasureDlg::CoverScreen);
    CoverScreen();
}

QScreen *CSheetCardMeasureDlg::TargetScreen() const
{
    if (m_screen)
        return m_screen;
    if (parentWidget())
        return parentWidget()->screen();
    return QGuiApplication::primaryScreen();
}

void CSheetCardMeasureDlg::CoverScreen()
{
    // A child sheet is placed by its owner.
    if (IsChildSheet())
        return;
    QScreen *screen = TargetScreen();
    if (!screen)
        return;
    setScreen(screen);
    setGeometry(screen->geometry());
    // Full-screen state as well, so the window system keeps its panels off the card.
    setWindowState(windowState() | Qt::WindowFullScreen);
}

void CSheetCardMeasureDlg::SetCalibration(const ScreenCalibration &inForce)
{
    PixelPerMilliX = inForce.PixelPerMilliX;
    PixelPerMilliY = inForce.PixelPerMilliY;
    m_source = inForce.Source;
    m_uncertainty = inForce.Uncertainty;
    // The monitor it was made on, should that be another one than this screen's.
    m_atOpen = inForce;
}

ScreenCalibration CSheetCardMeasureDlg::Calibration() const
{
    ScreenCalibration calibration;
    calibration.PixelPerMilliX = PixelPerMilliX;
    calibration.PixelPerMilliY = PixelPerMilliY;
    calibration.Source = m_source;
    calibration.Uncertainty = m_uncertainty;
    if (const QScreen *screen = TargetScreen()) {
        calibration.ScreenName = screen->name();
        calibration.ScreenPixels = ScreenDevicePixels(screen);
    }
    return calibration;
}

ScreenCalibration CSheetCardMeasureDlg::CardDensity() const
{
    ScreenCalibration card = FromCardRectangle(m_cardRect.width(), m_cardRect.height());
    card.Source = CalibrationSource::Card;
    card.Uncertainty = CardUncertainty(m_cardRect.size());
    return card;
}

QStringList CSheetCardMeasureDlg::Readout() const
{
    QStringList lines;
    if (m_mode == Mode::Card) {
        lines << QString::fromUtf8("카드 %1 × %2 px: %3")
                     .arg(m_cardRect.width())
                     .arg(m_cardRect.height())
                     .arg(DescribeCalibration(CardDensity()));
    } else if (m_mode == Mode::Ruler) {
        QStringList axes;
        for (const Axis axis : {Axis::Horizontal, Axis::Vertical}) {
            if (axis == Axis::Vertical && m_rulerAxis == Axis::Horizontal)
                break;
            const double density = m_ruler.Density(axis);
            axes << QString::fromUtf8("%1 %2 px / %3 mm = %4 px/mm (%5 ppi), 오차 ±%6")
                        .arg(axis == Axis::Horizontal ? QString::fromUtf8("가로")
                                                      : QString::fromUtf8("세로"))
                        .arg(m_ruler.Span(axis))
                        .arg(m_ruler.BaselineMm(axis))
                        .arg(density, 0, 'f', 3)
                        .arg(density * MmPerInch, 0, 'f', 1)
                        .arg(Percent(m_ruler.Uncertainty(axis)));
        }
        lines << axes.join(QStringLiteral("; "));
    }
    // What is in force stays in view, so a user sees what OK would replace.
    QString inForce = DescribeCalibration(m_atOpen);
    if (IsCalibrated(m_atOpen))
        inForce.replace(QLatin1Char('\n'), QStringLiteral(" · "));
    lines << QString::fromUtf8("현재 설정: %1").arg(inForce);
    return lines;
}

void CSheetCardMeasureDlg::Layout()
{
    // The three zones form one row and the instruction sits above it, both centred across the
    // area, the row's bottom a sixth of the height above the bottom edge: on a 1280 x 1024
    // monitor the row spans x 495..784 at y 818, on an 800 x 600 work area x 255..544 at y 464.
    // The card grows from the top-left corner, away from them, and on the smallest areas they
    // are pinned to the top-left rather than pushed off it, so they always stay in reach.
    const QSize zone = m_monitorZonePicture.size();
    const int rowWidth = zone.width() + kZoneGap + m_okZonePicture.width() + kZoneGap
        + m_cancelZonePicture.width();
    const int rowLeft = std::max(0, (width() - rowWidth) / 2);
    const int rowTop = std::max(0, height() - height() / 6 - zone.height());
    m_monitorZone = QRect(QPoint(rowLeft, rowTop), zone);
    m_okZone = QRect(m_monitorZone.right() + 1 + kZoneGap, rowTop, m_okZonePicture.width(),
                     zone.height());
    m_cancelZone = QRect(m_okZone.right() + 1 + kZoneGap, rowTop, m_cancelZonePicture.width(),
                         zone.height());
    const QSize instruction = m_instructionPicture.size();
    m_instructionRect = QRect(QPoint(std::max(0, (width() - instruction.width()) / 2),
                                     std::max(0, rowTop - kInstructionGap - instruction.height())),
                              instruction);
    m_baselineZone = QRect(std::max(0, (width() - kBaselineZoneWidth) / 2),
                           std::max(0, m_instructionRect.top() - kBaselineZoneHeight - 6),
                           kBaselineZoneWidth, kBaselineZoneHeight);
}

void CSheetCardMeasureDlg::Open()
{
    m_ended = false;
    m_opened = true;
    m_mode = Mode::Monitor;
    EndDrag();
    m_draggingMark = false;
    // Set by SetCalibration with how and on which monitor it was made; densities set directly
    // count as made on this monitor in an unknown way.
    if (m_atOpen.PixelPerMilliX != PixelPerMilliX || m_atOpen.PixelPerMilliY != PixelPerMilliY) {
        m_atOpen = ScreenCalibration(PixelPerMilliX, PixelPerMilliY);
        if (const QScreen *screen = TargetScreen()) {
            m_atOpen.ScreenName = screen->name();
            m_atOpen.ScreenPixels = ScreenDevicePixels(screen);
        }
    }
    m_source = m_atOpen.Source;
    m_uncertainty = m_atOpen.Uncertainty;
    // The card in device pixels: the calibration's own card, or the default picture's size.
    const double ratio = devicePixelRatioF();
    m_cardRect = QRect(QPoint(0, 0),
                       IsCalibrated(m_atOpen) ? CardRectangleSize(m_atOpen)
                                              : QSize(RoundHalfUp(DefaultCardWidthPx * ratio),
                                                      RoundHalfUp(DefaultCardHeightPx * ratio)));
    m_cardAtOpen = m_cardRect;
    // The way the calibration in force was made is the way the screen opens.
    if (IsCalibrated(m_atOpen) && m_atOpen.Source == CalibrationSource::Card)
        m_mode = Mode::Card;
    else if (IsCalibrated(m_atOpen) && m_atOpen.Source == CalibrationSource::Ruler)
        StartRuler();
    else
        m_monitorTimer.start();
    update();
}

void CSheetCardMeasureDlg::StartRuler()
{
    m_mode = Mode::Ruler;
    m_rulerAxis = Axis::Horizontal;
    m_selectedMark = Mark::Zero;
    m_draggingMark = false;
    // The marks start where the calibration in force (or a desktop's usual 96 dots per inch)
    // puts the ruler's lines, so a good calibration needs only a small correction.
    const double ratio = devicePixelRatioF();
    const double guess = 96.0 / MmPerInch * ratio;
    const QSize area = DrawArea().size();
    m_ruler.Start(QSize(RoundHalfUp(area.width() * ratio), RoundHalfUp(area.height() * ratio)),
                  PixelPerMilliX > 0 ? PixelPerMilliX : guess,
                  PixelPerMilliY > 0 ? PixelPerMilliY : guess);
    setFocus(Qt::OtherFocusReason);
    update();
}

double CSheetCardMeasureDlg::MarkPosition(Mark mark) const
{
    return m_ruler.MarkAt(m_rulerAxis, mark) / devicePixelRatioF();
}

QPoint CSheetCardMeasureDlg::ToDevice(QPointF logical) const
{
    const double ratio = devicePixelRatioF();
    return QPoint(int(std::floor(logical.x() * ratio)), int(std::floor(logical.y() * ratio)));
}

void CSheetCardMeasureDlg::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        CoverScreen();
    CVmSheetDlg::showEvent(event);
    if (event->spontaneous())
        return;
    Open();
    if (!IsChildSheet())
        activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void CSheetCardMeasureDlg::hideEvent(QHideEvent *event)
{
    m_monitorTimer.stop();
    EndDrag();
    // The monitor dialog is a window of its own and would outlive a hidden screen.
    if (!event->spontaneous() && m_monitorDialog)
        m_monitorDialog->reject();
    CVmSheetDlg::hideEvent(event);
}

void CSheetCardMeasureDlg::closeEvent(QCloseEvent *event)
{
    // Closed by the window system or the owner: the same as cancel, never a silent trap.
    Finish(false);
    event->accept();
}

void CSheetCardMeasureDlg::ScheduleMonitorStep()
{
    m_monitorTimer.start();
}

bool CSheetCardMeasureDlg::IsMonitorStepRunning() const
{
    return !m_monitorDialog.isNull();
}

void CSheetCardMeasureDlg::RunMonitorStep()
{
    if (m_monitorDialog || m_ended || !isVisible())
        return;
    m_mode = Mode::Monitor;
    EndDrag();
    m_draggingMark = false;
    update();

    QPointer<CSheetCardMeasureDlg> self(this);
    // A child, so it stacks over the screen and is destroyed with it should the screen be
    // destroyed while the dialog runs its loop.
    QPointer<CMonitorSetupDlg> dialog = new CMonitorSetupDlg(TargetScreen(), this);
    m_monitorDialog = dialog;
    dialog->SetMonitorInch(loadMonitorInch ? loadMonitorInch() : -1);
    dialog->SetCalibrationInForce(m_atOpen);
    const int result = runMonitorDialog ? runMonitorDialog(*dialog) : dialog->exec();
    if (!self)
        return;
    m_monitorDialog = nullptr;
    if (!dialog)
        return;
    const double inches = dialog->MonitorInch();
    const double density = dialog->PixelPerMilli();
    delete dialog.data();
    // Ended or hidden meanwhile (the owner took the sheet away): the answer is not wanted.
    if (m_ended || !isVisible())
        return;

    switch (result) {
    case CMonitorSetupDlg::Confirmed:
        if (inches > 0 && saveMonitorInch)
            saveMonitorInch(inches);
        PixelPerMilliX = density;
        PixelPerMilliY = density;
        m_source = CalibrationSource::Diagonal;
        m_uncertainty = DiagonalUncertainty(inches);
        Finish(true);
        break;
    case CMonitorSetupDlg::SetByCard:
        m_mode = Mode::Card;
        setFocus(Qt::OtherFocusReason);
        update();
        break;
    case CMonitorSetupDlg::SetByRuler:
        StartRuler();
        break;
    default:
        Finish(false);
        break;
    }
}

void CSheetCardMeasureDlg::TakeCardDensities()
{
    const ScreenCalibration card = CardDensity();
    PixelPerMilliX = card.PixelPerMilliX;
    PixelPerMilliY = card.PixelPerMilliY;
    m_source = card.Source;
    m_uncertainty = card.Uncertainty;
}

void CSheetCardMeasureDlg::Refuse(const QString &text)
{
    CWindowPrompts(this, QString::fromUtf8("화면 보정"), CWindowPrompts::Look::Warning).Tell(text);
}

bool CSheetCardMeasureDlg::RefuseImplausible(const ScreenCalibration &made)
{
    if (IsPlausibleDensity(made.PixelPerMilliX) && IsPlausibleDensity(made.PixelPerMilliY))
        return false;
    Refuse(QString::fromUtf8("%1 ppi × %2 ppi는 모니터의 밀도로 맞지 않습니다 (%3–%4 ppi). "
                             "눈금에 다시 맞추십시오.")
               .arg(made.PixelPerMilliX * MmPerInch, 0, 'f', 0)
               .arg(made.PixelPerMilliY * MmPerInch, 0, 'f', 0)
               .arg(MinPlausiblePpi, 0, 'f', 0)
               .arg(MaxPlausiblePpi, 0, 'f', 0));
    return true;
}

void CSheetCardMeasureDlg::Confirm()
{
    if (m_mode == Mode::Ruler) {
        if (m_rulerAxis == Axis::Horizontal) {
            // Said now rather than after the vertical ruler, while the marks are in view.
            const double density = m_ruler.Density(Axis::Horizontal);
            if (RefuseImplausible(ScreenCalibration(density, density)))
                return;
            m_rulerAxis = Axis::Vertical;
            m_selectedMark = Mark::Zero;
            update();
            return;
        }
        const ScreenCalibration made = m_ruler.Result();
        if (RefuseImplausible(made))
            return;
        PixelPerMilliX = made.PixelPerMilliX;
        PixelPerMilliY = made.PixelPerMilliY;
        m_source = made.Source;
        m_uncertainty = made.Uncertainty;
        Finish(true);
        return;
    }
    // The card as it stands now, whether or not a drag or key has computed it yet; a card left
    // as it opened keeps the calibration in force to the last digit (and its source), instead
    // of the rounded one its whole pixels give.
    if (m_mode == Mode::Card && m_cardRect == m_cardAtOpen && IsCalibrated(m_atOpen)) {
        PixelPerMilliX = m_atOpen.PixelPerMilliX;
        PixelPerMilliY = m_atOpen.PixelPerMilliY;
        m_source = m_atOpen.Source;
        m_uncertainty = m_atOpen.Uncertainty;
    } else if (m_mode == Mode::Card) {
        if (RefuseImplausible(CardDensity()))
            return;
        TakeCardDensities();
    }
    Finish(true);
}

void CSheetCardMeasureDlg::Cancel()
{
    Finish(false);
}

void CSheetCardMeasureDlg::Finish(bool confirmed)
{
    if (m_ended)
        return;
    m_ended = true;
    m_monitorTimer.stop();
    EndDrag();
    m_draggingMark = false;
    // Cancelled or closed: what the card or ruler showed meanwhile is not a calibration.
    if (!confirmed && m_opened) {
        PixelPerMilliX = m_atOpen.PixelPerMilliX;
        PixelPerMilliY = m_atOpen.PixelPerMilliY;
        m_source = m_atOpen.Source;
        m_uncertainty = m_atOpen.Uncertainty;
    }
    if (m_monitorDialog)
        m_monitorDialog->reject();
    QPointer<CSheetCardMeasureDlg> self(this);
    emit closed(confirmed);
    // A full-screen screen ends its own loop; a child sheet is removed by its owner.
    if (self && !IsChildSheet())
        EndSheet(confirmed ? Confirmed : Cancelled);
}

bool CSheetCardMeasureDlg::ResizeCard(int dx, int dy)
{
    const QRect before = m_cardRect;
    m_cardRect.setWidth(std::max(MinCardSizePx, m_cardRect.width() + dx));
    m_cardRect.setHeight(std::max(MinCardSizePx, m_cardRect.height() + dy));
    return m_cardRect != before;
}

bool CSheetCardMeasureDlg::event(QEvent *event)
{
    // Another window took the mouse: the drag ends where it is, without new densities.
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::UngrabMouse)
        EndDrag();
    return CVmSheetDlg::event(event);
}

bool CSheetCardMeasureDlg::RulerKey(QKeyEvent *event)
{
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    const bool horizontal = m_rulerAxis == Axis::Horizontal;
    int by = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        by = horizontal ? -step : 0;
        break;
    case Qt::Key_Right:
        by = horizontal ? step : 0;
        break;
    case Qt::Key_Up:
        by = horizontal ? 0 : -step;
        break;
    case Qt::Key_Down:
        by = horizontal ? 0 : step;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        m_selectedMark = m_selectedMark == Mark::Zero ? Mark::End : Mark::Zero;
        update();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Confirm();
        return true;
    default:
        return false;
    }
    if (by && m_ruler.MoveMark(m_rulerAxis, m_selectedMark, by))
        update();
    return by != 0;
}

void CSheetCardMeasureDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        event->accept();
        return;
    }
    if (m_mode == Mode::Ruler && RulerKey(event)) {
        event->accept();
        return;
    }
    // The card is only sized while it is shown: one device pixel a key, ten with Shift.
    if (m_mode == Mode::Card) {
        const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
        int dx = 0;
        int dy = 0;
        switch (event->key()) {
        case Qt::Key_Left:
            dx = -step;
            break;
        case Qt::Key_Right:
            dx = step;
            break;
        case Qt::Key_Up:
            dy = -step;
            break;
        case Qt::Key_Down:
            dy = step;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Confirm();
            event->accept();
            return;
        default:
            break;
        }
        if ((dx || dy) && ResizeCard(dx, dy)) {
            TakeCardDensities();
            update();
        }
    }
    CVmSheetDlg::keyPressEvent(event);
}

bool CSheetCardMeasureDlg::focusNextPrevChild(bool next)
{
    // Tab changes the selected mark in ruler mode rather than leaving the screen.
    if (m_mode == Mode::Ruler)
        return false;
    return CVmSheetDlg::focusNextPrevChild(next);
}

bool CSheetCardMeasureDlg::RulerPress(QPointF at)
{
    if (m_baselineZone.contains(at.toPoint())) {
        m_ruler.SetBaselineMm(m_rulerAxis, m_ruler.NextBaselineMm(m_rulerAxis));
        update();
        return true;
    }
    const double along = m_rulerAxis == Axis::Horizontal ? at.x() : at.y();
    // The nearer mark within reach, the selected one on a tie.
    Mark nearest = m_selectedMark;
    const Mark other = m_selectedMark == Mark::Zero ? Mark::End : Mark::Zero;
    if (std::abs(MarkPosition(other) - along) < std::abs(MarkPosition(nearest) - along))
        nearest = other;
    if (std::abs(MarkPosition(nearest) - along) > kMarkGrab)
        return false;
    m_selectedMark = nearest;
    m_draggingMark = true;
    const QPoint device = ToDevice(at);
    m_markGrabOffset = m_ruler.MarkAt(m_rulerAxis, nearest)
        - (m_rulerAxis == Axis::Horizontal ? device.x() : device.y());
    update();
    return true;
}

void CSheetCardMeasureDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        CVmSheetDlg::mousePressEvent(event);
        return;
    }
    event->accept();
    const QPoint at = event->position().toPoint();
    if (m_okZone.contains(at)) {
        Confirm();
        return;
    }
    if (m_cancelZone.contains(at)) {
        Cancel();
        return;
    }
    if (m_monitorZone.contains(at)) {
        ScheduleMonitorStep();
        return;
    }
    if (m_mode == Mode::Ruler) {
        RulerPress(event->position());
        return;
    }
    if (m_mode != Mode::Card)
        return;
    // The right and bottom sides are the first column and row of device pixels outside the
    // card.
    const QPoint device = ToDevice(event->position());
    const int right = m_cardRect.x() + m_cardRect.width();
    const int bottom = m_cardRect.y() + m_cardRect.height();
    const bool pastRight = device.x() >= right;
    const bool pastBottom = device.y() >= bottom;
    if (!pastRight && !pastBottom)
        return;
    m_drag = pastRight && pastBottom ? Drag::Corner
        : pastRight                  ? Drag::RightSide
                                     : Drag::BottomSide;
    // The sides keep their distance from the mouse, so a press beside them does not jump.
    m_dragOffset = QPoint(right, bottom) - device;
}

void CSheetCardMeasureDlg::mouseMoveEvent(QMouseEvent *event)
{
    if (m_draggingMark) {
        event->accept();
        if (!(event->buttons() & Qt::LeftButton)) {
            m_draggingMark = false;
            return;
        }
        const QPoint device = ToDevice(event->position());
        const int along = m_rulerAxis == Axis::Horizontal ? device.x() : device.y();
        if (m_ruler.SetMark(m_rulerAxis, m_selectedMark, along + m_markGrabOffset))
            update();
        return;
    }
    if (m_drag == Drag::None) {
        CVmSheetDlg::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // The button came up where we did not see it (outside, or while another window had the
    // mouse): the drag is over and the densities stay as they were.
    if (!(event->buttons() & Qt::LeftButton)) {
        EndDrag();
        return;
    }
    const QPoint to = ToDevice(event->position()) + m_dragOffset;
    const int dx = m_drag == Drag::BottomSide ? 0 : to.x() - m_cardRect.width();
    const int dy = m_drag == Drag::RightSide ? 0 : to.y() - m_cardRect.height();
    if (ResizeCard(dx, dy)) {
        TakeCardDensities(); // the readout follows the drag
        update();
    }
}

void CSheetCardMeasureDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_draggingMark) {
        m_draggingMark = false;
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || m_drag == Drag::None) {
        CVmSheetDlg::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    EndDrag();
    TakeCardDensities();
    update();
}

void CSheetCardMeasureDlg::DrawGrid(QPainter &painter) const
{
    const QRect area = DrawArea();
    QPen solid(kGridColour, 1, Qt::SolidLine);
    QPen dotted(kGridColour, 1, Qt::DotLine);
    solid.setCosmetic(true);
    dotted.setCosmetic(true);
    // Every other line is solid, counting from the area's left and top edges.
    for (int x = area.left(), index = 0; x <= area.right(); x += kGridStep, ++index) {
        painter.setPen(index % 2 == 0 ? solid : dotted);
        painter.drawLine(x, area.top(), x, area.bottom());
    }
    for (int y = area.top(), index = 0; y <= area.bottom(); y += kGridStep, ++index) {
        painter.setPen(index % 2 == 0 ? solid : dotted);
        painter.drawLine(area.left(), y, area.right(), y);
    }
}

void CSheetCardMeasureDlg::DrawRuler(QPainter &painter) const
{
    // In device pixels: each mark is one column (or row) of the monitor's dots.
    const double ratio = devicePixelRatioF();
    const QSize device(RoundHalfUp(width() * ratio), RoundHalfUp(height() * ratio));
    painter.save();
    painter.scale(1.0 / ratio, 1.0 / ratio);
    for (const Mark mark : {Mark::Zero, Mark::End}) {
        const int at = m_ruler.MarkAt(m_rulerAxis, mark);
        const QColor colour = mark == m_selectedMark ? kSelectedMarkColour : kMarkColour;
        if (m_rulerAxis == Axis::Horizontal)
            painter.fillRect(QRect(at, 0, 1, device.height()), colour);
        else
            painter.fillRect(QRect(0, at, device.width(), 1), colour);
    }
    painter.restore();
}

void CSheetCardMeasureDlg::DrawScene(QPainter &painter) const
{
    painter.fillRect(rect(), kFaceColour);
    DrawGrid(painter);
    if (m_mode == Mode::Card) {
        const QRect area = DrawArea();
        const double ratio = devicePixelRatioF();
        const QSize device(RoundHalfUp(area.width() * ratio), RoundHalfUp(area.height() * ratio));
        const int right = m_cardRect.x() + m_cardRect.width();
        const int bottom = m_cardRect.y() + m_cardRect.height();
        painter.save();
        painter.scale(1.0 / ratio, 1.0 / ratio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(m_cardRect, m_cardPicture);
        // Edge lines one device pixel wide across the whole area, so the card's sides can be
        // laid on a real card's.
        painter.fillRect(QRect(0, m_cardRect.y(), device.width(), 1), Qt::black);
        painter.fillRect(QRect(m_cardRect.x(), 0, 1, device.height()), Qt::black);
        painter.fillRect(QRect(0, bottom, device.width(), 1), Qt::red);
        painter.fillRect(QRect(right, 0, 1, device.height()), Qt::red);
        painter.restore();
    } else if (m_mode == Mode::Ruler) {
        DrawRuler(painter);
    }
}

void CSheetCardMeasureDlg::DrawMagnified(QPainter &painter, Mark mark) const
{
    // The scene around the mark, drawn again at the monitor's own resolution into a small
    // picture and enlarged without smoothing, so every device pixel is a square of its own.
    const double ratio = devicePixelRatioF();
    const bool horizontal = m_rulerAxis == Axis::Horizontal;
    const int at = m_ruler.MarkAt(m_rulerAxis, mark);
    const int across = horizontal ? kMagnifiedAcross : kMagnifiedAlong;
    const int along = horizontal ? kMagnifiedAlong : kMagnifiedAcross;
    // Along the mark, the views sit clear of the instruction, zones and readout: a third of
    // the way down beside an upright mark, near the left edge beside a level one.
    const int middle
        = horizontal ? RoundHalfUp(height() * ratio / 3.0) : RoundHalfUp(width() * ratio / 12.0);
    const QPoint origin = horizontal ? QPoint(at - kMagnifiedAcross / 2, middle)
                                     : QPoint(middle, at - kMagnifiedAcross / 2);
    QImage picture(across, along, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(kFaceColour);
    {
        QPainter inner(&picture);
        inner.translate(-origin.x() / ratio, -origin.y() / ratio);
        DrawScene(inner);
    }
    const QSize shown(across * kMagnification, along * kMagnification);
    // The zero mark's view beside it towards the end mark, the end mark's towards the zero.
    const int side = (mark == Mark::Zero)
            == (m_ruler.MarkAt(m_rulerAxis, Mark::End) >= m_ruler.MarkAt(m_rulerAxis, Mark::Zero))
        ? 1
        : -1;
    const double markAt = at / ratio;
    const double middleAt = middle / ratio;
    const QPointF topLeft = horizontal
        ? QPointF(side > 0 ? markAt + 14 : markAt - 14 - shown.width(), middleAt)
        : QPointF(middleAt, side > 0 ? markAt + 14 : markAt - 14 - shown.height());
    const QRectF target(topLeft, QSizeF(shown));
    picture.setDevicePixelRatio(1.0);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, picture);
    painter.setPen(QPen(mark == m_selectedMark ? kSelectedMarkColour : kReadoutColour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(target.adjusted(-1, -1, 0, 0));
    painter.setPen(kReadoutColour);
    const QString label = mark == Mark::Zero
        ? QStringLiteral("0 mm")
        : QStringLiteral("%1 mm").arg(m_ruler.BaselineMm(m_rulerAxis));
    painter.drawText(QRectF(target.left(), target.bottom() + 2, target.width(), 18),
                     Qt::AlignCenter, QStringLiteral("%1 · ×%2").arg(label).arg(kMagnification));
    painter.restore();
}

void CSheetCardMeasureDlg::DrawReadout(QPainter &painter) const
{
    const int top = m_monitorZone.bottom() + 1 + kReadoutGap;
    const QRect box(0, std::min(top, std::max(0, height() - kReadoutHeight)), width(),
                    kReadoutHeight);
    painter.save();
    painter.setPen(kReadoutColour);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     Readout().join(QLatin1Char('\n')));
    painter.restore();
}

void CSheetCardMeasureDlg::Draw(QPainter &painter)
{
    DrawScene(painter);
    if (m_mode == Mode::Card) {
        const double ratio = devicePixelRatioF();
        const QPointF grip((m_cardRect.right() + 2) / ratio, (m_cardRect.bottom() + 2) / ratio);
        painter.drawImage(grip, m_gripPicture);
        painter.drawImage(m_instructionRect.topLeft(), m_instructionPicture);
    } else if (m_mode == Mode::Ruler) {
        for (const Mark mark : {Mark::Zero, Mark::End})
            DrawMagnified(painter, mark);
        const bool horizontal = m_rulerAxis == Axis::Horizontal;
        painter.save();
        painter.setPen(kReadoutColour);
        painter.drawText(
            m_instructionRect.adjusted(-200, 0, 200, 0), Qt::AlignCenter | Qt::TextWordWrap,
            QString::fromUtf8("%1 두 표시선을 자의 0 mm와 %2 mm 눈금에 맞추세요.\n"
                              "끌거나 %3 키로 1 px, Shift와 함께 10 px씩 옮깁니다. Tab으로 "
                              "표시선을 바꾸고, 확인을 누르면 %4")
                .arg(horizontal ? QString::fromUtf8("자를 화면에 가로로 대고,")
                                : QString::fromUtf8("이번에는 자를 세로로 대고,"))
                .arg(m_ruler.BaselineMm(m_rulerAxis))
                .arg(horizontal ? QString::fromUtf8("←/→") : QString::fromUtf8("↑/↓"))
                .arg(horizontal ? QString::fromUtf8("세로로 넘어갑니다.")
                                : QString::fromUtf8("설정됩니다.")));
        painter.fillRect(m_baselineZone, QColor(0, 0, 0, 140));
        painter.drawRect(m_baselineZone.adjusted(0, 0, -1, -1));
        painter.drawText(m_baselineZone, Qt::AlignCenter,
                         QString::fromUtf8("기준 길이 %1 mm (눌러서 바꾸기)")
                             .arg(m_ruler.BaselineMm(m_rulerAxis)));
        painter.restore();
    }
    DrawReadout(painter);
    // The zones are drawn whenever they answer clicks, so the way out is always visible.
    painter.drawImage(m_monitorZone.topLeft(), m_monitorZonePicture);
    painter.drawImage(m_okZone.topLeft(), m_okZonePicture);
    painter.drawImage(m_cancelZone.topLeft(), m_cancelZonePicture);
}
