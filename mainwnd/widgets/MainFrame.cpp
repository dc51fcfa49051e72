/*
 * Builds the skinned frame's command buttons over the window and keeps them by id, so placing,
 * hiding and painting later look them up; every id in MainLayout's tables is expected to have a
 * button. Each click forwards its id to the run callback. Paint draws the frame, the caption's
 * title and, while the work area shows, the counter and percentage; the caption's width depends on
 * where the logout button sits, so PlaceTopRow should run before painting. The frame also filters
 * the window's own mouse events: a press on the grip or caption starts a CFramelessMover gesture,
 * moves feed it and a release ends it.
 */
#include "MainFrame.h"

#include "MainLayout.h"
#include "Skin.h"
#include "SkinArt.h"
#include "UbImgButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

using namespace MainLayout;

CMainFrame::CMainFrame(QWidget &window, std::function<void(int id)> run)
    : QObject(&window)
    , m_window(window)
    , m_run(std::move(run))
    , m_mover(window)
{
    // Stores each button under its id (QHash::insert replaces an earlier button of the same id);
    // the click lambda captures the id by value, so each button runs only its own command.
    const auto add = [this](int id, int bitmap, int x, int y) {
        auto *button = new CUbImgButton(&m_window);
        button->SetControlId(id);
        button->SetBitmap(bitmap, x, y);
        // With no focus policy a click on a button leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QAbstractButton::clicked, this, [this, id] { m_run(id); });
        m_buttons.insert(id, button);
        return button;
    };
    // Hidden table buttons stay hidden from the start; top-row buttons start at x 0 and get their
    // real x from PlaceTopRow.
    for (const FixedButton &b : FixedButtons)
        add(b.id, b.bitmap, b.x, b.y)->setVisible(!b.hidden);
    for (const TopRowButton &b : WindowButtons)
        add(b.id, b.bitmap, 0, TopRowY);
    for (const TopRowButton &b : TextButtons)
        add(b.id, b.bitmap, 0, TopRowY);
    m_buttons.value(CmdNew)->setToolTip(QString::fromUtf8("새로운 파일을 생성합니다."));
    // Only events delivered to the window itself reach eventFilter; clicks taken by child widgets
    // such as the buttons do not.
    m_window.installEventFilter(this);
}

void CMainFrame::SetWorkButtonsVisible(bool visible)
{
    for (const FixedButton &b : FixedButtons) {
        // Buttons hidden in the table are skipped, so showing the work area never reveals them.
        if (!b.hidden)
            m_buttons.value(b.id)->setVisible(visible);
    }
}

void CMainFrame::PlaceTopRow()
{
    // The ids and sizes are built in the same order, and the returned places are matched to the
    // ids by index.
    QList<QSize> sizes;
    QList<int> ids;
    for (const TopRowButton &b : WindowButtons)
        ids.append(b.id);
    for (const TopRowButton &b : TextButtons)
        ids.append(b.id);
    for (int id : ids)
        sizes.append(m_buttons.value(id)->size());
    const QList<QRect> places = TopRowPlaces(m_window.width(), sizes);
    for (qsizetype i = 0; i < ids.size(); ++i)
        m_buttons.value(ids.at(i))->setGeometry(places.at(i));
}

void CMainFrame::Paint(QPainter &painter, const QString &title, bool workShown,
                       const QString &counter, const QString &percent) const
{
    const QRect rect = m_window.rect();
    painter.fillRect(rect, QColor(244, 244, 246));
    CSkinArt::DrawFrame(painter, rect, CSkin::MainFramePieces());
    // The product's title in the caption, left of the caption's buttons.
    const int buttonsLeft = m_buttons.value(CmdLogout)->x();
    // The caption runs from x 12 to 12 px left of the logout button: with the button at x 700 it
    // is 676 wide; with the button at x 20, max keeps the width at 0 instead of negative.
    const QRect caption(12, 0, std::max(0, buttonsLeft - 24), CaptionHeight - 6);
    painter.setPen(QColor(0xE8, 0xE9, 0xEE));
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(title, Qt::ElideRight, caption.width()));
    // The title is drawn with the painter's incoming font; the counter font is set only after it.
    if (!workShown)
        return;
    QFont counterFont(QString::fromUtf8("굴림"));
    counterFont.setPointSize(10);
    counterFont.setWeight(QFont::Normal);
    painter.setFont(counterFont);
    painter.setPen(Qt::black);
    painter.drawText(CounterRect, Qt::AlignCenter, counter);
    painter.setPen(QColor(0x76, 0x78, 0x84));
    painter.drawText(PercentRect, Qt::AlignRight | Qt::AlignVCenter, percent);
}

void CMainFrame::PlaceOnScreen()
{
    // It stays within the screen's available area (a small screen or a scaled desktop may have
    // less than the opening size).
    const QScreen *screen = m_window.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Bounding first and expanding second makes the minimum size win: a 1200x800 window on a
    // 1024x700 area with a 900x650 minimum becomes 1024x700, with a 1100x650 minimum it becomes
    // 1100x700.
    QRect frame(QPoint(),
                m_window.size().boundedTo(available.size()).expandedTo(m_window.minimumSize()));
    frame.moveCenter(available.center());
    // After centring, the top and left edges are pulled back inside the area, so an oversized
    // frame overflows only to the right and bottom and its caption stays reachable.
    frame.moveTop(std::max(frame.top(), available.top()));
    frame.moveLeft(std::max(frame.left(), available.left()));
    m_window.setGeometry(frame);
}

bool CMainFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            // OnMouse's answer decides whether the window still receives the event.
            return OnMouse(event);
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool CMainFrame::OnMouse(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->position().toPoint();
    // The grip test is made once for every mouse event type handled below.
    const bool onGrip = GripRect(m_window.size()).contains(at);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // As on a framed window: a double click on the caption maximises and restores.
        if (mouse->button() == Qt::LeftButton && IsCaptionPoint(at)) {
            m_run(CmdMaximise);
            return true;
        }
        // A double click with another button, or off the caption, is treated as a press so a
        // gesture can still begin.
        [[fallthrough]];
    case QEvent::MouseButtonPress:
        // A maximised window cannot be resized by its grip; such a point is then tested as a
        // caption point.
        if (onGrip && !m_window.isMaximized())
            m_mover.Press(mouse, CFramelessMover::Gesture::Resize);
        else if (IsCaptionPoint(at))
            m_mover.Press(mouse, CFramelessMover::Gesture::Move);
        // Returning false lets the window handle the press as well.
        return false;
    case QEvent::MouseMove:
        // The grip's cursor shows on hover.
        m_window.setCursor(onGrip ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
        m_mover.Move(mouse);
        return false;
    default:
        // Only a release reaches here, since eventFilter passes just these four mouse event types.
        m_mover.Release(mouse);
        return false;
    }
}
