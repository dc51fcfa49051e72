#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>

// Decoded photographs kept for the canvas, so switching photos rarely waits on a decode. The
// full images of the current photograph and its neighbours are decoded ahead on a worker
// thread, and then a screen-sized rendition of every other photograph, nearest first. A
// photograph without either gets a rendition at once (a reduced JPEG decode) while its full
// image follows on the worker.
//
// Pictures belong to one version of one file: an entry is known by the file's path, size and
// modification time, and a Forget (the document wrote the file, or took the photograph out)
// ends it. Each version has its own number; a decode finishing for a version that has ended
// is thrown away, so no picture of an earlier file is ever handed out.
//
// Memory: the full images of the photographs named by KeepAround (the current one and its two
// neighbours), one more while a decode for a photograph no longer wanted finishes, and
// renditions up to RenditionBudget bytes, the least recently shown going first.
//
// Used from the thread it lives on; the decodes run on its own worker threads, which have ended
// when it is destroyed.
class CPhotoCache : public QObject
{
    Q_OBJECT
public:
    // The picture to show first: the full image, or a rendition of a photograph of fullSize;
    // with the full image, a rendition when there is one (it paints the fitted view quicker).
    struct Picture
    {
        QImage image;
        QImage rendition;
        QSize fullSize;
        quint64 version = 0; // of the file the picture was decoded from; 0 for none
        bool IsNull() const { return image.isNull(); }
        bool IsFull() const { return !image.isNull() && image.size() == fullSize; }
    };

    static constexpr qint64 RenditionBudget = qint64(128) << 20;
    // How long a wait may go on before the busy indicator shows.
    static constexpr int BusyAfterMs = 200;

    explicit CPhotoCache(QObject *parent = nullptr);
    ~CPhotoCache() override;

    // The picture of the file at `path` to show on a screen of `screen` device pixels: the full
    // image when it is at hand, otherwise a rendition (its full image then decodes on the
    // worker and fullImageReady follows), or the full image decoded now when no rendition
    // applies. Null when the file cannot be read.
    Picture Take(const QString &path, const QSize &screen);
    // The full image of the file as it is now: at hand, waited for, or decoded now. Null when
    // the file cannot be decoded.
    QImage Full(const QString &path);
    // The photographs whose full images are kept (the first is decoded first) and, after them,
    // those that get renditions, nearest first, as many as RenditionBudget holds. Other full
    // images are dropped and decodes for them that have not begun are called off.
    void KeepAround(const QStringList &paths, const QStringList &others = {});
    // The file changed or is no longer the product's: everything decoded from it goes.
    void Forget(const QString &path);
    void Clear();

    // Called with true when a wait has gone on for BusyAfterMs, then with false when it ends.
    void SetBusyIndicator(std::function<void(bool)> indicator) { m_busy = std::move(indicator); }
    // Waits until no decode is queued or running, and delivers what they decoded.
    void WaitUntilIdle();
    // Bytes of the pictures held now.
    qint64 Bytes() const;
    // The most bytes it holds for photographs of `photo` pixels.
    static qint64 MemoryBound(const QSize &photo);

signals:
    // The full image of `path` (file version `version`) was decoded on the worker.
    void fullImageReady(const QString &path, quint64 version, const QImage &image);

private:
    struct FileStamp
    {
        qint64 size = -1;
        qint64 modifiedMs = 0;
        bool operator==(const FileStamp &) const = default;
    };
    class Decode;
    struct Entry
    {
        FileStamp stamp;
        quint64 version = 0;
        QImage full;
        QImage rendition;
        QSize fullSize;
        bool failed = false; // the full decode failed: not tried again for this version
        std::shared_ptr<Decode> decode; // of the full image, queued or running
        std::shared_ptr<Decode> renditionDecode;
        bool renditionTried = false; // a rendition decode ran (and may have found none)
        qint64 lastShown = 0;
    };

    static FileStamp StampOf(const QString &path);
    // The entry of the file as it is now; a new one (a new version) when it changed.
    Entry &Current(const QString &path);
    void StartDecode(const QString &path, Entry &entry, QByteArray bytes, int priority,
                     bool renditionOnly = false);
    void CallOff(Entry &entry);
    // The worker finished `decode`: its image is kept when its version is still wanted.
    void Landed(const std::shared_ptr<Decode> &decode);
    void Keep(const QString &path, Entry &entry, QImage image, QImage rendition);
    QImage WaitFor(const std::shared_ptr<Decode> &decode);
    void TrimRenditions();

    QHash<QString, Entry> m_entries;
    QStringList m_around;
    QSize m_screen; // the last screen a picture was taken for
    quint64 m_lastVersion = 0;
    qint64 m_clock = 0;
    std::function<void(bool)> m_busy;
    // Decodes ahead run one at a time, leaving the other core to the window; a decode the
    // window waits for runs at once on a thread of its own.
    QThreadPool m_ahead;
    QThreadPool m_urgent;
};
