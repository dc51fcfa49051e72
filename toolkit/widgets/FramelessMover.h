#pragma once

#include <QPoint>
#include <QSize>

#include <optional>

class QMouseEvent;
class QWidget;

// Moving and resizing a frameless window by its caption and its grip. The window system does
// it when it can (Wayland allows nothing else); where it cannot (the offscreen platform), the
// window follows the mouse itself. The window passes its mouse events on and keeps the ones
// this takes.
class CFramelessMover
{
public:
    enum class Gesture { Move, Resize };

    explicit CFramelessMover(QWidget &window);

    // A left press that starts a gesture (the window knows where its caption and grip are);
    // true when the press is taken.
    bool Press(QMouseEvent *event, Gesture gesture);
    // True while a gesture of the mouse's own runs (the event is taken).
    bool Move(QMouseEvent *event);
    bool Release(QMouseEvent *event);

private:
    QWidget &m_window;
    std::optional<Gesture> m_active;
    QPoint m_origin; // global cursor at the press
    QPoint m_startPosition;
    QSize m_startSize;
};
