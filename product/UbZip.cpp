/*
 * Writes zip archives member by member: each member's data is streamed or deflated by CopyData,
 * its headers are built by DescribeEntry and finished by Complete, and the central record is kept
 * in ZipWriterState until CloseImpl writes the directory and end record. AddFileImpl streams one
 * member straight into the file and then rewrites its local header with the final CRC and sizes.
 * Prepare does the same work in memory on any thread, and AddPreparedImpl appends the result, so
 * both paths give the same bytes. AddFiles runs Prepare on worker threads and appends the results
 * in source order. Create must come first, and nothing can be added after Close.
 */
#include "UbZip.h"

#include "ZipFormat.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <functional>
#include <future>
#include <vector>
#include <zlib.h>

using namespace ZipFormat;

namespace {

// One member's central directory record, kept until Close; writeUnix is the modification time in
// Unix seconds for the central extended-timestamp field.
struct EntryRecord
{
    CentralHeader header;
    QByteArray name;
    uint32_t writeUnix = 0;
};

// Archives must fit the 32-bit offsets and sizes of the format; the writer makes no zip64.
constexpr int64_t kMaxArchiveBytes = 0xFFFFFFFFLL;
// The end record stores entry counts in 16 bits, so one archive holds at most 65535 members.
constexpr int kMaxEntries = 0xFFFF;

// Local extended-timestamp field: a 13-byte payload, which is 1 flag byte plus three 4-byte times
// (write, access, creation).
QByteArray LocalExtra(uint32_t write, uint32_t access, uint32_t creation)
{
    QByteArray extra("UT", 2);
    Put16(extra, 13);
    extra.append(char(0x07));
    Put32(extra, write);
    Put32(extra, access);
    Put32(extra, creation);
    return extra;
}

// Central version of the field: a 5-byte payload, which is the same flag byte plus the write time
// only.
QByteArray CentralExtra(uint32_t write)
{
    QByteArray extra("UT", 2);
    Put16(extra, 5);
    extra.append(char(0x07));
    Put32(extra, write);
    return extra;
}

// The member's data, stored or deflated, handed to `sink` piece by piece. The input is read in
// pieces of the same size whoever calls, so a member compresses to the same bytes whether it is
// written straight into the archive or first into memory.
bool CopyData(QFile &source, bool stored, const std::function<bool(const char *, qint64)> &sink,
              uLong *crcOut, int64_t *totalOut)
{
    // kBufferSize fixes both the read size and the output piece size, which keeps the compressed
    // bytes identical across callers.
    std::vector<char> in(kBufferSize);
    std::vector<char> out(kBufferSize);
    uLong crc = crc32(0L, Z_NULL, 0);
    int64_t total = 0;
    if (stored) {
        for (;;) {
            const qint64 got = source.read(in.data(), kBufferSize);
            if (got < 0)
                return false;
            if (got == 0)
                break;
            crc = crc32(crc, reinterpret_cast<const Bytef *>(in.data()), uInt(got));
            total += got;
            if (!sink(in.data(), got))
                return false;
        }
    } else {
        z_stream z {};
        // Negative window bits give raw deflate with no zlib header or trailer, which is what the
        // zip format stores; level 8, memory level 8.
        if (deflateInit2(&z, 8, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        bool ok = true;
        int flush = Z_NO_FLUSH;
        while (ok && flush != Z_FINISH) {
            const qint64 got = source.read(in.data(), kBufferSize);
            if (got < 0) {
                ok = false;
                break;
            }
            // At end of input deflate is still called with no input and Z_FINISH so that it
            // flushes its pending output; the outer loop then ends.
            if (got == 0)
                flush = Z_FINISH;
            crc = crc32(crc, reinterpret_cast<const Bytef *>(in.data()), uInt(got));
            total += got;
            z.next_in = reinterpret_cast<Bytef *>(in.data());
            z.avail_in = uInt(got);
            do {
                z.next_out = reinterpret_cast<Bytef *>(out.data());
                z.avail_out = uInt(kBufferSize);
                const int rc = deflate(&z, flush);
                if (rc == Z_STREAM_ERROR) {
                    ok = false;
                    break;
                }
                const qint64 produced = kBufferSize - z.avail_out;
                if (produced > 0 && !sink(out.data(), produced)) {
                    ok = false;
                    break;
                }
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        if (!ok)
            return false;
    }
    *crcOut = crc;
    *totalOut = total;
    return true;
}

} // namespace

// written is the offset of the end of everything written so far: the next member's local offset
// and the place to seek back to after a header is rewritten.
struct ZipWriterState
{
    QFile file;
    int64_t written = 0;
    std::vector<EntryRecord> entries;
    bool directoryWritten = false;

    bool Write(const QByteArray &bytes) { return Write(bytes.constData(), bytes.size()); }
    bool Write(const char *data, qint64 size)
    {
        if (file.write(data, size) != size)
            return false;
        written += size;
        return true;
    }
};

// Defaulted in the source file so that the unique_ptr members can destroy the incomplete
// ZipWriterState type.
CUbZip::CUbZip() = default;

CUbZip::~CUbZip()
{
    Close();
}

bool CUbZip::Create(const QString &archivePath)
{
    // Finishes any archive still open first; the new result replaces that close's error code.
    Close();
    auto writer = std::make_unique<ZipWriterState>();
    writer->file.setFileName(archivePath);
    // Unbuffered, so the seek-and-rewrite of local headers acts directly on the file.
    if (!writer->file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_lastError = ErrOpen;
        return false;
    }
    m_writer = std::move(writer);
    m_closed = false;
    m_lastError = Ok;
    return true;
}

bool CUbZip::AddFile(const QString &entryName, const QString &sourcePath)
{
    m_lastError = AddFileImpl(entryName, sourcePath);
    return m_lastError == Ok;
}

namespace {

// Everything about an entry but its data and where it lands: the central record (its local
// offset still open) and the local header (provisional until the data is out).
struct EntryHead
{
    EntryRecord record;
    LocalHeader local;
    QByteArray extra;
    bool stored = false;
};

// Checks the name, opens the source and describes the entry; Ok or the result code.
int DescribeEntry(const QString &entryName, const QString &sourcePath, QFile &source,
                  EntryHead &head)
{
    // The size check covers both counts: QString characters and UTF-8 bytes. The UTF-8 byte count
    // is the one that goes into the 16-bit name length.
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QByteArray nameBytes = name.toUtf8();
    if (name.isEmpty() || name.size() > kMaxNameBytes || nameBytes.size() > kMaxNameBytes)
        return ErrArguments;
    const bool stored = IsStoredByName(name);

    const QFileInfo info(sourcePath);
    if (info.isDir())
        return ErrOpen;
    source.setFileName(sourcePath);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return ErrOpen;
    const int64_t sourceSize = source.size();
    // Sizes and offsets are 32-bit, so a source of 0xFFFFFFFF bytes or more is refused before
    // anything is written.
    if (sourceSize >= kMaxArchiveBytes)
        return ErrArguments;

    uint32_t attributes = AttrArchive;
    if (!(info.permissions() & QFileDevice::WriteOwner))
        attributes |= AttrReadOnly;
    if (info.isHidden())
        attributes |= AttrHidden;
    const QDateTime written = info.lastModified();
    // Access and creation times fall back to the write time when the platform does not report
    // them.
    const QDateTime accessed = info.lastRead().isValid() ? info.lastRead() : written;
    const QDateTime born = info.birthTime().isValid() ? info.birthTime() : written;

    head.stored = stored;
    EntryRecord &record = head.record;
    record.name = nameBytes;
    record.writeUnix = UnixTime32(written);
    CentralHeader &c = record.header;
    c.versionMadeBy = 0x0B17;
    c.versionNeeded = 20;
    c.method = stored ? 0 : 8;
    DosDateTime(written, c.dosDate, c.dosTime);
    c.nameLength = uint16_t(nameBytes.size());
    c.extraLength = kCentralExtraSize;
    c.externalAttributes = ExternalFromAttributes(attributes);

    LocalHeader &local = head.local;
    // Provisional flags and sizes. For deflate the compressed size is unknown until CopyData ends;
    // Complete replaces all of these.
    local.flags = 0x0008;
    local.method = c.method;
    local.dosTime = c.dosTime;
    local.dosDate = c.dosDate;
    local.compressedSize = stored ? uint32_t(sourceSize) : 0;
    local.size = uint32_t(sourceSize);
    local.nameLength = c.nameLength;
    local.extraLength = kLocalExtraSize;
    head.extra = LocalExtra(record.writeUnix, UnixTime32(accessed), UnixTime32(born));
    return Ok;
}

// The final values once the data is known.
void Complete(EntryHead &head, uLong crc, int64_t compressed, int64_t total)
{
    CentralHeader &c = head.record.header;
    // Local and central headers get the same final flags, CRC and sizes, so they agree once the
    // member is written.
    c.flags = head.stored ? 0x0000 : 0x0002;
    c.crc = uint32_t(crc);
    c.compressedSize = uint32_t(compressed);
    c.size = uint32_t(total);
    head.local.flags = c.flags;
    head.local.crc = c.crc;
    head.local.compressedSize = c.compressedSize;
    head.local.size = c.size;
}

} // namespace

// A member read and compressed in memory, ready to be written in its place.
struct ZipPreparedEntry
{
    int error = Ok;
    EntryHead head;
    QByteArray data;
};

int CUbZip::CanTakeMember() const
{
    if (!m_writer)
        return m_closed ? ErrClosed : ErrArguments;
    if (m_writer->directoryWritten)
        return ErrClosed;
    if (int(m_writer->entries.size()) >= kMaxEntries)
        return ErrArguments;
    return Ok;
}

int CUbZip::AddFileImpl(const QString &entryName, const QString &sourcePath)
{
    if (const int open = CanTakeMember(); open != Ok)
        return open;
    ZipWriterState &w = *m_writer;
    EntryHead head;
    QFile source;
    if (const int described = DescribeEntry(entryName, sourcePath, source, head); described != Ok)
        return described;
    // The local offset is taken before the header is written, because it is the offset of the
    // header itself.
    head.record.header.localOffset = uint32_t(w.written);
    const int64_t headerOffset = w.written;

    // A failed entry is cut off again so the archive stays consistent for Close.
    auto fail = [&](int code) {
        // Truncates back to the member's start. written is moved back only when both the resize
        // and the seek succeed.
        if (w.file.resize(headerOffset) && w.file.seek(headerOffset))
            w.written = headerOffset;
        return code;
    };

    // The provisional header is rewritten with the final values once the data is out.
    if (!w.Write(SerializeLocalHeader(head.local)) || !w.Write(head.record.name)
        || !w.Write(head.extra))
        return fail(ErrWrite);

    const auto sink = [&w](const char *data, qint64 size) {
        return w.Write(data, size);
    };
    const int64_t dataStart = w.written;
    uLong crc = 0;
    int64_t total = 0;
    if (!CopyData(source, head.stored, sink, &crc, &total))
        return fail(ErrWrite);
    source.close();

    const int64_t compressed = w.written - dataStart;
    // Checked after writing: a deflated member can grow past the limit even when its source did
    // not.
    if (total >= kMaxArchiveBytes || w.written >= kMaxArchiveBytes)
        return fail(ErrWrite);
    Complete(head, crc, compressed, total);
    // Overwrites the provisional header in place. written is not changed, so the next seek returns
    // to the end of the data.
    if (!w.file.seek(headerOffset))
        return fail(ErrSeek);
    const QByteArray finalHeader = SerializeLocalHeader(head.local);
    if (w.file.write(finalHeader) != finalHeader.size())
        return fail(ErrWrite);
    if (!w.file.seek(w.written))
        return fail(ErrSeek);

    w.entries.push_back(std::move(head.record));
    return Ok;
}

std::shared_ptr<ZipPreparedEntry> CUbZip::Prepare(const QString &entryName,
                                                  const QString &sourcePath)
{
    auto entry = std::make_shared<ZipPreparedEntry>();
    QFile source;
    entry->error = DescribeEntry(entryName, sourcePath, source, entry->head);
    if (entry->error != Ok)
        return entry;
    QByteArray &data = entry->data;
    // The reserve is capped at 64 MiB, so a large declared size does not reserve that much memory
    // up front.
    data.reserve(std::min<qsizetype>(qsizetype(entry->head.local.size) + 64, qsizetype(64) << 20));
    const auto sink = [&data](const char *bytes, qint64 size) {
        data.append(bytes, qsizetype(size));
        // Returning false once the buffer reaches the 32-bit limit makes CopyData stop with a
        // failure.
        return data.size() < kMaxArchiveBytes;
    };
    uLong crc = 0;
    int64_t total = 0;
    if (!CopyData(source, entry->head.stored, sink, &crc, &total) || total >= kMaxArchiveBytes) {
        entry->error = ErrWrite;
        entry->data.clear();
        return entry;
    }
    // In memory the compressed size is simply the buffer length.
    Complete(entry->head, crc, data.size(), total);
    return entry;
}

bool CUbZip::AddPrepared(const ZipPreparedEntry &entry)
{
    m_lastError = AddPreparedImpl(entry);
    return m_lastError == Ok;
}

int CUbZip::AddPreparedImpl(const ZipPreparedEntry &entry)
{
    if (entry.error != Ok)
        return entry.error;
    if (const int open = CanTakeMember(); open != Ok)
        return open;
    ZipWriterState &w = *m_writer;
    const int64_t headerOffset = w.written;
    // The whole member's end is checked before any byte is written, so a member that would pass
    // the limit leaves the file untouched.
    const int64_t end = headerOffset + kLocalHeaderSize + entry.head.record.name.size()
        + entry.head.extra.size() + entry.data.size();
    if (end >= kMaxArchiveBytes)
        return ErrWrite;
    if (!w.Write(SerializeLocalHeader(entry.head.local)) || !w.Write(entry.head.record.name)
        || !w.Write(entry.head.extra) || !w.Write(entry.data)) {
        if (w.file.resize(headerOffset) && w.file.seek(headerOffset))
            w.written = headerOffset;
        return ErrWrite;
    }
    EntryRecord record = entry.head.record;
    record.header.localOffset = uint32_t(headerOffset);
    w.entries.push_back(std::move(record));
    return Ok;
}

bool CUbZip::AddFiles(const QList<Source> &sources)
{
    // Deflate streams of different members are independent: members are compressed at once on
    // their own threads while this one writes the finished ones in order. A package alternates
    // one large member with a few small ones, so the window is counted in bytes (enough for two
    // large members to be compressed together) as well as in members; memory stays bounded by it.
    constexpr qsizetype kMaxInFlight = 8;
    // Example: three sources of 30 MiB each. The first is started (30 MiB in flight). The second
    // would make 60 MiB, which is over 48, so the inner loop stops and the first is written before
    // the second starts.
    constexpr qint64 kMaxInFlightBytes = qint64(48) << 20;
    struct Pending
    {
        std::future<std::shared_ptr<ZipPreparedEntry>> entry;
        qint64 bytes = 0;
    };
    std::deque<Pending> inFlight;
    qint64 bytesInFlight = 0;
    qsizetype next = 0;
    bool ok = true;
    while (!inFlight.empty() || (ok && next < sources.size())) {
        while (ok && next < sources.size() && qsizetype(inFlight.size()) < kMaxInFlight) {
            const Source &source = sources[next];
            // A path whose size cannot be read counts as 0 bytes; Prepare then reports the failure
            // itself.
            const qint64 bytes = std::max<qint64>(QFileInfo(source.sourcePath).size(), 0);
            if (bytes > kMaxInFlightBytes && inFlight.empty()) {
                // A member larger than the window is never held in memory: it is streamed into
                // the archive here, as AddFile does, once the members before it are written.
                ok = AddFile(source.entryName, source.sourcePath);
                ++next;
                continue;
            }
            // The first member in an empty window is always admitted, so the loop cannot stall on
            // a member of up to 48 MiB.
            if (!inFlight.empty() && bytesInFlight + bytes > kMaxInFlightBytes)
                break;
            // Prepare is static and does not touch this writer, so it can run on another thread.
            inFlight.push_back({std::async(std::launch::async, &CUbZip::Prepare, source.entryName,
                                           source.sourcePath),
                                bytes});
            bytesInFlight += bytes;
            ++next;
        }
        // Reached after a large member was streamed or after a failure; the outer condition
        // decides whether to keep filling.
        if (inFlight.empty())
            continue;
        Pending pending = std::move(inFlight.front());
        inFlight.pop_front();
        bytesInFlight -= pending.bytes;
        // get() waits for that member's compression; members are written strictly in source order
        // whatever order they finish in.
        const std::shared_ptr<ZipPreparedEntry> entry = pending.entry.get();
        // After a failure the members still being compressed are waited for and dropped.
        if (ok && !AddPrepared(*entry))
            ok = false;
    }
    return ok;
}

bool CUbZip::Close()
{
    m_lastError = CloseImpl();
    return m_lastError == Ok;
}

int CUbZip::CloseImpl()
{
    if (!m_writer)
        return Ok;
    ZipWriterState &w = *m_writer;
    int result = Ok;
    // directoryWritten keeps the directory from being written twice.
    if (!w.directoryWritten) {
        w.directoryWritten = true;
        const int64_t directoryOffset = w.written;
        for (const EntryRecord &entry : w.entries) {
            if (!w.Write(SerializeCentralHeader(entry.header)) || !w.Write(entry.name)
                || !w.Write(CentralExtra(entry.writeUnix))) {
                result = ErrWrite;
                break;
            }
        }
        if (result == Ok) {
            EndRecord end;
            // The cast cannot truncate, because CanTakeMember stops at 65535 entries.
            end.entriesOnDisk = end.entriesTotal = uint16_t(w.entries.size());
            end.directorySize = uint32_t(w.written - directoryOffset);
            end.directoryOffset = uint32_t(directoryOffset);
            // The end record must also keep the archive within 32-bit offsets.
            if (w.written + kEndRecordSize > kMaxArchiveBytes || !w.Write(SerializeEndRecord(end)))
                result = ErrWrite;
        }
        w.entries.clear();
    }
    // Flushes and closes even after a write failure. m_closed then makes CanTakeMember report
    // ErrClosed until the next Create.
    if (!w.file.flush())
        result = ErrWrite;
    w.file.close();
    m_writer.reset();
    m_closed = true;
    return result;
}
