#pragma once

// One row of the skin's table of numbered pictures (Skin.h): what kind of picture it is, its
// number and size, and how the painter (SkinArt.h) draws it.

enum class SkinKind { Bitmap, Png, Cursor };

enum class SkinRole {
    Strip, // four-state button strip
    FramePiece, // one of the eight pieces of a popup or main-window frame
    Background, // a whole dialog face, with its title band and border
    Tile, // a piece repeated horizontally (toolbar header)
    Track, // slider track piece (left end, middle tile, right end)
    Thumb, // slider thumb
    Picture, // a single picture (card, grip, ring, badge, arrows, pin, labels)
    Cursor
};

struct SkinEntry
{
    SkinKind kind;
    int number;
    int width; // whole picture; a strip's state is width × height / 4
    int height;
    SkinRole role;
    const char *caption; // UTF-8 Korean caption drawn on it, or ""
    int style; // how the painter draws it; see SkinArt.h
    int arg; // style argument (colour, line width, glyph, hot spot)
};
