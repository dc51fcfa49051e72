/*
 * Reads a ZIP archive from a file or from memory and unpacks single entries or the whole archive
 * into folders. Open and OpenMemory find the end record and build a ZipReaderState, whose cursor
 * walks the central directory. GetItemImpl turns an entry index into its ZipItem and caches it
 * with where its data lies; ExtractToSink and WriteEntryAt then read that data. A file is written
 * to a temporary file and renamed over the target only after its CRC-32 matches. ExtractAll checks
 * every entry first, then unpacks a flat package on two threads, each through a CUbUnzip of its
 * own.
 */
#include "UbUnzip.h"

#include "ProductLog.h"
#include "ZipFormat.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <future>
#include <numeric>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace ZipFormat;

namespace {

// Where an entry's data lies and how to check it; kept with the last reported item.
struct EntryInfo
{
    // Central and local flag bits combined; bit 0 marks encryption, and bit 3 means CRC and sizes
    // follow the data in a descriptor.
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    // Absolute offset of the first data byte: past the local header, its name and its extra field,
    // with the archive prefix included.
    int64_t dataOffset = 0;
    // Set by a directory attribute or by a stored name ending in '/'.
    bool isDirectory = false;
};

// Owns one POSIX descriptor and closes it on destruction or Reset; Release hands it over without
// closing, and -1 means none.
class FdCloser
{
public:
    explicit FdCloser(int fd = -1)
        : m_fd(fd)
    { }
    ~FdCloser() { Reset(); }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Opens (creating it when asked) one folder level below `parent`, never through a link.
int OpenChildFolder(int parent, const QByteArray &name, bool create)
{
    // O_NOFOLLOW makes a symbolic link at this level fail to open instead of being followed;
    // O_DIRECTORY refuses anything but a folder.
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name.constData(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        // EEXIST is accepted because the other extraction thread may create the same level between
        // the failed open and mkdirat; the folder is opened again either way.
        if (::mkdirat(parent, name.constData(), 0777) != 0 && errno != EEXIST)
            return -1;
        fd = ::openat(parent, name.constData(), flags);
    }
    return fd;
}

// Opens the folder at the end of `parts` below `root`, creating missing levels.
int OpenFolderChain(int root, const QStringList &parts, qsizetype count)
{
    // Works on a duplicate so the caller's root descriptor survives the Reset calls; with count 0,
    // the duplicate of root itself is returned.
    FdCloser current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    // A level that fails to open leaves -1, which ends the loop and is what gets returned.
    for (qsizetype i = 0; i < count && current.Get() >= 0; ++i)
        current.Reset(OpenChildFolder(current.Get(), QFile::encodeName(parts.at(i)), true));
    return current.Release();
}

// Loops because write may accept fewer bytes than asked, and retries when a signal interrupts it.
bool WriteAll(int fd, const char *data, int size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= int(n);
    }
    return true;
}

// Converts an archive file time, counted in ticks, into a timespec for futimens; a time of zero or
// less becomes UTIME_OMIT, which leaves that timestamp as it is.
timespec ToTimespec(int64_t fileTime)
{
    timespec ts {};
    if (fileTime <= 0) {
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    const int64_t sinceUnix = fileTime - kEpochDeltaSeconds * kTicksPerSecond;
    int64_t seconds = sinceUnix / kTicksPerSecond;
    int64_t rest = sinceUnix % kTicksPerSecond;
    // C++ division rounds toward zero, so a time before 1970 leaves a negative remainder; for
    // sinceUnix = -5 ticks, seconds 0 and rest -5 become seconds -1 and rest kTicksPerSecond - 5.
    if (rest < 0) {
        rest += kTicksPerSecond;
        --seconds;
    }
    ts.tv_sec = time_t(seconds);
    // Multiplying by 100 turns the remaining ticks into nanoseconds.
    ts.tv_nsec = long(rest * 100);
    return ts;
}

// Only a leading '/' counts; the callers have already turned backslashes into slashes.
bool IsAbsolutePath(const QString &path)
{
    return path.startsWith(QLatin1Char('/'));
}

// Multiplies the blocks available to unprivileged users by the fragment size; for example, 1000
// free blocks of 4096 bytes allow up to 4096000 bytes.
bool FreeSpaceAtLeast(int directoryFd, int64_t bytes)
{
    struct statvfs fs
    {
    };
    if (::fstatvfs(directoryFd, &fs) != 0)
        return true; // unknown: the writes themselves will report a full disk
    return int64_t(fs.f_bavail) * int64_t(fs.f_frsize) >= bytes;
}

// Numbers temporary file names; it is atomic because both extraction threads draw from it at once.
std::atomic<unsigned> g_tempCounter {0};

} // namespace

// Everything one open archive needs: the device, the directory's position from the end record, a
// forward cursor over the central directory and the last resolved entry. Each CUbUnzip owns its
// own, so two readers never share a seek position or a buffer.
struct ZipReaderState
{
    std::unique_ptr<QIODevice> device;
    int64_t fileSize = 0;
    int count = 0;
    int64_t directoryOffset = 0;
    int64_t directorySize = 0;
    int64_t prefix = 0; // bytes in front of the archive proper
    // currentEntry and currentOffset form a cursor: the central header of entry currentEntry
    // starts at currentOffset.
    int currentEntry = 0;
    int64_t currentOffset = 0;
    int brokenAt = INT_MAX; // first central header that did not read as one
    // The current folder at Open, ending in '/'. Relative targets are resolved against it even if
    // the process later changes folder.
    QString baseFolder;
    // -2 matches neither a real index nor the -1 count query, so the first lookup always reads the
    // headers.
    int lastIndex = -2;
    ZipItem lastItem;
    EntryInfo lastInfo;
    // buffer receives inflated or stored output and input holds compressed bytes for inflate, each
    // kBufferSize long.
    std::vector<char> buffer = std::vector<char>(kBufferSize);
    std::vector<char> input = std::vector<char>(kBufferSize);

    bool ReadAt(int64_t offset, int length, void *out)
    {
        // The last test is written as length > fileSize - offset so that offset + length cannot
        // overflow; a read reaching past the end fails instead of coming back short.
        if (offset < 0 || length < 0 || offset > fileSize || length > fileSize - offset)
            return false;
        if (!device->seek(offset))
            return false;
        // A zero-length read succeeds once the seek did, as for an entry with an empty extra
        // field.
        return length == 0 || device->read(static_cast<char *>(out), length) == length;
    }
};

CUbUnzip::CUbUnzip() = default;

CUbUnzip::~CUbUnzip()
{
    Close();
}

void CUbUnzip::Close()
{
    // Destroying the state closes the device and drops the cache, leaving the reader as before
    // Open.
    m_reader.reset();
}

bool CUbUnzip::Open(const QString &archivePath)
{
    // Any archive open before is closed first, even when opening this one then fails.
    Close();
    auto state = std::make_unique<ZipReaderState>();
    auto file = std::make_unique<QFile>(archivePath);
    // Unbuffered: reads go to the file without QFile's own buffer.
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_lastError = ErrOpen;
        return false;
    }
    state->device = std::move(file);
    return OpenState(std::move(state));
}

bool CUbUnzip::OpenMemory(const QByteArray &archive)
{
    Close();
    auto state = std::make_unique<ZipReaderState>();
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(archive);
    buffer->open(QIODevice::ReadOnly);
    state->device = std::move(buffer);
    return OpenState(std::move(state));
}

bool CUbUnzip::OpenState(std::unique_ptr<ZipReaderState> state)
{
    ZipReaderState &r = *state;
    r.fileSize = r.device->size();
    // Captured now so later relative targets resolve against the folder that was current at Open.
    r.baseFolder = QDir::currentPath();
    if (!r.baseFolder.endsWith(QLatin1Char('/')))
        r.baseFolder += QLatin1Char('/');

    // The search reads through ReadAt, so it never reads past the device's size.
    const int64_t endPos
        = FindEndRecord(r.fileSize, [&r](int64_t offset, int length, uint8_t *out) {
              return r.ReadAt(offset, length, out);
          });
    uint8_t raw[kEndRecordSize];
    EndRecord end;
    if (endPos < 0 || !r.ReadAt(endPos, kEndRecordSize, raw) || !ParseEndRecord(raw, end)) {
        m_lastError = ErrOpen;
        return false;
    }
    const int64_t directoryEnd = int64_t(end.directoryOffset) + end.directorySize;
    // Archives spread over several disks are refused, and so is a directory that would reach past
    // the end record.
    if (end.thisDisk != 0 || end.directoryDisk != 0 || end.entriesOnDisk != end.entriesTotal
        || endPos < directoryEnd) {
        m_lastError = ErrOpen;
        return false;
    }
    r.count = end.entriesTotal;
    r.directoryOffset = end.directoryOffset;
    r.directorySize = end.directorySize;
    // Bytes in front of the archive shift every stored offset: a directory declared at 1000 with
    // 200 bytes, whose end record lies at 1300, gives prefix 100, and every read adds it.
    r.prefix = endPos - directoryEnd;
    r.currentEntry = 0;
    r.currentOffset = r.directoryOffset + r.prefix;
    m_reader = std::move(state);
    m_lastError = Ok;
    return true;
}

bool CUbUnzip::GetItem(int index, ZipItem &item)
{
    m_lastError = GetItemImpl(index, item);
    return m_lastError == Ok;
}

// Resolves an index to its ZipItem and leaves its data location in lastInfo for ExtractToSink and
// WriteEntryAt. It returns a code without touching m_lastError, so each caller decides what to
// report.
int CUbUnzip::GetItemImpl(int index, ZipItem &item, bool *localHeaderRefused)
{
    if (localHeaderRefused)
        *localHeaderRefused = false;
    if (!m_reader)
        return ErrArguments;
    ZipReaderState &r = *m_reader;
    if (index < -1 || index >= r.count)
        return ErrArguments;
    // -1 asks for the count only: the returned item carries the number of entries in its index.
    if (index == -1) {
        item = ZipItem();
        item.index = r.count;
        return Ok;
    }
    // Cache hit: repeated lookups of one entry, such as by WriteEntryAt and then ExtractToSink,
    // read nothing again.
    if (index == r.lastIndex) {
        item = r.lastItem;
        return Ok;
    }
    // Once a central header has failed to parse, every entry from it on fails without reading.
    if (index >= r.brokenAt)
        return ErrCorrupt;

    // Walk the central directory to the entry.
    if (index < r.currentEntry) {
        // The cursor only walks forward, so a lower index restarts from the first header;
        // ascending lookups cost one header step each.
        r.currentEntry = 0;
        r.currentOffset = r.directoryOffset + r.prefix;
    }
    uint8_t raw[kCentralHeaderSize];
    CentralHeader central;
    for (;;) {
        if (!r.ReadAt(r.currentOffset, kCentralHeaderSize, raw)
            || !ParseCentralHeader(raw, central)) {
            r.brokenAt = r.currentEntry;
            return ErrCorrupt;
        }
        if (r.currentEntry == index)
            break;
        // The next header follows this one's fixed part, name, extra field and comment.
        r.currentOffset += kCentralHeaderSize + int64_t(central.nameLength) + central.extraLength
            + central.commentLength;
        ++r.currentEntry;
    }

    // Names the reader's 259-byte limit cannot hold are refused, never cut.
    if (central.nameLength > kMaxNameBytes)
        return ErrCorrupt;
    char nameBytes[kMaxNameBytes];
    if (!r.ReadAt(r.currentOffset + kCentralHeaderSize, central.nameLength, nameBytes))
        return ErrRead;

    // The stored local offset counts from the start of the archive proper, hence the added prefix.
    const int64_t localOffset = int64_t(central.localOffset) + r.prefix;
    uint8_t rawLocal[kLocalHeaderSize];
    LocalHeader local;
    if (!r.ReadAt(localOffset, kLocalHeaderSize, rawLocal))
        return ErrRead;
    // Method and name length must agree, and only stored (0) and deflated (8) data are accepted.
    // CRC and sizes must match too, unless flag bit 3 puts them in a descriptor after the data.
    const bool localMatches = ParseLocalHeader(rawLocal, local) && local.method == central.method
        && (central.method == 0 || central.method == 8) && local.nameLength == central.nameLength
        && ((local.flags & 0x0008)
            || (local.crc == central.crc && local.compressedSize == central.compressedSize
                && local.size == central.size));
    if (!localMatches) {
        if (localHeaderRefused)
            *localHeaderRefused = true;
        return ErrCorrupt;
    }
    // The local extra field is the one read, because its length fixes where the data starts.
    QByteArray extra(local.extraLength, Qt::Uninitialized);
    const int64_t extraOffset = localOffset + kLocalHeaderSize + local.nameLength;
    if (!r.ReadAt(extraOffset, local.extraLength, extra.data()))
        return ErrRead;

    ZipItem result;
    result.index = index;
    result.name = CleanEntryName(QString::fromUtf8(nameBytes, central.nameLength));
    result.attributes = AttributesFromExternal(central.versionMadeBy, central.externalAttributes);
    const int64_t dosTime = DosToFileTime(central.dosDate, central.dosTime);
    // The DOS time serves for all three times unless the extended timestamp supplies them.
    result.accessTime = result.creationTime = result.writeTime = dosTime;
    const ExtraTimes times = ParseExtendedTimestamp(
        reinterpret_cast<const uint8_t *>(extra.constData()), int(extra.size()));
    if (times.hasWrite)
        result.writeTime = times.write;
    if (times.hasAccess)
        result.accessTime = times.access;
    if (times.hasCreation)
        result.creationTime = times.creation;
    result.compressedSize = central.compressedSize;
    result.size = central.size;

    EntryInfo info;
    // Flags from both headers are combined, so encryption marked in either one is seen.
    info.flags = uint16_t(central.flags | local.flags);
    info.method = central.method;
    info.crc = central.crc;
    info.compressedSize = central.compressedSize;
    info.size = central.size;
    info.dataOffset = extraOffset + local.extraLength;
    info.isDirectory = (result.attributes & AttrDirectory)
        || (central.nameLength > 0 && nameBytes[central.nameLength - 1] == '/');

    r.lastIndex = index;
    r.lastItem = result;
    r.lastInfo = info;
    item = result;
    return Ok;
}

int CUbUnzip::GetItemForData(int index, ZipItem &item)
{
    // A local header that disagrees with the central one means the entry's data cannot be
    // found where it should be: for extraction that is a data error, not a header error.
    bool localHeaderRefused = false;
    const int rc = GetItemImpl(index, item, &localHeaderRefused);
    return localHeaderRefused ? ErrData : rc;
}

// Streams one entry's data to sink in pieces of at most kBufferSize bytes, then checks the CRC-32
// over everything produced. The sink may already hold data when a later check fails. Every return
// also stores its code in m_lastError.
int CUbUnzip::ExtractToSink(int index, const Sink &sink)
{
    ZipItem item;
    int rc = GetItemForData(index, item);
    if (rc != Ok)
        return m_lastError = rc;
    ZipReaderState &r = *m_reader;
    const EntryInfo info = r.lastInfo;
    if (info.flags & 0x0001)
        return m_lastError = ErrEncrypted;
    // A folder has no data, so nothing is sent to the sink.
    if (info.isDirectory)
        return m_lastError = Ok;
    if (int64_t(info.size) > kMaxExtractBytes)
        return m_lastError = ErrData;
    if (!r.device->seek(info.dataOffset))
        return m_lastError = ErrSeek;

    uLong crc = crc32(0L, Z_NULL, 0);
    int64_t total = 0;
    if (info.method == 0) {
        // Stored data may not claim more bytes than the entry holds.
        if (info.compressedSize < info.size)
            return m_lastError = ErrData;
        int64_t remaining = info.size;
        while (remaining > 0) {
            const int want = int(std::min<int64_t>(remaining, kBufferSize));
            if (r.device->read(r.buffer.data(), want) != want)
                return m_lastError = ErrData;
            crc = crc32(crc, reinterpret_cast<const Bytef *>(r.buffer.data()), uInt(want));
            if (!sink(r.buffer.data(), want))
                return m_lastError = ErrWrite;
            remaining -= want;
        }
        total = info.size;
    } else {
        z_stream z {};
        // -MAX_WBITS selects raw deflate data without a zlib header, as ZIP stores it.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return m_lastError = ErrData;
        int64_t inputLeft = info.compressedSize;
        rc = Ok;
        // The data ends once the declared number of bytes has come out, whatever the stream
        // still holds: the output stays bounded by the declared size, and the CRC-32 over those
        // bytes decides whether the entry is good. An empty entry ends before any inflating.
        while (total < int64_t(info.size)) {
            // Input is refilled only after inflate has used the previous chunk, and never beyond
            // compressedSize, so bytes past the entry are not read.
            if (z.avail_in == 0 && inputLeft > 0) {
                const int want = int(std::min<int64_t>(inputLeft, kBufferSize));
                if (r.device->read(r.input.data(), want) != want) {
                    rc = ErrData; // the archive ends inside the entry
                    break;
                }
                inputLeft -= want;
                z.next_in = reinterpret_cast<Bytef *>(r.input.data());
                z.avail_in = uInt(want);
            }
            // Output room is capped at the bytes still declared: with 100 declared and 60 already
            // out, at most 40 are asked for, however long the stream goes on.
            const int room = int(std::min<int64_t>(int64_t(info.size) - total, kBufferSize));
            z.next_out = reinterpret_cast<Bytef *>(r.buffer.data());
            z.avail_out = uInt(room);
            const int zrc = inflate(&z, Z_NO_FLUSH);
            const int produced = room - int(z.avail_out);
            if (produced > 0) {
                crc = crc32(crc, reinterpret_cast<const Bytef *>(r.buffer.data()), uInt(produced));
                total += produced;
                if (!sink(r.buffer.data(), produced)) {
                    rc = ErrWrite;
                    break;
                }
            }
            if (zrc == Z_STREAM_END)
                break;
            // All compressed input is used up and inflate can make no progress; the size check
            // below then reports an entry that came out short.
            if (zrc == Z_BUF_ERROR && z.avail_in == 0 && inputLeft == 0)
                break; // the entry's bytes are used up
            if (zrc != Z_OK) {
                rc = ErrData;
                break;
            }
        }
        inflateEnd(&z);
        if (rc != Ok)
            return m_lastError = rc;
        // A stream that stops early, for example at 90 of 100 declared bytes, is refused here
        // before its CRC is compared.
        if (total != int64_t(info.size))
            return m_lastError = ErrData;
    }
    // Both methods end here: the CRC-32 over the produced bytes must equal the central header's.
    if (uint32_t(crc) != info.crc)
        return m_lastError = ErrData;
    return m_lastError = Ok;
}

// Writes entry index as fileName in the folder open as directoryFd. An existing regular file of
// that name is replaced only after the whole entry came out with the right CRC. It returns its
// code without setting m_lastError itself.
int CUbUnzip::WriteEntryAt(int directoryFd, const QByteArray &fileName, int index)
{
    ZipItem item;
    const int found = GetItemImpl(index, item);
    if (found != Ok)
        return found;
    const EntryInfo info = m_reader->lastInfo;
    if (info.flags & 0x0001)
        return ErrEncrypted;
    if (int64_t(info.size) > kMaxExtractBytes)
        return ErrData;
    // Uses the declared size; FreeSpaceAtLeast answers yes when the file system does not report
    // its space.
    if (!FreeSpaceAtLeast(directoryFd, info.size))
        return ErrWrite;

    // An existing link or folder of that name is never written through or replaced.
    struct stat existing
    {
    };
    // AT_SYMLINK_NOFOLLOW examines a link itself, so even a link to a regular file is refused.
    if (::fstatat(directoryFd, fileName.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0
        && !S_ISREG(existing.st_mode))
        return ErrOpen;

    // The data goes to a temporary file beside the target, which replaces the target only
    // once the entry has come out whole and correct.
    QByteArray tempName;
    FdCloser out;
    // Each name combines the process id with the shared counter. O_EXCL turns an existing name
    // into EEXIST, which tries the next name, up to 16 times; any other error stops at once.
    for (int attempt = 0; attempt < 16 && out.Get() < 0; ++attempt) {
        tempName = ".vmzip-" + QByteArray::number(qint64(::getpid())) + '-'
            + QByteArray::number(g_tempCounter.fetch_add(1)) + ".part";
        // A read-only entry gets a 0444 file; the descriptor created here can still write it,
        // since permissions apply only when opening.
        const mode_t mode = (item.attributes & AttrReadOnly) ? 0444 : 0666;
        out.Reset(::openat(directoryFd, tempName.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (out.Get() < 0 && errno != EEXIST)
            return ErrOpen;
    }
    if (out.Get() < 0)
        return ErrOpen;

    const int fd = out.Get();
    int rc = ExtractToSink(index,
                           [fd](const char *data, int size) { return WriteAll(fd, data, size); });
    if (rc == Ok) {
        // Set after all writes, which would otherwise update the modification time; a failure here
        // is ignored.
        const timespec times[2] = {ToTimespec(item.accessTime), ToTimespec(item.writeTime)};
        ::futimens(fd, times);
        // close is checked because a write error can first be reported there.
        if (::close(out.Release()) != 0)
            rc = ErrWrite;
    }
    // Closes the descriptor when extraction failed; after Release it does nothing.
    out.Reset();
    // renameat replaces the target in one step, so the folder shows either the old file or the
    // complete new one.
    if (rc == Ok
        && ::renameat(directoryFd, tempName.constData(), directoryFd, fileName.constData()) != 0)
        rc = ErrOpen;
    // Every failure after the temporary file was created removes it again.
    if (rc != Ok)
        ::unlinkat(directoryFd, tempName.constData(), 0);
    return rc;
}

// Unpacks one entry to targetPath: a file, or for a folder entry, a folder created with its
// parents.
int CUbUnzip::UnzipItem(int index, const QString &targetPath)
{
    if (!m_reader)
        return m_lastError = ErrArguments;
    if (index < 0 || index >= m_reader->count)
        return m_lastError = ErrArguments;
    ZipItem item;
    const int rc = GetItemForData(index, item);
    if (rc != Ok)
        return m_lastError = rc;

    QString path = targetPath;
    // Backslashes count as separators: "a\b.txt" becomes folder "a/" below baseFolder and file
    // "b.txt".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (m_reader->lastInfo.isDirectory) {
        const QString folder = IsAbsolutePath(path) ? path : m_reader->baseFolder + path;
        return m_lastError = (QDir().mkpath(folder) ? Ok : ErrOpen);
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QString folder = slash >= 0 ? path.left(slash + 1) : QString();
    const QString fileName = path.mid(slash + 1);
    if (!IsAbsolutePath(folder))
        folder = m_reader->baseFolder + folder;
    // An empty name, "." or "..", cannot be a file in the folder and is refused, as is a folder
    // that cannot be made.
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")
        || !QDir().mkpath(folder))
        return m_lastError = ErrOpen;
    // WriteEntryAt works relative to this descriptor, so every later step acts inside this one
    // folder.
    FdCloser dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0)
        return m_lastError = ErrOpen;
    return m_lastError = WriteEntryAt(dir.Get(), QFile::encodeName(fileName), index);
}

bool CUbUnzip::ExtractAll(const QString &folder)
{
    m_lastError = ExtractAllImpl(folder);
    return m_lastError == Ok;
}

// Unpacks every entry below folder in two passes: a check of all entries that writes nothing, then
// the extraction itself. The extraction runs on two threads for a flat package and in archive
// order otherwise.
int CUbUnzip::ExtractAllImpl(const QString &folder)
{
    ZipItem countItem;
    // The -1 query fails only when no archive is open, which counts as success.
    if (GetItemImpl(-1, countItem) != Ok)
        return Ok; // nothing open, nothing to do
    const int count = countItem.index;

    // Deliberately all or nothing as far as it can be known in advance: every entry's headers,
    // name and declared size are checked before the first file is written, so an archive that
    // would be refused halfway leaves no partial product in the folder. (Data errors, found
    // only while inflating, still stop the extraction at that entry.)
    // A refused archive says which entry stopped it and why.
    const auto refuse = [](int rc, int index, const QString &name, const char *why) {
        qCWarning(lcProduct).nospace() << "archive entry " << index << " " << name
                                       << " refused: " << why << " (0x" << Qt::hex << rc << ")";
        return rc;
    };
    int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        ZipItem item;
        const int rc = GetItemForData(i, item);
        if (rc != Ok)
            return refuse(rc, i, item.name, "its headers do not agree");
        QStringList parts;
        // SplitRelativePath decides whether the name stays inside the folder; ExtractEntries
        // splits it again when writing.
        if (!SplitRelativePath(item.name, parts))
            return refuse(ErrCorrupt, i, item.name, "its name leaves the target folder");
        if (m_reader->lastInfo.isDirectory)
            continue;
        if (parts.isEmpty())
            return refuse(ErrCorrupt, i, item.name, "it names no file");
        if (m_reader->lastInfo.flags & 0x0001)
            return refuse(ErrEncrypted, i, item.name, "it is encrypted");
        // Only files are summed; two entries of 3 and 4 bytes need 7 within kMaxExtractBytes and 7
        // free bytes below the root.
        total += item.size;
        if (total > kMaxExtractBytes)
            return refuse(ErrData, i, item.name, "the archive unpacks beyond the size limit");
    }
    // A relative folder lies below the folder that was current at Open, as for UnzipItem.
    QString rootPath = folder;
    rootPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!IsAbsolutePath(rootPath))
        rootPath = m_reader->baseFolder + rootPath;
    FdCloser root(
        ::open(QFile::encodeName(rootPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.Get() < 0)
        return ErrOpen;
    // The message names the root folder, with index -1 since no single entry is at fault.
    if (!FreeSpaceAtLeast(root.Get(), total))
        return refuse(ErrWrite, -1, rootPath, "not enough free space for the archive");

    // A package is a flat list of files: its entries are unpacked on two threads, the other one
    // reading the archive through a handle of its own. Entries of one name stay on one thread
    // in archive order, so the last of them wins as it does one by one.
    std::vector<int> first, second;
    // Only packages of at least two entries, each a plain file directly in the root, are split.
    bool flat = count > 1;
    for (int i = 0; i < count && flat; ++i) {
        ZipItem item;
        QStringList parts;
        // A file goes to a thread by the parity of its name's hash, so entries of one name always
        // land on the same thread in archive order.
        flat = GetItemForData(i, item) == Ok && !m_reader->lastInfo.isDirectory
            && SplitRelativePath(item.name, parts) && parts.size() == 1;
        (qHash(parts.value(0)) % 2 == 0 ? first : second).push_back(i);
    }
    // A second reader with its own device, cursor, cache and buffers, because one reader's state
    // cannot serve two threads at once.
    CUbUnzip helper;
    // Without a flat package or a second handle, all entries are unpacked here in archive order.
    if (!flat || !helper.OpenCopyOf(*this)) {
        std::vector<int> all(static_cast<size_t>(count));
        std::iota(all.begin(), all.end(), 0);
        return ExtractEntries(root.Get(), all).code;
    }
    // root and helper are captured by reference; get() below waits for the thread before either
    // goes out of scope.
    auto helped = std::async(std::launch::async, [&helper, &root, &second] {
        return helper.ExtractEntries(root.Get(), second);
    });
    const ExtractOutcome mine = ExtractEntries(root.Get(), first);
    // Each half runs to its end or its first failure; neither stops the other.
    const ExtractOutcome theirs = helped.get();
    // The failure reported is the one of the earliest entry, as one by one.
    if (mine.code != Ok && (theirs.code == Ok || mine.index < theirs.index))
        return mine.code;
    return theirs.code;
}

// Unpacks the listed entries in the given order below rootFd and stops at the first failure,
// returning its code and index, or Ok with index -1. ExtractAllImpl has already checked the names,
// so SplitRelativePath's result goes untested here.
CUbUnzip::ExtractOutcome CUbUnzip::ExtractEntries(int rootFd, const std::vector<int> &indices)
{
    for (const int i : indices) {
        ZipItem item;
        int rc = GetItemForData(i, item);
        if (rc != Ok)
            return {rc, i};
        QStringList parts;
        SplitRelativePath(item.name, parts);
        if (m_reader->lastInfo.isDirectory) {
            // Each level is opened below the previous one without following links; the descriptor
            // closes at once, since only the folders matter.
            FdCloser made(OpenFolderChain(rootFd, parts, parts.size()));
            continue; // as for a plain folder creation, a failure here is not fatal
        }
        // All parts but the last are folders, created as needed: "img/a.vmi" opens "img" and
        // writes "a.vmi" in it.
        FdCloser dir(OpenFolderChain(rootFd, parts, parts.size() - 1));
        if (dir.Get() < 0)
            return {ErrOpen, i};
        rc = WriteEntryAt(dir.Get(), QFile::encodeName(parts.last()), i);
        if (rc != Ok) {
            qCWarning(lcProduct).nospace()
                << "archive entry " << i << " " << item.name
                << " refused: its data could not be unpacked (0x" << Qt::hex << rc << ")";
            return {rc, i};
        }
    }
    return {Ok, -1};
}

// Opens the same archive again through a new device, by file name for a file or from a buffer's
// bytes, so this reader can run beside other.
bool CUbUnzip::OpenCopyOf(const CUbUnzip &other)
{
    if (!other.m_reader)
        return false;
    bool opened = false;
    if (const auto *file = qobject_cast<const QFile *>(other.m_reader->device.get()))
        opened = Open(file->fileName());
    else if (const auto *buffer = qobject_cast<const QBuffer *>(other.m_reader->device.get()))
        opened = OpenMemory(buffer->data());
    if (!opened)
        return false;
    // The same base folder makes relative targets resolve alike in both readers.
    m_reader->baseFolder = other.m_reader->baseFolder;
    // A differing entry count, as when the file changed between the two opens, refuses the copy.
    return m_reader->count == other.m_reader->count;
}
