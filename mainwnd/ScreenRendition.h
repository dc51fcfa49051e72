#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// A photograph decoded at a reduced scale for the screen: the JPEG decoder skips most of the
// work at 1/2, 1/4 or 1/8 of the size, so a sharp picture is up long before the whole image
// is decoded.
struct ScreenRendition
{
    QImage image; // Format_RGB32, upright; null when no reduced decode applies
    QSize fullSize; // the upright photograph's size, whether or not `image` is null
};

// The smallest of 1/8, 1/4 and 1/2 of the encoded photograph that still covers the photograph
// fitted into `screen` (device pixels). The image stays null when the picture is not a JPEG,
// when even half its size would not cover the screen, or when it cannot be decoded; fullSize is
// then what its header says (invalid when nothing could be read).
ScreenRendition DecodeScreenRendition(const QByteArray &bytes, const QSize &screen);

// The size of a photograph of `full` pixels fitted into `screen`, each side rounded up: a
// picture at least this large is never enlarged when the photograph is shown fitted.
QSize CoverSize(const QSize &full, const QSize &screen);
// A picture of a photograph of `full` pixels that is at least CoverSize.
bool CoversScreen(const QSize &picture, const QSize &full, const QSize &screen);
// A smooth reduction of the picture to CoverSize; the picture itself when it is not larger.
QImage ReduceToCover(const QImage &picture, const QSize &full, const QSize &screen);

// The reduction DecodeScreenRendition chooses for a photograph of `full` pixels: 2, 4 or 8, or 1
// when none covers the screen.
int RenditionDivisor(const QSize &full, const QSize &screen);
