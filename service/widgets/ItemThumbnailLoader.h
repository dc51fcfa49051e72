#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The small picture of an item in the server item browser's list. Blocking; the browser calls
// Fetch on a worker thread, never on the user-interface thread.
class CItemThumbnailLoader
{
public:
    // Every thumbnail is fitted into this box, keeping its proportions; small enough that a
    // page of rows still shows several at once.
    static constexpr QSize kBound {48, 36};
    // A thumbnail rendition is a few kilobytes; anything far larger is not one.
    static constexpr qint32 kMaxBytes = 1024 * 1024;

    // The picture at url (an http or https address from the item list), fitted into kBound; a
    // null image when the address is of another kind, the request fails or the bytes are no
    // picture.
    static QImage Fetch(const QString &url);
    // The picture the bytes hold, fitted into bound; null when they hold none.
    static QImage Decode(const QByteArray &bytes, QSize bound = kBound);
};
