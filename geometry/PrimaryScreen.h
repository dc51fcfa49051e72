#pragma once

#include <QSize>

class QScreen;

// The primary screen's full size in the logical pixels widgets draw in, so a calibration made
// from it matches drawing at any scale factor. An empty size when there is no screen.
QSize PrimaryScreenSize();
// A screen's full size in device pixels (its logical geometry times its device pixel ratio):
// the resolution the panel really shows. An empty size for no screen.
QSize ScreenDevicePixels(const QScreen *screen);
