/*
 * Keeps decoded pictures of each file version and decodes them off the window's thread. Each
 * decode is a Decode object shared by the entry that asked for it and the pool task that runs it.
 * Its Claim flag lets only the first of the worker and the window run it, and its shared_future
 * hands the one result to both. Worker results come back on the cache's thread through Landed, and
 * they are kept only while the entry still points at that same Decode. Current renews an entry,
 * with a new version number, whenever the file's size or modification time changed. TrimRenditions
 * holds renditions under RenditionBudget and drops entries left with nothing.
 */
#include "PhotoCache.h"

#include "ImageFiles.h"
#include "MainWndLog.h"
#include "ScreenRendition.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <future>

namespace {

// Queue order of the worker: the photograph on the screen before its neighbours.
constexpr int kShownPriority = 100;

} // namespace

// A decode of one version of a file: its full image (with a rendition of it for `screen`), or
// only a rendition. Whoever claims it first runs it: the worker, or the window when it cannot
// wait for the worker to come to it.
class CPhotoCache::Decode
{
public:
    // Holds a null full image for a rendition-only decode, and a null fullSize for a full decode,
    // whose size is taken from the image by Keep.
    struct Result
    {
        QImage full;
        QImage rendition;
        QSize fullSize;
    };

private:
    // Members are initialised in declaration order, so the promise must be declared before
    // `result`, which calls get_future on it in the initialiser list.
    std::promise<Result> m_promise; // first: `result` is made from it

public:
    // An empty `bytes` makes the decode read the file itself on the worker and check that the file
    // did not change meanwhile; `screen` is the size the rendition is reduced to cover.
    Decode(QString path, FileStamp stamp, quint64 version, QByteArray bytes, QSize screen,
           bool renditionOnly)
        : path(std::move(path))
        , stamp(stamp)
        , version(version)
        , renditionOnly(renditionOnly)
        , result(m_promise.get_future().share())
        , m_bytes(std::move(bytes))
        , m_screen(screen)
    { }

    // The exchange returns the earlier value, so only the first caller gets true. If Full and the
    // worker task race for one decode, the loser skips Run.
    bool Claim() { return !m_claimed.exchange(true); }
    // True from the moment either side claims the decode, even before Run has begun.
    bool Started() const { return m_claimed.load(); }
    // Only a Run that has not yet reached the decode skips it; one already inside DecodeFile
    // finishes.
    void CallOff() { m_calledOff = true; }

    // Called only by whoever won Claim, so the promise is set once; a second set_value would throw
    // std::future_error.
    void Run()
    {
        Result decoded;
        // A decode called off in time yields an empty Result, so a waiter gets null images rather
        // than blocking forever.
        if (!m_calledOff)
            decoded = DecodeFile();
        // The file bytes are released as soon as the decode ends, since the object lives on while
        // the entry or a queued Landed call still holds it.
        m_bytes = QByteArray();
        m_promise.set_value(std::move(decoded));
    }

    const QString path;
    const FileStamp stamp;
    const quint64 version;
    const bool renditionOnly;
    // Shared so that both WaitFor on the window's thread and Landed can read the same result.
    const std::shared_future<Result> result;

private:
    Result DecodeFile()
    {
        // Happens on the worker for decodes queued without bytes; Take passes the bytes it already
        // read.
        if (m_bytes.isEmpty()) {
            if (!ReadImageFileBytes(path, &m_bytes))
                return {};
            // Written while it was read: the picture would be of neither version.
            if (!(StampOf(path) == stamp))
                return {};
        }
        Result decoded;
        // A reduced decode, then cut down to the smallest picture still covering the screen.
        if (renditionOnly) {
            const ScreenRendition reduced = DecodeScreenRendition(m_bytes, m_screen);
            decoded.rendition = ReduceToCover(reduced.image, reduced.fullSize, m_screen);
            decoded.fullSize = reduced.fullSize;
            return decoded;
        }
        // Non-RGB32 decodes are converted, so every kept full image has one format.
        decoded.full = DecodeUprightImage(m_bytes);
        if (!decoded.full.isNull() && decoded.full.format() != QImage::Format_RGB32)
            decoded.full = decoded.full.convertToFormat(QImage::Format_RGB32);
        // A rendition is made only when CoversScreen accepts half the full size for this screen;
        // otherwise the full image is the only picture.
        if (CoversScreen(decoded.full.size() / 2, decoded.full.size(), m_screen))
            decoded.rendition = ReduceToCover(decoded.full, decoded.full.size(), m_screen);
        return decoded;
    }

    QByteArray m_bytes;
    QSize m_screen;
    // Atomics, because the window thread and the worker both touch these flags.
    std::atomic<bool> m_claimed {false};
    std::atomic<bool> m_calledOff {false};
};

// One thread per pool: decodes ahead run strictly one after another, and urgent decodes also run
// one at a time.
CPhotoCache::CPhotoCache(QObject *parent)
    : QObject(parent)
{
    m_ahead.setMaxThreadCount(1);
    m_urgent.setMaxThreadCount(1);
}

// Clear calls off every decode. Clearing m_ahead drops tasks not yet begun, and waitForDone lets
// running decodes end before the pools go.
CPhotoCache::~CPhotoCache()
{
    Clear();
    m_ahead.clear();
    m_ahead.waitForDone();
    m_urgent.waitForDone();
}

// A path that is not a file gets the default stamp, size -1. It never equals the stamp of an
// existing file, so a file that appears or vanishes starts a new version.
CPhotoCache::FileStamp CPhotoCache::StampOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

// operator[] creates a version-0 entry for an unknown path, so the first call for a path, as well
// as a changed stamp, gives a fresh version. Versions count up over all paths, so 0 never names a
// real one.
CPhotoCache::Entry &CPhotoCache::Current(const QString &path)
{
    const FileStamp stamp = StampOf(path);
    Entry &entry = m_entries[path];
    if (entry.version == 0 || !(entry.stamp == stamp)) {
        CallOff(entry);
        entry = Entry();
        entry.stamp = stamp;
        entry.version = ++m_lastVersion;
    }
    return entry;
}

// Both the full and the rendition decode are called off and let go. One already running still
// finishes, but Landed then finds it is no longer the entry's and drops it.
void CPhotoCache::CallOff(Entry &entry)
{
    for (std::shared_ptr<Decode> *decode : {&entry.decode, &entry.renditionDecode}) {
        if (*decode)
            (*decode)->CallOff();
        decode->reset();
    }
}

// The decode is stored in the entry before it is queued, so that Landed's identity check can match
// it. The task holds its own shared_ptr, so the decode outlives a reset entry.
void CPhotoCache::StartDecode(const QString &path, Entry &entry, QByteArray bytes, int priority,
                              bool renditionOnly)
{
    auto decode = std::make_shared<Decode>(path, entry.stamp, entry.version, std::move(bytes),
                                           m_screen, renditionOnly);
    (renditionOnly ? entry.renditionDecode : entry.decode) = decode;
    // QThreadPool runs higher priorities first, so the shown photograph at 100 goes before its
    // neighbours.
    m_ahead.start(
        [this, decode] {
            if (!decode->Claim())
                return; // the window decoded it itself
            decode->Run();
            // Queued to this object's thread, so m_entries is only ever touched there.
            QMetaObject::invokeMethod(
                this, [this, decode] { Landed(decode); }, Qt::QueuedConnection);
        },
        priority);
}

void CPhotoCache::Landed(const std::shared_ptr<Decode> &decode)
{
    const auto found = m_entries.find(decode->path);
    // Called off, or the file changed since: the picture is of no version shown any more.
    if (found == m_entries.end())
        return;
    // Ready without waiting, since Run set the promise before this call was posted.
    const Decode::Result &decoded = decode->result.get();
    if (decode->renditionOnly) {
        // A newer rendition decode replaced this one, so this one's result belongs to nobody.
        if (found->renditionDecode != decode)
            return;
        found->renditionDecode.reset();
        // Marks the attempt even when no rendition came out, so KeepAround does not queue the file
        // again for this version.
        found->renditionTried = true;
        // A rendition already in hand, for example from Take's immediate reduced decode, is not
        // replaced.
        if (found->rendition.isNull() && !decoded.rendition.isNull()) {
            found->rendition = decoded.rendition;
            found->fullSize = decoded.fullSize;
        }
        TrimRenditions();
        return;
    }
    if (found->decode != decode)
        return;
    found->decode.reset();
    Keep(decode->path, *found, decoded.full, decoded.rendition);
    // The version goes with the signal, so a receiver can tell whether the image matches the
    // Picture it was showing.
    if (!decoded.full.isNull())
        emit fullImageReady(decode->path, decode->version, decoded.full);
}

// A null image marks the version failed, and Take, Full and KeepAround then do not retry it; a
// changed file gets a fresh Entry without the flag. The full size is recorded in any case, but the
// image itself is kept only for paths named by the last KeepAround.
void CPhotoCache::Keep(const QString &path, Entry &entry, QImage image, QImage rendition)
{
    if (image.isNull()) {
        qCWarning(lcMainWnd) << "cannot decode" << path;
        entry.failed = true;
        return;
    }
    entry.fullSize = image.size();
    if (!m_around.contains(path))
        return;
    entry.full = std::move(image);
    if (entry.rendition.isNull() && !rendition.isNull()) {
        entry.rendition = std::move(rendition);
        TrimRenditions();
    }
}

QImage CPhotoCache::WaitFor(const std::shared_ptr<Decode> &decode)
{
    // A short wait shows nothing; only past BusyAfterMs is the indicator switched on, and then the
    // wait goes on without limit on the calling thread.
    if (decode->result.wait_for(std::chrono::milliseconds(BusyAfterMs))
        != std::future_status::ready) {
        if (m_busy)
            m_busy(true);
        decode->result.wait();
        if (m_busy)
            m_busy(false);
    }
    return decode->result.get().full;
}

CPhotoCache::Picture CPhotoCache::Take(const QString &path, const QSize &screen)
{
    // Remembered for decodes started later, which reduce their renditions to this size.
    m_screen = screen;
    Entry &entry = Current(path);
    // The clock orders renditions for TrimRenditions, which drops the lowest lastShown first.
    entry.lastShown = ++m_clock;
    if (!entry.rendition.isNull() && !CoversScreen(entry.rendition.size(), entry.fullSize, screen))
        entry.rendition = QImage(); // made for a smaller window
    if (!entry.full.isNull())
        return {entry.full, entry.rendition, entry.full.size(), entry.version};
    if (entry.rendition.isNull()) {
        // Read here on the calling thread, so a rendition can be shown at once.
        QByteArray bytes;
        if (!ReadImageFileBytes(path, &bytes))
            return {};
        ScreenRendition rendition = DecodeScreenRendition(bytes, screen);
        if (rendition.image.isNull()) {
            // Nothing smaller to show first: the whole picture, decoded now.
            const QImage full = Full(path);
            // The version is looked up again rather than through `entry`, because Full may renew
            // the entry or, through Keep's trim, erase it.
            return {full, QImage(), full.size(), full.isNull() ? 0 : m_entries.value(path).version};
        }
        entry.rendition = std::move(rendition.image);
        entry.fullSize = rendition.fullSize;
        // A rendition decode still pending is of no use once a rendition is in hand.
        if (entry.renditionDecode) {
            entry.renditionDecode->CallOff();
            entry.renditionDecode.reset();
        }
        // The bytes are read already: a decode still queued is started afresh with them,
        // ahead of the neighbours. One under way goes on.
        if (!entry.decode || !entry.decode->Started()) {
            CallOff(entry);
            // The bytes already read go with the fresh decode, so the worker does not read the
            // file a second time.
            StartDecode(path, entry, std::move(bytes), kShownPriority);
        }
    } else if (!entry.decode && !entry.failed) {
        StartDecode(path, entry, QByteArray(), kShownPriority);
    }
    // IsFull on this picture is false unless the rendition happens to be as large as the full
    // image.
    Picture picture {entry.rendition, QImage(), entry.fullSize, entry.version};
    // Trimming after building the Picture does not touch it, since QImage is implicitly shared and
    // the picture keeps its own reference.
    TrimRenditions();
    return picture;
}

QImage CPhotoCache::Full(const QString &path)
{
    std::shared_ptr<Decode> decode;
    {
        // The entry reference is used only inside this block, because the calls below may erase or
        // rehash entries.
        Entry &entry = Current(path);
        if (!entry.full.isNull())
            return entry.full;
        if (entry.failed)
            return {};
        // A decode made here is not queued on m_ahead; the Claim below runs it on m_urgent.
        if (!entry.decode)
            entry.decode = std::make_shared<Decode>(path, entry.stamp, entry.version, QByteArray(),
                                                    m_screen, false);
        decode = entry.decode;
    }
    // Not begun on the worker: run now on a thread of its own rather than after the queue.
    if (decode->Claim())
        m_urgent.start([decode] { decode->Run(); });
    QImage image = WaitFor(decode);
    const auto found = m_entries.find(path);
    // The result is kept only if the entry still points at this decode. Resetting it here makes a
    // later Landed for the same decode return without keeping it twice.
    if (found != m_entries.end() && found->decode == decode) {
        found->decode.reset();
        Keep(path, *found, image, decode->result.get().rendition);
    }
    return image;
}

void CPhotoCache::KeepAround(const QStringList &paths, const QStringList &others)
{
    m_around = paths;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        // Full images outside `paths` go, and their pending full decodes are called off; one
        // already running finishes, which is the extra image MemoryBound allows for.
        if (!paths.contains(it.key())) {
            it->full = QImage();
            if (it->decode)
                it->decode->CallOff();
            it->decode.reset();
        }
        // Paths in `paths` are missing from `others` too, so their rendition decodes are also
        // called off.
        if (!others.contains(it.key()) && it->renditionDecode) {
            it->renditionDecode->CallOff();
            it->renditionDecode.reset();
        }
    }
    // Priorities count down from the number of paths. With three paths they get 3, 2 and 1, and
    // the renditions get 0, -1, -2 and so on, all below the shown photograph's 100.
    int priority = int(paths.size());
    for (const QString &path : paths) {
        Entry &entry = Current(path);
        if (entry.full.isNull() && !entry.decode && !entry.failed)
            StartDecode(path, entry, QByteArray(), priority);
        --priority;
    }
    // Renditions of the rest, as many as the budget holds at this screen's size.
    const qint64 eachBytes = qint64(m_screen.width()) * m_screen.height() * 4;
    // Before any Take the screen is empty, so no rendition decodes are queued at all.
    qint64 room = eachBytes > 0 ? RenditionBudget : 0;
    for (const QString &path : others) {
        // Every path counts against the room, including those that already have a rendition, so
        // only the nearest ones ever get renditions.
        if (room < eachBytes)
            break;
        room -= eachBytes;
        Entry &entry = Current(path);
        if (entry.rendition.isNull() && !entry.renditionDecode && !entry.renditionTried)
            StartDecode(path, entry, QByteArray(), --priority, true);
    }
    TrimRenditions();
}

void CPhotoCache::Forget(const QString &path)
{
    const auto found = m_entries.find(path);
    if (found == m_entries.end())
        return;
    CallOff(*found);
    m_entries.erase(found);
}

void CPhotoCache::Clear()
{
    for (Entry &entry : m_entries)
        CallOff(entry);
    m_entries.clear();
    m_around.clear();
}

void CPhotoCache::TrimRenditions()
{
    qint64 bytes = 0;
    for (const Entry &entry : std::as_const(m_entries))
        bytes += entry.rendition.sizeInBytes();
    // The least recently shown rendition goes first; entries never shown have lastShown 0 and go
    // before any that were shown.
    while (bytes > RenditionBudget) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (!it->rendition.isNull()
                && (oldest == m_entries.end() || it->lastShown < oldest->lastShown))
                oldest = it;
        }
        if (oldest == m_entries.end())
            break;
        bytes -= oldest->rendition.sizeInBytes();
        oldest->rendition = QImage();
    }
    // Entries with nothing left to give are forgotten.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->full.isNull() && it->rendition.isNull() && !it->decode && !it->renditionDecode
            && !m_around.contains(it.key()))
            it = m_entries.erase(it);
        else
            ++it;
    }
}

void CPhotoCache::WaitUntilIdle()
{
    m_ahead.waitForDone();
    m_urgent.waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

qint64 CPhotoCache::Bytes() const
{
    qint64 bytes = 0;
    // A null QImage counts as zero bytes.
    for (const Entry &entry : m_entries)
        bytes += entry.full.sizeInBytes() + entry.rendition.sizeInBytes();
    return bytes;
}

qint64 CPhotoCache::MemoryBound(const QSize &photo)
{
    // Three kept and one finishing after it was called off, four bytes a pixel.
    return 4 * qint64(photo.width()) * photo.height() * 4 + RenditionBudget;
}
