/*
 * Builds the HTML5 pages of an item as UTF-8 bytes: Render for the product and preview page,
 * RenderViewer for the framed photograph viewer, and NotFound. Every text taken from an item or a
 * photo goes through Html before it lands in markup. The seller's description is the one
 * exception, and SanitizeHtml rewrites it first. SanitizeHtml walks its input once: text runs go
 * through SafeText, tags are parsed by ReadTag and checked against the tag and attribute lists,
 * and elements are re-emitted from a stack of open ones, so the output closes everything it opens.
 * Attribute values are decoded the way a browser reads them before any check, so a scheme or
 * property spelled with references is judged by what it means.
 */
#include "ProductPage.h"

#include <QSet>
#include <QStringList>

namespace {

// Elements open at once in a description; tags opened deeper are dropped (their text stays).
constexpr qsizetype kMaxNesting = 64;

// Escapes <, >, & and the double quote, so the result fits both between tags and inside a
// double-quoted attribute value.
QString Html(const QString &text)
{
    return text.toHtmlEscaped();
}

// Both placeholders are filled by one arg call, so a "%2" inside the title is not replaced by the
// body. The body is inserted as it stands and must already be markup.
QString Page(const QString &title, const QString &body)
{
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"ko\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<title>%1</title>\n<style>\n"
               "body{font-family:sans-serif;margin:2em auto;max-width:60em;color:#222}\n"
               "figure{display:inline-block;margin:0 1em 1em 0;vertical-align:top}\n"
               "img{max-width:100%;height:auto;border:1px solid #ccc}\n"
               ".explanation{white-space:pre-wrap}\n"
               "</style>\n</head>\n<body>\n%2</body>\n</html>\n")
        .arg(Html(title), body);
}

// The HTML whitespace set; any other character, the non-breaking space included, continues a tag
// or attribute name.
bool IsSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Names arrive lower-cased from ReadTag, so the lookup is exact. Only these elements are
// re-emitted; any other tag is dropped while the text between its tags stays.
bool IsAllowedTag(const QString &name)
{
    static const QSet<QString> tags
        = {QStringLiteral("p"),  QStringLiteral("br"),    QStringLiteral("b"),
           QStringLiteral("i"),  QStringLiteral("u"),     QStringLiteral("strong"),
           QStringLiteral("em"), QStringLiteral("span"),  QStringLiteral("div"),
           QStringLiteral("ul"), QStringLiteral("ol"),    QStringLiteral("li"),
           QStringLiteral("h1"), QStringLiteral("h2"),    QStringLiteral("h3"),
           QStringLiteral("h4"), QStringLiteral("h5"),    QStringLiteral("h6"),
           QStringLiteral("a"),  QStringLiteral("table"), QStringLiteral("tr"),
           QStringLiteral("td"), QStringLiteral("th")};
    return tags.contains(name);
}

// Elements whose content is code, metadata or another document rather than text to show.
bool DropsContent(const QString &name)
{
    static const QSet<QString> tags
        = {QStringLiteral("script"),   QStringLiteral("style"),    QStringLiteral("title"),
           QStringLiteral("textarea"), QStringLiteral("iframe"),   QStringLiteral("object"),
           QStringLiteral("applet"),   QStringLiteral("noscript"), QStringLiteral("noembed"),
           QStringLiteral("noframes"), QStringLiteral("template"), QStringLiteral("svg"),
           QStringLiteral("math"),     QStringLiteral("select"),   QStringLiteral("xmp"),
           QStringLiteral("plaintext")};
    // Only an opening tag of these names starts the skip; an end tag of one of them on its own is
    // dropped like any unknown tag.
    return tags.contains(name);
}

// A named reference browsers decode in attribute values that could spell markup or a scheme.
QString NamedReference(QStringView name)
{
    // Only these names are decoded; any other reference stays in the value exactly as written.
    static const QList<QPair<QString, QString>> named
        = {{QStringLiteral("amp"), QStringLiteral("&")},
           {QStringLiteral("lt"), QStringLiteral("<")},
           {QStringLiteral("gt"), QStringLiteral(">")},
           {QStringLiteral("quot"), QStringLiteral("\"")},
           {QStringLiteral("apos"), QStringLiteral("'")},
           {QStringLiteral("nbsp"), QString(QChar(0xA0))},
           {QStringLiteral("colon"), QStringLiteral(":")},
           {QStringLiteral("tab"), QStringLiteral("\t")},
           {QStringLiteral("newline"), QStringLiteral("\n")},
           {QStringLiteral("lpar"), QStringLiteral("(")},
           {QStringLiteral("rpar"), QStringLiteral(")")},
           {QStringLiteral("sol"), QStringLiteral("/")},
           {QStringLiteral("bsol"), QStringLiteral("\\")}};
    // Names compare case-sensitively, so "&COLON;" finds no entry here.
    for (const auto &[key, text] : named) {
        if (name == key)
            return text;
    }
    // Empty tells the caller the name is unknown; no entry maps to an empty text.
    return QString();
}

// Only ASCII digits count, plus a-f and A-F when hex, unlike QChar::isDigit, which also accepts
// digits of other scripts.
bool IsAsciiDigit(QChar c, bool hex)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9')
        || (hex && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')));
}

bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Character references in an attribute value, as a browser reads them before using the value
// (numeric ones also without ";"). One pass over the value.
QString DecodeReferences(const QString &value)
{
    QString out;
    out.reserve(value.size());
    const qsizetype size = value.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = value.at(i);
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        // j points just past the "&".
        qsizetype j = i + 1;
        if (j < size && value.at(j) == u'#') {
            // "&#x" or "&#X" reads hex digits after the x; plain "&#" reads decimal digits right
            // after the "#".
            const bool hex = j + 1 < size && (value.at(j + 1) == u'x' || value.at(j + 1) == u'X');
            qsizetype digits = j + (hex ? 2 : 1);
            const qsizetype first = digits;
            uint code = 0;
            bool overflow = false;
            // Each digit's value comes from parsing it alone in base 16, which gives the same 0-9
            // for decimal digits. Once the code passes 0x10FFFF it is pinned at 0x110000, so
            // further digits cannot wrap the uint. Example: "&#x41;" builds 4 then 0x41 and
            // appends "A".
            while (digits < size && IsAsciiDigit(value.at(digits), hex)) {
                code = code * (hex ? 16 : 10)
                    + static_cast<uint>(QStringView(value).mid(digits, 1).toUInt(nullptr, 16));
                overflow = overflow || code > 0x10FFFF;
                if (overflow)
                    code = 0x110000;
                ++digits;
            }
            // No digit after "&#" or "&#x" falls through to the end of the loop, and the "&" is
            // copied literally.
            if (digits > first) {
                // Out of range or NUL: the replacement character, as a browser reads it.
                if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    code = 0xFFFD;
                const char32_t ucs4 = code;
                out += QString::fromUcs4(&ucs4, 1);
                // A following ";" is consumed; without one the reference ends at its last digit,
                // so "&#58abc" becomes ":abc".
                i = digits < size && value.at(digits) == u';' ? digits + 1 : digits;
                continue;
            }
        } else {
            // At most eight ASCII letters are read as the name, which covers the longest entry in
            // NamedReference, newline, at seven.
            qsizetype k = j;
            while (k < size && k - j < 8 && IsAsciiLetter(value.at(k)))
                ++k;
            const QString text = NamedReference(QStringView(value).mid(j, k - j));
            if (!text.isEmpty()) {
                out += text;
                // The ";" is optional here too: "&colon" and "&colon;" both give ":". A name
                // followed by more letters, such as "&colonx", is read whole, finds no match and
                // stays literal.
                i = k < size && value.at(k) == u';' ? k + 1 : k;
                continue;
            }
        }
        // An unrecognised "&" is copied alone and scanning resumes at the next character, so
        // references after it are still decoded.
        out += c;
        ++i;
    }
    return out;
}

// The value without whitespace and control characters, which browsers skip inside URLs and
// which could hide a keyword from a plain search.
QString Compact(const QString &value)
{
    // Drops every code unit up to 0x20, and 0x7F; all characters above ASCII stay.
    QString out;
    for (QChar c : value) {
        if (c.unicode() > 0x20 && c.unicode() != 0x7F)
            out += c;
    }
    return out;
}

bool IsSafeHref(const QString &href)
{
    const QString url = Compact(href).toLower();
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

// Properties that change how text and boxes look where they stand; nothing that places a box
// elsewhere (position, float, transform, negative margins), hides or covers the page, or
// loads anything.
bool IsAllowedStyleProperty(const QString &name)
{
    // SafeStyle trims and lower-cases the name before this lookup. Negative numbers in shorthands
    // such as margin are refused by IsSafeStyleValue, not here.
    static const QSet<QString> properties
        = {QStringLiteral("color"),           QStringLiteral("background-color"),
           QStringLiteral("font-family"),     QStringLiteral("font-size"),
           QStringLiteral("font-style"),      QStringLiteral("font-weight"),
           QStringLiteral("font-variant"),    QStringLiteral("text-align"),
           QStringLiteral("text-decoration"), QStringLiteral("text-indent"),
           QStringLiteral("text-transform"),  QStringLiteral("line-height"),
           QStringLiteral("letter-spacing"),  QStringLiteral("word-spacing"),
           QStringLiteral("white-space"),     QStringLiteral("vertical-align"),
           QStringLiteral("margin"),          QStringLiteral("margin-top"),
           QStringLiteral("margin-right"),    QStringLiteral("margin-bottom"),
           QStringLiteral("margin-left"),     QStringLiteral("padding"),
           QStringLiteral("padding-top"),     QStringLiteral("padding-right"),
           QStringLiteral("padding-bottom"),  QStringLiteral("padding-left"),
           QStringLiteral("border"),          QStringLiteral("border-top"),
           QStringLiteral("border-right"),    QStringLiteral("border-bottom"),
           QStringLiteral("border-left"),     QStringLiteral("border-color"),
           QStringLiteral("border-style"),    QStringLiteral("border-width"),
           QStringLiteral("border-collapse"), QStringLiteral("width"),
           QStringLiteral("height")};
    return properties.contains(name);
}

// A value made of words, numbers, units, colours, quoted font names and rgb()/hsl() colours
// alone; no negative lengths (a box pulled over the page around it).
bool IsSafeStyleValue(const QString &value)
{
    // An empty value, or one longer than 200 characters, is refused before any character is looked
    // at.
    if (value.isEmpty() || value.size() > 200)
        return false;
    const QString lower = value.toLower();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower.at(i);
        // An opening parenthesis passes only right after rgb, rgba, hsl or hsla, so "url(x)",
        // "expression(" and "calc(" are all refused at their "(".
        if (c == u'(') {
            const QStringView before = QStringView(lower).left(i);
            if (!before.endsWith(u"rgb") && !before.endsWith(u"rgba") && !before.endsWith(u"hsl")
                && !before.endsWith(u"hsla"))
                return false;
        } else if (c == u'-') {
            if (i + 1 < lower.size() && (lower.at(i + 1).isDigit() || lower.at(i + 1) == u'.'))
                return false;
        } else if (!(c.isLetterOrNumber() || c == u' ' || c == u'#' || c == u'%' || c == u'.'
                     || c == u',' || c == u')' || c == u'\'' || c == u'"' || c == u'!')) {
            return false;
        }
    }
    return true;
}

// The declarations of a style attribute that are allowed, re-serialised; empty when none is.
QString SafeStyle(const QString &style)
{
    // CSS escapes and comments could spell a property or a function in pieces.
    if (style.contains(u'\\') || style.contains(QLatin1String("/*")))
        return QString();
    // Declarations are split on ";" and each at its first ":". One without a colon, with a name
    // off the list or with a refused value is dropped on its own: "color:red; position:absolute;
    // margin:-9px" keeps only "color:red".
    QStringList kept;
    for (const QString &declaration : style.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        const QString name = declaration.left(colon).trimmed().toLower();
        const QString value = declaration.mid(colon + 1).trimmed();
        if (IsAllowedStyleProperty(name) && IsSafeStyleValue(value))
            kept.append(name + u':' + value);
    }
    // Joined without spaces. An empty result makes SafeAttributes drop the whole style attribute.
    return kept.join(u';');
}

bool IsSafeAlign(const QString &align)
{
    // Compared after trimming and lower-casing, but SafeAttributes writes the original value, so "
    // Center" is kept as written.
    static const QStringList values = {QStringLiteral("left"), QStringLiteral("center"),
                                       QStringLiteral("right"), QStringLiteral("justify")};
    return values.contains(align.trimmed().toLower());
}

// Whether text[i] == '&' starts a character reference a browser shows as its character.
bool StartsReference(const QString &text, qsizetype i)
{
    // Stricter than DecodeReferences: here the reference must end in ";". The result decides
    // whether an "&" in text is left for the browser to read or escaped.
    const qsizetype size = text.size();
    qsizetype j = i + 1;
    qsizetype first, limit;
    bool hex = false;
    if (j < size && text.at(j) == u'#') {
        hex = j + 1 < size && (text.at(j + 1) == u'x' || text.at(j + 1) == u'X');
        first = j + (hex ? 2 : 1);
        // At most six hex or seven decimal digits are scanned. A longer run leaves j short of the
        // ";", so "&#12345678;" has its "&" escaped.
        limit = hex ? 6 : 7;
        j = first;
        while (j < size && j - first < limit && IsAsciiDigit(text.at(j), hex))
            ++j;
    } else {
        first = j;
        // A named reference is a letter followed by letters or digits, up to 32 characters and at
        // least two, so "&a;" is escaped while "&amp;" and "&copy;" stay.
        limit = 32;
        while (j < size && j - first < limit
               && (IsAsciiLetter(text.at(j)) || (j > first && IsAsciiDigit(text.at(j), false))))
            ++j;
        if (j - first < 2)
            return false;
    }
    // j > first turns away "&#;" and "&#x;", where no digit was read.
    return j > first && j < size && text.at(j) == u';';
}

// Copies of the source text with markup characters escaped; "&" stays when it starts a
// character reference, which shows as the character it names.
QString SafeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // ">" is escaped as well as "<", and NUL characters are dropped. Every other character, quotes
    // included, is copied, because the result only ever lands between tags.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else if (c == u'&')
            out += StartsReference(text, i) ? QStringLiteral("&") : QStringLiteral("&amp;");
        else if (c.unicode() != 0)
            out += c;
    }
    return out;
}

// One parsed tag as ReadTag leaves it. An end tag keeps no attributes, and a name that repeats
// stays repeated in order; SafeAttributes checks and writes each copy separately.
struct Tag
{
    QString name; // lower case
    bool closing = false;
    QList<QPair<QString, QString>> attributes; // lower-case name, decoded value
};

// Reads the tag that starts at html[i] == '<' followed by a letter or "/" and a letter. i ends
// after its ">"; false when the text ends first (a browser drops such a tag).
bool ReadTag(const QString &html, qsizetype &i, Tag &tag)
{
    const qsizetype size = html.size();
    // Steps past "<". SanitizeHtml calls this only when a letter follows, so html.at(i) is in
    // range.
    ++i;
    if (html.at(i) == u'/') {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    // The name runs to whitespace, "/" or ">" and is lower-cased, so "<P class=x>" gives p.
    while (i < size && !IsSpace(html.at(i)) && html.at(i) != u'/' && html.at(i) != u'>')
        ++i;
    tag.name = html.mid(nameStart, i - nameStart).toLower();
    while (i < size) {
        // Stray slashes between attributes are skipped like whitespace, which also takes the "/"
        // of "<br/>".
        while (i < size && (IsSpace(html.at(i)) || html.at(i) == u'/'))
            ++i;
        if (i >= size)
            return false;
        if (html.at(i) == u'>') {
            ++i;
            return true;
        }
        const qsizetype attributeStart = i;
        ++i; // a first "=" belongs to the name
        while (i < size && !IsSpace(html.at(i)) && html.at(i) != u'/' && html.at(i) != u'>'
               && html.at(i) != u'=')
            ++i;
        const QString name = html.mid(attributeStart, i - attributeStart).toLower();
        while (i < size && IsSpace(html.at(i)))
            ++i;
        QString value;
        if (i < size && html.at(i) == u'=') {
            ++i;
            while (i < size && IsSpace(html.at(i)))
                ++i;
            // A quoted value runs to the next matching quote, even across ">" or line breaks. With
            // no closing quote the whole tag fails, and SanitizeHtml drops everything after it.
            if (i < size && (html.at(i) == u'"' || html.at(i) == u'\'')) {
                const qsizetype end = html.indexOf(html.at(i), i + 1);
                if (end < 0)
                    return false;
                value = html.mid(i + 1, end - i - 1);
                i = end + 1;
            } else {
                // An unquoted value ends only at whitespace or ">", so quotes and "/" inside it
                // belong to the value.
                const qsizetype valueStart = i;
                while (i < size && !IsSpace(html.at(i)) && html.at(i) != u'>')
                    ++i;
                value = html.mid(valueStart, i - valueStart);
            }
        }
        // Attributes of an end tag are parsed only to find where the tag ends, then discarded.
        if (!tag.closing)
            tag.attributes.append({name, DecodeReferences(value)});
    }
    // Reached when the text ends inside the tag.
    return false;
}

// Where the content of an element dropped with its content ends: after the first end tag of
// that name from i on ("</name" followed by a blank, "/" or ">", in any case), else the end.
qsizetype ContentEnd(const QString &html, qsizetype i, const QString &name)
{
    // Example: for "<script>a</scripts></SCRIPT >b" the search passes "</scripts" because an s
    // follows the name, matches "</SCRIPT " and returns the position after its ">", so "b" is
    // kept.
    const qsizetype size = html.size();
    for (qsizetype at = html.indexOf(QLatin1String("</"), i); at >= 0;
         at = html.indexOf(QLatin1String("</"), at + 2)) {
        const qsizetype after = at + 2 + name.size();
        // A "</" too close to the end to hold the name ends the content at the end of the text; no
        // later "</" could hold it either.
        if (after >= size)
            return size;
        const QChar next = html.at(after);
        if (QStringView(html).mid(at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0
            && (IsSpace(next) || next == u'/' || next == u'>')) {
            const qsizetype gt = html.indexOf(QLatin1Char('>'), after);
            // With no ">" after the name, the rest of the text is dropped.
            return gt < 0 ? size : gt + 1;
        }
    }
    return size;
}

// Only style, align and href (on a alone) can be written; every other attribute, event handlers
// and src included, is dropped. Kept values are the decoded ones, escaped again with toHtmlEscaped
// inside double quotes, so a quote that was decoded from a reference cannot end the value.
QString SafeAttributes(const Tag &tag)
{
    QString out;
    for (const auto &[name, value] : tag.attributes) {
        bool keep = false;
        QString kept = value;
        if (name == QLatin1String("style")) {
            kept = SafeStyle(value);
            keep = !kept.isEmpty();
        } else if (name == QLatin1String("align"))
            keep = IsSafeAlign(value);
        else if (name == QLatin1String("href"))
            keep = tag.name == QLatin1String("a") && IsSafeHref(value);
        if (!keep)
            continue;
        // href is written in its compacted form, the same text IsSafeHref accepted, so blanks and
        // controls removed for the check do not come back in the link.
        if (name == QLatin1String("href"))
            kept = Compact(value);
        out += QLatin1Char(' ') + name + QLatin1String("=\"") + kept.toHtmlEscaped()
            + QLatin1Char('"');
    }
    // Every emitted a gets this rel, whether or not it kept an href.
    if (tag.name == QLatin1String("a"))
        out += QLatin1String(" rel=\"nofollow noopener noreferrer\"");
    return out;
}

} // namespace

// One pass from left to right, with i always at the next unread character. The result is plain
// text and the allowed elements, each closed, ready to be placed inside a page section.
QString CProductPage::SanitizeHtml(const QString &html)
{
    QString out;
    QStringList open; // allowed elements not yet closed, innermost last
    const qsizetype size = html.size();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
        if (lt < 0) {
            out += SafeText(html.mid(i));
            break;
        }
        out += SafeText(html.mid(i, lt - i));
        i = lt;
        const QChar next = i + 1 < size ? html.at(i + 1) : QChar();
        // A comment runs to the next "-->"; one left open drops the rest of the text.
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? size : end + 3;
            continue;
        }
        // Doctypes, "<![CDATA[" sections and processing instructions are dropped up to the first
        // ">".
        if (next == u'!' || next == u'?') {
            const qsizetype end = html.indexOf(QLatin1Char('>'), i);
            i = end < 0 ? size : end + 1;
            continue;
        }
        const bool closing = next == u'/';
        const QChar first = closing && i + 2 < size ? html.at(i + 2) : next;
        // A "<" that does not start an ASCII-letter tag name is shown as text: "a < b", "<3", "</
        // " and "<é" all keep their "<" as "&lt;".
        if (!first.isLetter() || first.unicode() > 0x7F) {
            out += QLatin1String("&lt;");
            ++i;
            continue;
        }
        Tag tag;
        // An unterminated tag ends the walk; everything after it is dropped, and the open elements
        // are closed below.
        if (!ReadTag(html, i, tag))
            break;
        // The element's content goes with it: "<script>x</script>y" leaves "y".
        if (!tag.closing && DropsContent(tag.name)) {
            i = ContentEnd(html, i, tag.name);
            continue;
        }
        // Unknown tags vanish while their text stays, so "<font>hi</font>" gives "hi".
        if (!IsAllowedTag(tag.name))
            continue;
        if (tag.closing) {
            // An end tag closes its innermost open namesake and every element opened inside it:
            // "<b><i>x</b>" becomes "<b><i>x</i></b>". An end tag with nothing of its name open is
            // dropped.
            const qsizetype at = open.lastIndexOf(tag.name);
            if (at < 0)
                continue;
            while (open.size() > at)
                out += QLatin1String("</") + open.takeLast() + QLatin1Char('>');
            continue;
        }
        // Deeper nesting shows nothing more and would make every end tag search a long list.
        if (open.size() >= kMaxNesting)
            continue;
        out += QLatin1Char('<') + tag.name + SafeAttributes(tag) + QLatin1Char('>');
        // br is void, so it never waits on the stack for an end tag.
        if (tag.name != QLatin1String("br"))
            open.append(tag.name);
    }
    // Elements still open at the end are closed, innermost first.
    while (!open.isEmpty())
        out += QLatin1String("</") + open.takeLast() + QLatin1Char('>');
    return out;
}

// Without an item name the title reads "상품" (product) followed by the item id. It is escaped once
// for the h1 here and once more by Page for the title element.
QByteArray CProductPage::Render(const CServiceItem &item, const QList<CProductPagePhoto> &photos,
                                bool preview, const QString &htmlDescription)
{
    const QString title
        = item.itemNm.isEmpty() ? QStringLiteral("상품 %1").arg(item.itemId) : item.itemNm;
    QString body;
    body += QStringLiteral("<header>\n<h1>%1</h1>\n").arg(Html(title));
    if (!item.cateNm.isEmpty())
        body += QStringLiteral("<p class=\"category\">%1</p>\n").arg(Html(item.cateNm));
    // Marks the preview page with the word 미리보기 (preview).
    if (preview)
        body += QStringLiteral("<p class=\"mode\">미리보기</p>\n");
    body += QStringLiteral("</header>\n");
    // The plain explanation is escaped, and the page's pre-wrap style keeps its line breaks.
    if (!item.explanation.isEmpty())
        body += QStringLiteral("<section class=\"explanation\">%1</section>\n")
                    .arg(Html(item.explanation));
    const QString description = SanitizeHtml(htmlDescription);
    // A description that sanitises to nothing, or only to whitespace, adds no section.
    if (!description.trimmed().isEmpty())
        body += QStringLiteral("<section class=\"description\">%1</section>\n").arg(description);
    body += QStringLiteral("<section class=\"photos\">\n");
    // Photos appear in list order, and their alt texts number them from 1.
    for (int i = 0; i < photos.size(); ++i) {
        const CProductPagePhoto &photo = photos.at(i);
        body += QStringLiteral("<figure>\n<img src=\"%1\" alt=\"%2\">\n")
                    .arg(Html(photo.source), Html(QStringLiteral("사진 %1").arg(i + 1)));
        // Sizes print with one decimal, so 210 and 297.04 mm give "가로 210.0 mm × 세로 297.0 mm". A
        // photo that was not measured gets a fixed caption instead.
        if (photo.measured)
            body += QStringLiteral(
                        "<figcaption class=\"size\">가로 %1 mm × 세로 %2 mm</figcaption>\n")
                        .arg(photo.widthMm, 0, 'f', 1)
                        .arg(photo.heightMm, 0, 'f', 1);
        else
            body += QStringLiteral("<figcaption class=\"size\">실측되지 않은 사진</figcaption>\n");
        body += QStringLiteral("</figure>\n");
    }
    body += QStringLiteral("</section>\n");
    return Page(title, body).toUtf8();
}

// Uses the same title fallback as Render. The figures carry ids photo-1, photo-2 and so on, in
// list order.
QByteArray CProductPage::RenderViewer(const CServiceItem &item,
                                      const QList<CProductPagePhoto> &photos)
{
    const QString title
        = item.itemNm.isEmpty() ? QStringLiteral("상품 %1").arg(item.itemId) : item.itemNm;
    QString body;
    // Focusable, so the arrow keys page through the photographs once it has been clicked.
    body += QStringLiteral("<main class=\"viewer\" tabindex=\"0\" aria-label=\"%1\">\n")
                .arg(Html(title));
    for (int i = 0; i < photos.size(); ++i) {
        const CProductPagePhoto &photo = photos.at(i);
        body += QStringLiteral("<figure id=\"photo-%1\">\n<img src=\"%2\" alt=\"%3\">\n")
                    .arg(i + 1)
                    .arg(Html(photo.source), Html(QStringLiteral("사진 %1").arg(i + 1)));
        // Each caption shows the photo's position as "n / total", for example "2 / 5".
        body += QStringLiteral("<figcaption><span class=\"index\">%1 / %2</span> ")
                    .arg(i + 1)
                    .arg(photos.size());
        if (photo.measured)
            body += QStringLiteral("<span class=\"size\">가로 %1 mm × 세로 %2 mm</span>")
                        .arg(photo.widthMm, 0, 'f', 1)
                        .arg(photo.heightMm, 0, 'f', 1);
        else
            body += QStringLiteral("<span class=\"size\">실측되지 않은 사진</span>");
        body += QStringLiteral("</figcaption>\n</figure>\n");
    }
    // With no photos, the main element holds a single notice instead of figures.
    if (photos.isEmpty())
        body += QStringLiteral("<p class=\"empty\">사진이 없습니다.</p>\n");
    body += QStringLiteral("</main>\n");
    // Sized by the frame it is shown in: each photograph fills the frame, scaled to fit whole.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"ko\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<title>%1</title>\n<style>\n"
               "html,body{margin:0;height:100%;background:#1e2128;color:#f4f4f6;"
               "font-family:sans-serif}\n"
               ".viewer{display:flex;height:100%;overflow-x:auto;overflow-y:hidden;"
               "scroll-snap-type:x mandatory}\n"
               "figure{flex:0 0 100%;height:100%;margin:0;display:flex;flex-direction:column;"
               "scroll-snap-align:start}\n"
               "figure img{flex:1 1 auto;min-height:0;width:100%;object-fit:contain}\n"
               "figcaption{padding:4px 8px;font-size:13px;white-space:nowrap;overflow:hidden;"
               "text-overflow:ellipsis}\n"
               ".index{opacity:.7}\n.empty{margin:auto}\n"
               "</style>\n</head>\n<body>\n%2</body>\n</html>\n")
        .arg(Html(title), body)
        .toUtf8();
}

// A fixed page with no item data in it, so nothing needs escaping.
QByteArray CProductPage::NotFound()
{
    return Page(QStringLiteral("상품을 찾을 수 없습니다"),
                QStringLiteral("<h1>상품을 찾을 수 없습니다.</h1>\n"))
        .toUtf8();
}
