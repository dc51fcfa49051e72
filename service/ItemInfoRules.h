#pragma once

#include <QString>
#include <QStringList>

// The text rules of the item information dialog, kept apart from its widgets.
class CItemInfoRules
{
public:
    // Every line end becomes CR LF: "\r\n" is first made "\n", then every "\n" "\r\n". A lone CR
    // stays as it is.
    static QString WithCrLf(const QString &text);

    // A title of blanks is no title.
    static bool IsBlankTitle(const QString &title);

    // A category name as one piece of a display path. The path joins the names with "|", so a
    // "|" inside a name would split it into two levels when the path is read back; such a bar
    // is written as the full-width bar U+FF5C, which reads the same on screen.
    static QString PathPiece(const QString &name);

    // The pieces of a display path, empty pieces skipped.
    static QStringList SplitPath(const QString &path);

    // The link as typed; the hint text, typed or left over in any case, is no link.
    static QString LinkFromBox(const QString &text, const QString &hint);
};
