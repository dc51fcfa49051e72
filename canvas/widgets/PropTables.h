#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The tables the style sheets share and the text rules of the comment panel, free of widgets.
// Colours are Windows colour values 00BBGGRR.
class CPropTables
{
public:
    static constexpr std::array<int, 8> kPalette {0xFFFFFF, 0x000000, 0x1A1AC0, 0x0DB9F1,
                                                  0xB15E41, 0x408D40, 0x9C389C, 0x939393};
    static constexpr std::array<int, 5> kWidths {1, 2, 3, 4, 5};
    static constexpr std::array<int, 10> kFontSizes {8, 10, 12, 14, 16, 18, 20, 22, 24, 26};

    // Palette index of the colour, -1 when it is not in the palette.
    static int PaletteIndex(int colour);
    // The faces offered, in list order.
    static QStringList FontFaces();
    // Older descriptions store "둗움", a misspelling no font has; it stands for "돋움".
    static QString CanonicalFace(const QString &face);
    // Index of the first face beginning with the (canonical) name, -1 for none or an empty name.
    static int FaceIndex(const QString &face);
    // Every line break (CR LF, lone CR, LF, and the editor's paragraph and line separators)
    // becomes CR LF, the form comments are stored with.
    static QString NormaliseLineBreaks(const QString &text);
};
