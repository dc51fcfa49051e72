/*
 * Looks up values in the tables the sheets share, and rewrites font names and line breaks, without
 * touching any widget.
 */
#include "PropTables.h"

int CPropTables::PaletteIndex(int colour)
{
    for (size_t i = 0; i < kPalette.size(); ++i) {
        if (kPalette[i] == colour)
            return static_cast<int>(i);
    }
    return -1;
}

QStringList CPropTables::FontFaces()
{
    return {QStringLiteral("굴림"), QStringLiteral("굴림체"), QStringLiteral("궁서"),
            QStringLiteral("돋움"), QStringLiteral("바탕")};
}

QString CPropTables::CanonicalFace(const QString &face)
{
    static const QString oldSpelling = QStringLiteral("둗움");
    // Only a name that begins with the misspelling is rewritten; whatever follows it is kept as it
    // is.
    if (face.startsWith(oldSpelling))
        return QStringLiteral("돋움") + face.mid(oldSpelling.size());
    return face;
}

int CPropTables::FaceIndex(const QString &face)
{
    // An empty name would match the first entry and silently restyle the text as "굴림".
    const QString name = CanonicalFace(face);
    if (name.isEmpty())
        return -1;
    const QStringList faces = FontFaces();
    for (int i = 0; i < faces.size(); ++i) {
        // Matching is by prefix, so a name that is the start of a listed face selects the first
        // such face.
        if (faces.at(i).startsWith(name))
            return i;
    }
    return -1;
}

QString CPropTables::NormaliseLineBreaks(const QString &text)
{
    // Every break becomes a lone LF first, then each LF becomes CR LF. CR LF is replaced before a
    // lone CR so one break is not doubled: "a\r\nb\rc" becomes "a\nb\nc", then "a\r\nb\r\nc".
    QString result = text;
    result.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    result.replace(QChar::LineSeparator, QLatin1Char('\n'));
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    result.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return result;
}
