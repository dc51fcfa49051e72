/*
 * Pure text helpers for the item information dialog; each result depends only on its arguments.
 */
#include "ItemInfoRules.h"

QString CItemInfoRules::WithCrLf(const QString &text)
{
    QString out = text;
    // Collapsing CR LF first keeps existing pairs from turning into CR CR LF in the next step.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return out;
}

bool CItemInfoRules::IsBlankTitle(const QString &title)
{
    return title.trimmed().isEmpty();
}

QString CItemInfoRules::PathPiece(const QString &name)
{
    QString piece = name;
    piece.replace(QLatin1Char('|'), QChar(0xFF5C));
    return piece;
}

QStringList CItemInfoRules::SplitPath(const QString &path)
{
    return path.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

QString CItemInfoRules::LinkFromBox(const QString &text, const QString &hint)
{
    // A case-insensitive match means the box still shows its hint, so no link is returned.
    if (text.compare(hint, Qt::CaseInsensitive) == 0)
        return QString();
    return text;
}
