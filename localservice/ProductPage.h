#pragma once

#include "ServiceDatabase.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One photograph as a product page shows it: where its picture is served from and, for a
// measured photograph, its physical size.
struct CProductPagePhoto
{
    QString source;
    bool measured = false;
    double widthMm = 0;
    double heightMm = 0;
};

// The preview and product detail pages: plain HTML5, every text escaped. The seller's HTML
// description is the one piece of markup shown, and only after SanitizeHtml.
class CProductPage
{
public:
    static QByteArray Render(const CServiceItem &item, const QList<CProductPagePhoto> &photos,
                             bool preview, const QString &htmlDescription = QString());

    // What of a seller's HTML a page may show. An allow-list: the tags p br b i u strong em span
    // div ul ol li h1-h6 a table tr td th, with the attributes style (none that loads or runs
    // anything: no url(), expression, @import, javascript: or CSS escapes), align (left, center,
    // right, justify) and, on a, href (http and https only). Every other tag is dropped with its
    // attributes, and script, style, head, title, iframe, object and the like with their content;
    // comments, doctype and processing instructions go too. The result is re-serialised: values
    // quoted and escaped, text escaped, every element closed, so no markup of the page around
    // it can be closed or opened from inside.
    static QString SanitizeHtml(const QString &html);
    // The HTML5 viewer page other sites frame: the photographs alone, in order, one to a
    // screen side by side (scrolled or swiped, no script), each with its number and its real
    // size. Every text escaped.
    static QByteArray RenderViewer(const CServiceItem &item,
                                   const QList<CProductPagePhoto> &photos);
    // The page for an item that cannot be shown.
    static QByteArray NotFound();
};
