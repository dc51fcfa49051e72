#pragma once

#include "FramelessMover.h"

#include <QHash>
#include <QObject>

#include <functional>

class CUbImgButton;
class QPainter;
class QString;
class QWidget;

// The editor window's skinned frame: the command buttons of the skin (each runs its command),
// the caption with the product's title, the photo counter and the zoom percentage, and moving
// and resizing the frameless window by its caption and its grip (a double click on the caption
// maximises and restores). It watches the window's own mouse events.
class CMainFrame : public QObject
{
    Q_OBJECT
public:
    CMainFrame(QWidget &window, std::function<void(int id)> run);

    CUbImgButton *Button(int id) const { return m_buttons.value(id); }
    // The buttons that work on the work area hide while a sheet covers it.
    void SetWorkButtonsVisible(bool visible);
    // The top row follows the window's right edge.
    void PlaceTopRow();
    // The counter and the percentage are left out while a sheet covers the work area.
    void Paint(QPainter &painter, const QString &title, bool workShown, const QString &counter,
               const QString &percent) const;
    // Centres the window on its screen's available area, within it, before it is mapped: left
    // to the window manager, the place it chose and the one Qt records could differ (a dialog
    // centres itself on show but leaves the window "not moved"), and every popup then opened
    // off by the difference.
    void PlaceOnScreen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool OnMouse(QEvent *event);

    QWidget &m_window;
    std::function<void(int id)> m_run;
    QHash<int, CUbImgButton *> m_buttons;
    CFramelessMover m_mover;
};
