/*
 * Builds zip archives byte by byte through ZipFormat's serializers, with per-entry overrides so
 * tests can plant sizes, checksums or methods that disagree with the data. BuildArchive writes
 * each local header with its name, extra field and data, then the central directory, then the end
 * record and comment. It reports the absolute offset of every record so that tests can patch bytes
 * in place. The deflate, CRC, seeded data, file and tree helpers are inline, so every test that
 * includes this header shares them.
 */
#pragma once

// Shared by the archive tests: hand-made archives, external tools, file helpers.
#include "ExternalTool.h"
#include "ZipFormat.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>
#include <zlib.h>

namespace ZipTest {

// Negative window bits make zlib emit raw deflate without a header or trailer, which is the form
// zip method 8 stores. The buffer is sized by deflateBound plus slack so a single Z_FINISH call
// finishes, and it is then cut to total_out.
inline QByteArray RawDeflate(const QByteArray &data, int level = 6)
{
    z_stream z {};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 16, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// Standard CRC-32 seeded with 0, the checksum carried in zip headers.
inline uint32_t Crc(const QByteArray &data)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

// The same seed always gives the same bytes, so failures reproduce, and random bytes barely
// compress.
inline QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(random.generate() & 0xFF);
    return out;
}

inline QByteArray TextBytes(qsizetype size)
{
    QByteArray out;
    int line = 0;
    while (out.size() < size)
        out += "line " + QByteArray::number(line++) + " of a compressible text file\n";
    out.truncate(size);
    return out;
}

// One entry of a hand-made archive. Unset overrides take the values that match the data.
struct RawEntry
{
    RawEntry(const QByteArray &entryName = {}, const QByteArray &content = {})
        : name(entryName)
        , data(content)
    { }
    QByteArray name;
    QByteArray data;
    // In BuildArchive, 8 deflates data. Any other value stores data unchanged unless payload is
    // set.
    uint16_t method = 8;
    uint16_t flags = 0;
    uint16_t versionMadeBy = 0x031E; // Unix host
    uint32_t external = 0x81A40000;
    uint16_t dosTime = 0x51F2;
    uint16_t dosDate = 0x58A6;
    // Replaces the stored bytes, while crc and size are still derived from data, letting a test
    // store bytes that contradict the headers.
    std::optional<QByteArray> payload; // bytes stored as the entry's data
    // Unset values are derived as follows: crc and size from data, compressedSize from the payload
    // length.
    std::optional<uint32_t> crc, compressedSize, size;
    // Goes into the local header only; the central header gets no extra field.
    QByteArray localExtra;
};

// All offsets are absolute positions in bytes, counting the prefix.
struct RawArchive
{
    QByteArray bytes;
    std::vector<int> localOffsets;
    std::vector<int> centralOffsets;
    int endOffset = 0;
};

// The local-header offset written into each central header is counted from the end of prefix,
// while RawArchive's offsets count from the start of bytes. So a non-empty prefix shifts the
// recorded offsets against the file by prefix.size().
inline RawArchive BuildArchive(const std::vector<RawEntry> &entries, const QByteArray &prefix = {},
                               const QByteArray &comment = {})
{
    using namespace ZipFormat;
    RawArchive archive;
    QByteArray body;
    std::vector<CentralHeader> centrals;
    for (const RawEntry &e : entries) {
        const QByteArray payload
            = e.payload ? *e.payload : (e.method == 8 ? RawDeflate(e.data) : e.data);
        LocalHeader l;
        l.flags = e.flags;
        l.method = e.method;
        l.dosTime = e.dosTime;
        l.dosDate = e.dosDate;
        l.crc = e.crc.value_or(Crc(e.data));
        l.compressedSize = e.compressedSize.value_or(uint32_t(payload.size()));
        l.size = e.size.value_or(uint32_t(e.data.size()));
        l.nameLength = uint16_t(e.name.size());
        l.extraLength = uint16_t(e.localExtra.size());
        CentralHeader c;
        c.versionMadeBy = e.versionMadeBy;
        c.flags = l.flags;
        c.method = l.method;
        c.dosTime = l.dosTime;
        c.dosDate = l.dosDate;
        c.crc = l.crc;
        c.compressedSize = l.compressedSize;
        c.size = l.size;
        c.nameLength = l.nameLength;
        c.externalAttributes = e.external;
        c.localOffset = uint32_t(body.size());
        archive.localOffsets.push_back(prefix.size() + body.size());
        body += SerializeLocalHeader(l) + e.name + e.localExtra + payload;
        centrals.push_back(c);
    }
    // Also counted without the prefix, like each localOffset.
    const int directoryOffset = int(body.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        archive.centralOffsets.push_back(prefix.size() + body.size());
        body += SerializeCentralHeader(centrals[i]) + entries[i].name;
    }
    EndRecord end;
    // Both counts equal the number of entries, truncated to 16 bits.
    end.entriesOnDisk = end.entriesTotal = uint16_t(entries.size());
    end.directorySize = uint32_t(body.size() - directoryOffset);
    end.directoryOffset = uint32_t(directoryOffset);
    end.commentLength = uint16_t(comment.size());
    archive.endOffset = prefix.size() + body.size();
    // Layout: prefix, local records, central directory, end record, comment.
    archive.bytes = prefix + body + SerializeEndRecord(end) + comment;
    return archive;
}

// Creates the parent folders first and expects '/' separators. Returns false when opening fails or
// fewer bytes are written than given.
inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// An unreadable file gives the same empty array as an empty file.
inline QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every path below `root`, relative, sorted; links are listed, not followed.
inline QStringList ListTree(const QString &root)
{
    QStringList out;
    // Hidden and System make dotfiles, broken links and special files show up too. Relative,
    // sorted paths give a stable list to compare.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Programs nobody here wrote check what ours write.
using ExternalTool::HaveTool;
using ExternalTool::RunTool;
using ExternalTool::ToolRun;

} // namespace ZipTest
