#pragma once

#include <QByteArray>

// The files older embed codes and link buttons point at on the service, made by our own code so
// that pages carrying those codes find them: the three link button pictures ("vmi01.png" …
// "vmi03.png") and the viewer movie. The movie's plug-in no longer runs in browsers, so the
// stand-in is a valid movie of one still frame in the face colour; pages that want the product
// shown use the HTML5 viewer page.
class CStandInArt
{
public:
    static constexpr int kLinkStyles = 3;
    static constexpr int kButtonWidth = 88;
    static constexpr int kButtonHeight = 31;
    static constexpr int kMovieWidth = 400;
    static constexpr int kMovieHeight = 300;

    // The PNG bytes of link button style 1 … 3; empty for any other style. Drawn once, without
    // text, so no font (and no GUI application) is needed.
    static QByteArray LinkButtonPng(int style);
    // The uncompressed movie file ("FWS"): a kMovieWidth × kMovieHeight stage, one frame.
    static QByteArray ViewerMovie();
};
