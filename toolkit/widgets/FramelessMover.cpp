/*
 * Runs a frameless window's move or resize gesture. Press first asks the window's native handle to
 * carry it out, and only when that fails records cursor, position and size so that Move can follow
 * the mouse and Release can end it. m_active is set only for that fallback, so while the window
 * system drives a gesture, Move and Release return false and the window handles those events
 * itself.
 */
#include "FramelessMover.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

CFramelessMover::CFramelessMover(QWidget &window)
    : m_window(window)
{ }

bool CFramelessMover::Press(QMouseEvent *event, Gesture gesture)
{
    if (event->button() != Qt::LeftButton)
        return false;
    event->accept();
    if (QWindow *handle = m_window.windowHandle()) {
        const bool started = gesture == Gesture::Move
            ? handle->startSystemMove()
            : handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        if (started)
            return true;
    }
    // Reached also when the window has no native handle yet.
    m_active = gesture;
    m_origin = event->globalPosition().toPoint();
    m_startPosition = m_window.frameGeometry().topLeft();
    m_startSize = m_window.size();
    return true;
}

bool CFramelessMover::Move(QMouseEvent *event)
{
    if (!m_active)
        return false;
    if (!(event->buttons() & Qt::LeftButton)) {
        m_active.reset(); // the release went elsewhere
        return false;
    }
    const QPoint delta = event->globalPosition().toPoint() - m_origin;
    if (*m_active == Gesture::Move) {
        m_window.move(m_startPosition + delta);
    } else {
        // The grip drags the bottom-right corner and the size never goes below minimumSize: a
        // 300×200 start dragged by (−400, 0) with a 100×50 minimum gives 100×200.
        m_window.resize(
            (m_startSize + QSize(delta.x(), delta.y())).expandedTo(m_window.minimumSize()));
    }
    event->accept();
    return true;
}

bool CFramelessMover::Release(QMouseEvent *event)
{
    if (!m_active || event->button() != Qt::LeftButton)
        return false;
    m_active.reset();
    event->accept();
    return true;
}
