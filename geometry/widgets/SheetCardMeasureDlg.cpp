#include "SheetCardMeasureDlg.h"

#include "MonitorSetupDlg.h"
#include "PrimaryScreen.h"
#include "Skin.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

const QColor kFaceColour(59, 59, 59);
const QColor kGridColour(0xFF2D2D2D);
// Room between the instruction and the row of zones under it.
constexpr int kInstructionGap = 16;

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

ScreenCalibration CSheetCardMeasureDlg::Calibration() const
{
    ScreenCalibration calibration;
    calibration.PixelPerMilliX = PixelPerMilliX;
    calibration.PixelPerMilliY = PixelPerMilliY;
    if (const QScreen *screen = TargetScreen()) {
        calibration.ScreenName = screen->name();
        calibration.ScreenPixels = ScreenDevicePixels(screen);
    }
    return calibration;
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
}

void CSheetCardMeasureDlg::Open()
{
    m_ended = false;
    m_cardMode = false;
    EndDrag();
    m_cardRect = QRect(QPoint(0, 0), CardRectangleSize(Calibration(), devicePixelRatioF()));
    m_cardAtOpen = m_cardRect;
    m_atOpen = Calibration();
    m_monitorTimer.start();
    update();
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
    m_cardMode = false;
    EndDrag();
    update();

    QPointer<CSheetCardMeasureDlg> self(this);
    // A child, so it stacks over the screen and is destroyed with it should the screen be
    // destroyed while the dialog runs its loop.
    QPointer<CMonitorSetupDlg> dialog = new CMonitorSetupDlg(TargetScreen(), this);
    m_monitorDialog = dialog;
    dialog->SetMonitorInch(loadMonitorInch ? loadMonitorInch() : -1);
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
        Finish(true);
        break;
    case CMonitorSetupDlg::SetByCard:
        m_cardMode = true;
        setFocus(Qt::OtherFocusReason);
        update();
        break;
    default:
        Finish(false);
        break;
    }
}

void CSheetCardMeasureDlg::TakeCardDensities()
{
    const ScreenCalibration card
        = FromCardRectangle(m_cardRect.width(), m_cardRect.height(), devicePixelRatioF());
    PixelPerMilliX = card.PixelPerMilliX;
    PixelPerMilliY = card.PixelPerMilliY;
}

void CSheetCardMeasureDlg::Confirm()
{
    // The card as it stands now, whether or not a drag or key has computed it yet; a card left
    // as it opened keeps the calibration in force to the last digit, instead of the rounded
    // one its whole pixels give.
    if (m_cardMode && m_cardRect == m_cardAtOpen && IsCalibrated(m_atOpen)) {
        PixelPerMilliX = m_atOpen.PixelPerMilliX;
        PixelPerMilliY = m_atOpen.PixelPerMilliY;
    } else if (m_cardMode) {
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

void CSheetCardMeasureDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        event->accept();
        return;
    }
    // The card is only sized while it is shown.
    if (m_cardMode) {
        int dx = 0;
        int dy = 0;
        switch (event->key()) {
        case Qt::Key_Left:
            dx = -1;
            break;
        case Qt::Key_Right:
            dx = 1;
            break;
        case Qt::Key_Up:
            dy = -1;
            break;
        case Qt::Key_Down:
            dy = 1;
            break;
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
    if (!m_cardMode)
        return;
    // The right and bottom sides are the first column and row outside the card.
    const int right = m_cardRect.x() + m_cardRect.width();
    const int bottom = m_cardRect.y() + m_cardRect.height();
    const bool pastRight = at.x() >= right;
    const bool pastBottom = at.y() >= bottom;
    if (!pastRight && !pastBottom)
        return;
    m_drag = pastRight && pastBottom ? Drag::Corner
        : pastRight                  ? Drag::RightSide
                                     : Drag::BottomSide;
    m_lastMouse = at;
}

void CSheetCardMeasureDlg::mouseMoveEvent(QMouseEvent *event)
{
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
    const QPoint at = event->position().toPoint();
    const QPoint delta = at - m_lastMouse;
    m_lastMouse = at;
    const int dx = m_drag == Drag::BottomSide ? 0 : delta.x();
    const int dy = m_drag == Drag::RightSide ? 0 : delta.y();
    if (ResizeCard(dx, dy))
        update();
}

void CSheetCardMeasureDlg::mouseReleaseEvent(QMouseEvent *event)
{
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

void CSheetCardMeasureDlg::Draw(QPainter &painter)
{
    painter.fillRect(rect(), kFaceColour);
    DrawGrid(painter);

    if (m_cardMode) {
        const QRect area = DrawArea();
        const int right = m_cardRect.x() + m_cardRect.width();
        const int bottom = m_cardRect.y() + m_cardRect.height();
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(m_cardRect, m_cardPicture);
        painter.restore();
        painter.drawImage(right + 1, bottom + 1, m_gripPicture);
        // Edge lines across the whole area, so the card's sides can be laid on a real card's.
        painter.fillRect(QRect(area.left(), m_cardRect.y(), area.width(), 1), Qt::black);
        painter.fillRect(QRect(m_cardRect.x(), area.top(), 1, area.height()), Qt::black);
        painter.fillRect(QRect(area.left(), bottom, area.width(), 1), Qt::red);
        painter.fillRect(QRect(right, area.top(), 1, area.height()), Qt::red);
        painter.drawImage(m_instructionRect.topLeft(), m_instructionPicture);
    }
    // The zones are drawn whenever they answer clicks, so the way out is always visible.
    painter.drawImage(m_monitorZone.topLeft(), m_monitorZonePicture);
    painter.drawImage(m_okZone.topLeft(), m_okZonePicture);
    painter.drawImage(m_cancelZone.topLeft(), m_cancelZonePicture);
}
