/*
 * Builds share snippets and addresses for one item from its service host, item id and two keys.
 * The constructor checks each input once and keeps the results as flags. Every instance getter
 * returns an empty string when any value it would insert failed its check. The templates carry
 * <<…>> placeholders that Fill substitutes, and sizes come from presets or ParseSize and must pass
 * IsSizeInBounds.
 */
#include "EmbedCodes.h"

#include "SharingLog.h"

#include <QList>
#include <QStringView>

#include <algorithm>

namespace {

// Where the movie plug-in's installer and its download page live; pages only use them to offer
// the plug-in to a browser without it.
const char *const kPluginCabinetUrl
    = "http://download.movieplugin.example/pub/shockwave/cabs/flash/swflash.cab";
const char *const kPluginPageUrl = "http://www.movieplugin.example/go/getflashplayer";

// The viewer code is assembled from head, cabinet URL, body, page URL and tail by
// ViewerTemplateOf.
const char *const kViewerHead
    = "<object width=\"<<WIDTH>>\" height=\"<<HEIGHT>>\" "
      "classid=\"clsid:d27cdb6e-ae6d-11cf-96b8-444553540000\" codebase=\"";
// The movie parameter's query is the one part the two viewers differ in; %1 is its view mode.
const char *const kViewerBody
    = "\" id=\"<<ITEM_ID>>\"><param name=\"allowScriptAccess\" value=\"always\" />"
      "<param name=\"movie\" value=\"http://<<HOME>>/images/swf/VarimetImageViewer.swf"
      "?productID=<<ITEM_ID>>&viewMode=%1&key=<<KEY>>\" />"
      "<param name=\"quality\" value=\"best\" />\">"
      "<param name=\"allowFullScreen\" value=\"true\">"
      "<param name=\"wmode\" value=\"transparent\" />"
      "<embed src=\"http://<<HOME>>/images/swf/VarimetImageViewer.swf"
      "?productID=<<ITEM_ID>>&viewMode=0&key=<<KEY>>&share=\"1\" width=\"<<WIDTH>>\" "
      "height=\"<<HEIGHT>>\" id=\"<<ITEM_ID>>\" wmode=\"transparent\" allowfullscreen=\"true\" "
      "allowScriptAccess=\"always\" type=\"application/x-shockwave-flash\" pluginspage=\"";
const char *const kViewerTail = "\"></embed></object>";

// Two "%s" are filled with the host by LinkButtonCode, and "%1" is filled by arg with the style
// number. Style 3, for example, names the image vmi03.png.
const char *const kLinkButton = "<a href=' http://%s/GetProductDtlAction.uvm?itemId=<<ITEM_ID>>' "
                                "target='_blank'><img src=' http://%s/images/vmi0%1.png'></a>";

QString ViewerTemplateOf(char viewMode)
{
    // The URLs are concatenated after arg(), so arg only sees the body's %1.
    return QLatin1String(kViewerHead) + QLatin1String(kPluginCabinetUrl)
        + QString::fromLatin1(kViewerBody).arg(QLatin1Char(viewMode))
        + QLatin1String(kPluginPageUrl) + QLatin1String(kViewerTail);
}

bool IsAsciiLetterOrDigit(QChar c)
{
    // The check is ASCII only, so letters such as é fail here.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A host name of dot-separated labels (an IPv4 address is one too): each label 1 … 63 letters,
// digits and inner hyphens, 253 characters at most in all.
bool IsHostName(QStringView name)
{
    if (name.isEmpty() || name.size() > 253)
        return false;
    // Splitting keeps empty labels, so "a..b" and a trailing dot like "host." fail.
    for (QStringView label : name.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
            return false;
        for (QChar c : label) {
            if (!IsAsciiLetterOrDigit(c) && c != u'-')
                return false;
        }
    }
    return true;
}

// The inside of "[…]": hexadecimal groups, colons and an IPv4 tail's dots.
bool IsIpv6Address(QStringView address)
{
    // Only length, colon count and characters are checked; "::1", with three characters and two
    // colons, passes.
    if (address.size() < 2 || address.size() > 45 || address.count(u':') < 2)
        return false;
    for (QChar c : address) {
        if (!IsHexDigit(c) && c != u':' && c != u'.')
            return false;
    }
    return true;
}

bool IsPort(QStringView port)
{
    // Five digits at most keeps toInt in range. "0" and "65536" then fail the range test.
    if (port.isEmpty() || port.size() > 5)
        return false;
    for (QChar c : port) {
        if (c < u'0' || c > u'9')
            return false;
    }
    const int value = port.toInt();
    return value >= 1 && value <= 65535;
}

} // namespace

// The item id is folded into m_pageSafe because every code carries both it and the host.
CEmbedCodes::CEmbedCodes(const ShareTarget &target)
    : m_target(target)
    , m_pageSafe(IsSafeHost(target.serviceHost) && IsSafeToken(target.itemId))
    , m_key1Safe(IsSafeToken(target.key1))
    , m_key2Safe(IsSafeToken(target.key2))
{
    // The values themselves are not logged: they are what could not be trusted.
    if (!IsSafeHost(target.serviceHost))
        qCInfo(lcSharing,
               "no share codes: the service host is not a host name or address and port");
    if (!IsSafeToken(target.itemId))
        qCInfo(lcSharing, "no share codes: the item id holds characters a page cannot carry");
    if (!m_key1Safe)
        qCInfo(lcSharing, "no viewer codes: key1 is empty or holds characters a page cannot carry");
    if (!m_key2Safe)
        qCInfo(lcSharing,
               "no mini viewer code: key2 is empty or holds characters a page cannot carry");
}

QSize CEmbedCodes::ViewerPreset(int choice)
{
    // An index outside the table gives an invalid QSize, and IsSizeInBounds rejects it.
    static const QSize sizes[kViewerPresets]
        = {QSize(560, 315), QSize(640, 360), QSize(853, 480), QSize(1280, 720)};
    return choice >= 0 && choice < kViewerPresets ? sizes[choice] : QSize();
}

QSize CEmbedCodes::MiniViewerPreset(int choice)
{
    static const QSize sizes[kMiniViewerPresets]
        = {QSize(200, 200), QSize(300, 300), QSize(400, 400)};
    return choice >= 0 && choice < kMiniViewerPresets ? sizes[choice] : QSize();
}

std::optional<int> CEmbedCodes::ParseSize(const QString &text)
{
    bool ok = false;
    // Parsing as 64-bit lets "99999999999" clamp to kMaxSize instead of failing. Surrounding
    // spaces are ignored.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < kMinSize)
        return std::nullopt;
    return static_cast<int>(std::min<qint64>(value, kMaxSize));
}

bool CEmbedCodes::IsSafeToken(const QString &value)
{
    // Only letters, digits, '_' and '-' pass, so quotes, '<', '&' and '%' can never reach an
    // attribute or query.
    if (value.isEmpty() || value.size() > kMaxTokenLength)
        return false;
    for (QChar c : value) {
        if (!IsAsciiLetterOrDigit(c) && c != u'_' && c != u'-')
            return false;
    }
    return true;
}

bool CEmbedCodes::IsSafeHost(const QString &host)
{
    QStringView name = host;
    QStringView port;
    // "[::1]:8080" splits into the address "::1" and the remainder ":8080".
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return false;
        const QStringView rest = QStringView(host).mid(close + 1);
        if (!rest.isEmpty()) {
            if (rest.front() != u':' || !IsPort(rest.mid(1)))
                return false;
        }
        return IsIpv6Address(QStringView(host).mid(1, close - 1));
    }
    // Only the first colon splits, so "a:b:c" gives the port "b:c", which fails on ':'.
    const qsizetype colon = host.indexOf(u':');
    if (colon >= 0) {
        name = QStringView(host).left(colon);
        port = QStringView(host).mid(colon + 1);
        if (!IsPort(port))
            return false;
    }
    return IsHostName(name);
}

QString CEmbedCodes::ViewerTemplate()
{
    return ViewerTemplateOf('0');
}

QString CEmbedCodes::MiniViewerTemplate()
{
    // Only the movie parameter asks for the mini view; the embed element keeps the full one.
    return ViewerTemplateOf('1');
}

QString CEmbedCodes::LinkButtonTemplate(int style)
{
    // A style outside 1 … kLinkStyles gives an empty format, and LinkButtonCode treats that as no
    // code.
    if (style < 1 || style > kLinkStyles)
        return QString();
    return QString::fromLatin1(kLinkButton).arg(style);
}

QString CEmbedCodes::Fill(const QString &codeTemplate, const QString &home, QSize size,
                          const QString &itemId, const QString &key)
{
    QString code = codeTemplate;
    // replace substitutes every occurrence, which matters because the item id and key appear more
    // than once.
    code.replace(QLatin1String("<<HOME>>"), home);
    code.replace(QLatin1String("<<WIDTH>>"), QString::number(size.width()));
    code.replace(QLatin1String("<<HEIGHT>>"), QString::number(size.height()));
    code.replace(QLatin1String("<<ITEM_ID>>"), itemId);
    code.replace(QLatin1String("<<KEY>>"), key);
    return code;
}

bool CEmbedCodes::IsSizeInBounds(QSize size)
{
    return size.width() >= kMinSize && size.width() <= kMaxSize && size.height() >= kMinSize
        && size.height() <= kMaxSize;
}

QString CEmbedCodes::ProductPageUrl() const
{
    if (!m_pageSafe)
        return QString();
    // The two-argument arg fills %1 and %2 in one pass.
    return QStringLiteral("http://%1/GetProductDtlAction.uvm?itemId=%2&viewMode=0")
        .arg(m_target.serviceHost, m_target.itemId);
}

QString CEmbedCodes::LinkButtonCode(int style) const
{
    const QString format = LinkButtonTemplate(style);
    if (!m_pageSafe || format.isEmpty())
        return QString();
    // The format's "%s" are filled one after the other, as a printf of the host twice would.
    QString code = format;
    // Each pass takes the first remaining "%s". The checked host holds no '%', so the second pass
    // finds the format's own second "%s".
    for (int i = 0; i < 2; ++i) {
        const qsizetype at = code.indexOf(QLatin1String("%s"));
        code.replace(at, 2, m_target.serviceHost);
    }
    return code.replace(QLatin1String("<<ITEM_ID>>"), m_target.itemId);
}

QString CEmbedCodes::ViewerCode(QSize size) const
{
    // Each viewer code needs its own key, key1 here and key2 for the mini viewer.
    if (!m_pageSafe || !m_key1Safe || !IsSizeInBounds(size))
        return QString();
    return Fill(ViewerTemplate(), m_target.serviceHost, size, m_target.itemId, m_target.key1);
}

QString CEmbedCodes::MiniViewerCode(QSize size) const
{
    if (!m_pageSafe || !m_key2Safe || !IsSizeInBounds(size))
        return QString();
    return Fill(MiniViewerTemplate(), m_target.serviceHost, size, m_target.itemId, m_target.key2);
}

QString CEmbedCodes::Html5ViewerUrl() const
{
    if (!m_pageSafe || !m_key1Safe)
        return QString();
    return QStringLiteral("http://%1/GetProductViewerAction.uvm?itemId=%2&key1=%3")
        .arg(m_target.serviceHost, m_target.itemId, m_target.key1);
}

QString CEmbedCodes::Html5ViewerCode(QSize size) const
{
    const QString url = Html5ViewerUrl();
    if (url.isEmpty() || !IsSizeInBounds(size))
        return QString();
    // Inside an attribute "&" is written as a reference; the checked values need no other.
    QString source = url;
    // For example "…?itemId=a&key1=b" becomes "…?itemId=a&amp;key1=b".
    source.replace(u'&', QLatin1String("&amp;"));
    // Each chained arg replaces the lowest remaining %n. The source holds no '%' because all of
    // its parts passed the checks, so later arguments never land inside it.
    return QStringLiteral("<iframe src=\"%1\" width=\"%2\" height=\"%3\" style=\"border:0\" "
                          "title=\"%4\" allowfullscreen></iframe>")
        .arg(source)
        .arg(size.width())
        .arg(size.height())
        .arg(QString::fromUtf8("상품 뷰어"));
}
