/*
 * Reports screen sizes: the primary screen's logical size, which is empty without a GUI
 * application or a screen, and any given screen's size in device pixels.
 */
#include "PrimaryScreen.h"

#include <QGuiApplication>
#include <QScreen>

QSize PrimaryScreenSize()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

QSize ScreenDevicePixels(const QScreen *screen)
{
    if (!screen)
        return QSize();
    const QSize logical = screen->geometry().size();
    const double ratio = screen->devicePixelRatio();
    // Each side is rounded on its own, so 1280x720 at ratio 1.5 gives 1920x1080.
    return QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
}
