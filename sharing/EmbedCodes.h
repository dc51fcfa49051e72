#pragma once

#include <QSize>
#include <QString>

#include <optional>

// Which product the codes are for and where the service is: serviceHost as the editor keeps it
// (a host name or address, optionally ":port", no scheme), the item id and the three keys of the
// last upload or of the opened item.
struct ShareTarget
{
    QString serviceHost;
    QString itemId;
    QString key1;
    QString key2;
    QString key3;
};

// The texts a seller pastes into their own web pages: the product page address, the link
// buttons, the embed codes of the full and the mini viewer, and an <iframe> of the service's
// HTML5 viewer page. No widgets here.
//
// The embed templates are kept exactly as pages already carry them, stray characters included.
// Their placeholders "<<HOME>>", "<<WIDTH>>", "<<HEIGHT>>", "<<ITEM_ID>>" and "<<KEY>>" are
// replaced in that order, every occurrence.
//
// Everything put into a code comes from a service answer or the settings and ends up in someone
// else's page markup, so it is checked first: the item id and keys may hold only ASCII letters,
// digits, "_" and "-"; the host must be a host name, an IPv4 address or a bracketed IPv6
// address, with an optional port. A code whose values fail that is empty, never a code with the
// value escaped or cut.
class CEmbedCodes
{
public:
    // Sizes of the viewers in pixels; the custom sizes the dialog accepts.
    static constexpr int kMinSize = 1;
    static constexpr int kMaxSize = 4096;
    static constexpr int kViewerPresets = 4; // choices 0 … 3
    static constexpr int kMiniViewerPresets = 3; // choices 0 … 2
    static constexpr int kLinkStyles = 3; // styles 1 … 3
    // Longest item id or key accepted.
    static constexpr int kMaxTokenLength = 128;

    explicit CEmbedCodes(const ShareTarget &target);

    const ShareTarget &Target() const { return m_target; }

    // 560 × 315, 640 × 360, 853 × 480, 1280 × 720 for choices 0 … 3; an invalid size otherwise.
    static QSize ViewerPreset(int choice);
    // 200 × 200, 300 × 300, 400 × 400 for choices 0 … 2; an invalid size otherwise.
    static QSize MiniViewerPreset(int choice);
    // A custom width or height as typed: a decimal integer (blanks around it allowed) of at
    // least kMinSize, larger ones taken as kMaxSize; nothing for any other text.
    static std::optional<int> ParseSize(const QString &text);

    static bool IsSafeToken(const QString &value);
    static bool IsSafeHost(const QString &host);

    // The templates with their placeholders.
    static QString ViewerTemplate();
    static QString MiniViewerTemplate();
    // Link button style 1 … 3: a format whose two "%s" take the host; empty for other styles.
    static QString LinkButtonTemplate(int style);
    // The placeholders of a template replaced in the order HOME, WIDTH, HEIGHT, ITEM_ID, KEY.
    // No checks: the members below check before they fill.
    static QString Fill(const QString &codeTemplate, const QString &home, QSize size,
                        const QString &itemId, const QString &key);

    // "http://<host>/GetProductDtlAction.uvm?itemId=<id>&viewMode=0".
    QString ProductPageUrl() const;
    // The link button code of style 1 … 3; empty for another style.
    QString LinkButtonCode(int style) const;
    // The viewer's code at a size (key1); empty when the size is outside the bounds.
    QString ViewerCode(QSize size) const;
    // The mini viewer's code at a size (key2).
    QString MiniViewerCode(QSize size) const;
    // The address of the service's HTML5 viewer page of the item, carrying key1 so that it also
    // shows an item that is not public.
    QString Html5ViewerUrl() const;
    // An <iframe> of that page at a size.
    QString Html5ViewerCode(QSize size) const;

private:
    static bool IsSizeInBounds(QSize size);

    ShareTarget m_target;
    bool m_pageSafe = false; // host and item id
    bool m_key1Safe = false;
    bool m_key2Safe = false;
};
