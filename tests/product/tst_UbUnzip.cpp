// The archive reader: archives made by other tools, bytes in front of an archive, the name
// clean-up, attributes and times, and hostile archives that must never write outside the
// target folder, follow links, or fill the disk.
#include "UbUnzip.h"
#include "UbZip.h"
#include "tst_ZipTestTools.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

using namespace ZipFormat;
using namespace ZipTest;

namespace {

// The member files every tool archives.
struct TreeFile
{
    QString path;
    QByteArray content;
};

// A mix that exercises both compression methods and name handling: compressible text, 300000
// random bytes that deflate poorly, a file two folders down, an empty file and a non-ASCII name.
std::vector<TreeFile> SampleTree()
{
    return {
        {QStringLiteral("a.txt"), TextBytes(100000)},
        {QStringLiteral("bin.dat"), RandomBytes(300000, 21)},
        {QStringLiteral("sub/deep/c.txt"), TextBytes(5000)},
        {QStringLiteral("empty.txt"), QByteArray()},
        {QStringLiteral("한글.txt"), TextBytes(1234)},
    };
}

// The recursive tools are given the top-level entries. The sub folder is named instead of the deep
// file, and its contents come in by recursion.
QStringList TopLevelNames()
{
    return {QStringLiteral("a.txt"), QStringLiteral("bin.dat"), QStringLiteral("sub"),
            QStringLiteral("empty.txt"), QStringLiteral("한글.txt")};
}

// Python's zipfile writer. With "stream", the output object offers only write and flush, so
// zipfile cannot seek back to fill in sizes and CRC. It must put them in data descriptors after
// each member's data.
const char *const kPythonWriter = R"(
import sys, zipfile
class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
out = open(sys.argv[1], "wb")
target = Unseekable(out) if sys.argv[2] == "stream" else out
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
    for name in sys.argv[3:]:
        z.write(name)
out.close()
)";

// The Python writer does not recurse into folders, so it is given every file path of the sample
// tree.
QStringList AllFiles()
{
    QStringList names;
    for (const TreeFile &f : SampleTree())
        names << f.path;
    return names;
}

// One archive-making case. It holds a test-name suffix, the program that must be installed, how to
// build the archive, whether the first local header must carry the data-descriptor flag, and how
// many bytes the case puts in front of the archive.
struct ToolCase
{
    const char *name;
    const char *tool;
    // Makes `archive` from the sample tree in `work`; returns the tool's run.
    std::function<ToolRun(const QString &work, const QString &archive)> make;
    bool expectDescriptor = false;
    int prefixJunk = 0;
};

const ToolCase kToolCases[] = {
    {"InfoZipDeflated", "zip",
     [](const QString &work, const QString &archive) {
         return RunTool("zip", QStringList {"-q", "-r", archive} + TopLevelNames(), work);
     }},
    {"InfoZipStored", "zip",
     [](const QString &work, const QString &archive) {
         return RunTool("zip", QStringList {"-q", "-0", "-r", archive} + TopLevelNames(), work);
     }},
    {"InfoZipWithLongComment", "zip",
     [](const QString &work, const QString &archive) {
         // zip -z reads the archive comment from standard input. The 40000 text bytes passed as
         // the run's input become that comment, so the end record lies about 40 KB before the end
         // of the file.
         return RunTool("zip", QStringList {"-q", "-r", "-z", archive} + TopLevelNames(), work,
                        TextBytes(40000));
     }},
    {"InfoZipWithJunkInFront", "zip",
     [](const QString &work, const QString &archive) {
         const ToolRun run
             = RunTool("zip", QStringList {"-q", "-r", archive} + TopLevelNames(), work);
         // Prepends 8 bytes after zip has finished, so every offset the archive records is 8 short
         // of the real position in the file.
         WriteFile(archive, QByteArray("JUNK1234") + ReadFile(archive));
         return run;
     },
     false, 8},
    {"PythonSeekable", "python3",
     [](const QString &work, const QString &archive) {
         return RunTool("python3",
                        QStringList {"-c", QString::fromUtf8(kPythonWriter), archive, "file"}
                            + AllFiles(),
                        work);
     }},
    {"PythonUnseekableStream", "python3",
     [](const QString &work, const QString &archive) {
         return RunTool("python3",
                        QStringList {"-c", QString::fromUtf8(kPythonWriter), archive, "stream"}
                            + AllFiles(),
                        work);
     },
     true},
    {"BsdtarZip", "bsdtar",
     [](const QString &work, const QString &archive) {
         return RunTool("bsdtar", QStringList {"--format", "zip", "-cf", archive} + TopLevelNames(),
                        work);
     }},
};

class ToolArchiveTest : public ::testing::TestWithParam<ToolCase>
{
};

// Builds the sample tree on disk and has the tool archive it. It then checks that the reader
// extracts every member byte for byte, as a regular file with its modification time.
TEST_P(ToolArchiveTest, ExtractsEveryMemberExactly)
{
    const ToolCase &c = GetParam();
    // A case whose program is not installed is skipped rather than failed.
    if (!HaveTool(c.tool))
        GTEST_SKIP() << c.tool << " is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString work = dir.filePath("tree");
    for (const TreeFile &f : SampleTree())
        ASSERT_TRUE(WriteFile(work + "/" + f.path, f.content));
    const QString archive = dir.filePath("made.zip");
    const ToolRun run = c.make(work, archive);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QByteArray bytes = ReadFile(archive);
    // More than 100 bytes shows the tool produced a real archive before the reader is tried.
    ASSERT_GT(bytes.size(), 100);
    if (c.expectDescriptor) { // the fixture really uses data descriptors
        // The first local header's general-purpose flag is at byte 6 of the file. Bit 3 (0x0008)
        // says sizes and CRC follow the data, so the reader is really tested on a descriptor
        // archive.
        ASSERT_TRUE(Get16(reinterpret_cast<const uint8_t *>(bytes.constData()) + 6) & 0x0008);
    }

    CUbUnzip unzip;
    ASSERT_TRUE(unzip.Open(archive)) << unzip.LastError();
    ZipItem count;
    // GetItem with index -1 reports the number of entries in the item's index field.
    ASSERT_TRUE(unzip.GetItem(-1, count));
    // At least the five files; a tool may also store folder entries for sub and sub/deep.
    EXPECT_GE(count.index, int(SampleTree().size()));
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));
    // std::hex makes the error code print in hexadecimal on failure.
    ASSERT_TRUE(unzip.ExtractAll(out)) << std::hex << unzip.LastError();
    for (const TreeFile &f : SampleTree()) {
        const QString path = out + "/" + f.path;
        EXPECT_TRUE(QFileInfo(path).isFile()) << f.path.toStdString();
        EXPECT_EQ(ReadFile(path), f.content) << f.path.toStdString();
        EXPECT_FALSE(QFileInfo(path).isSymLink());
    }
    // No temporary files are left beside the members.
    for (const QString &name : ListTree(out))
        EXPECT_FALSE(name.contains(".part")) << name.toStdString();
    // Modification times survive to the second (every tool here records them).
    EXPECT_EQ(QFileInfo(out + "/bin.dat").lastModified().toSecsSinceEpoch() / 2,
              QFileInfo(work + "/bin.dat").lastModified().toSecsSinceEpoch() / 2);
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolArchiveTest, ::testing::ValuesIn(kToolCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Each test gets a fresh temporary folder with an empty out folder. Save writes bytes into it as a
// file, so OpenBytes exercises opening from a path, where other tests use OpenMemory.
class ReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_out = m_dir.filePath("out");
        ASSERT_TRUE(QDir().mkpath(m_out));
    }
    // The default name is reused, so a second Save without a name replaces the earlier archive.
    QString Save(const QByteArray &bytes, const QString &name = QStringLiteral("a.zip"))
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    bool OpenBytes(CUbUnzip &unzip, const QByteArray &bytes) { return unzip.Open(Save(bytes)); }
    QStringList Everything() const { return ListTree(m_dir.path()); }

    QTemporaryDir m_dir;
    QString m_out;
};

TEST(ZipNameCleanup, RemovesDrivesLeadingSlashesAndParentPrefixes)
{
    const struct
    {
        const char *in, *out;
    } rows[] = {
        {"../../evil.txt", "evil.txt"},
        {"..\\..\\evil.txt", "evil.txt"},
        {"C:\\evil.txt", "evil.txt"},
        {"C:evil.txt", "evil.txt"},
        {"a/../b.txt", "b.txt"},
        {"/abs/x", "abs/x"},
        {"\\\\server\\share\\x", "server\\share\\x"},
        {"x/y/../../z", "../z"}, // the remainder still climbs: refused at extraction
        {"../x", "../x"},
        {"a/..\\b", "b"},
        {"a\\../b", "b"},
        {"plain/name.txt", "plain/name.txt"},
        {"D:/../C:/x", "../C:/x"}, // refused at extraction
        {"", ""},
    };
    // Backslashes are not turned into slashes by the clean-up, as the server share row shows.
    // Results that still begin with ".." are left for extraction to refuse.
    for (const auto &row : rows)
        EXPECT_EQ(CleanEntryName(QString::fromUtf8(row.in)), QString::fromUtf8(row.out)) << row.in;
}

TEST(ZipAttributes, FromHostAndExternalAttributes)
{
    const struct
    {
        const char *row;
        uint16_t madeBy;
        uint32_t external, attributes;
    } rows[] = {
        {"unix rw file", 0x031E, 0x81A40000, 0x20},
        {"unix read-only file", 0x031E, 0x81240000, 0x21},
        {"unix folder", 0x031E, 0x41ED0010, 0x30},
        {"dos read-only", 0x0014, 0x00000001, 0x01},
        {"dos without archive bit", 0x0014, 0x00000000, 0x00},
        {"ntfs hidden archive", 0x0B17, 0x81800022, 0x22},
        {"vfat all bits", 0x0E14, 0xFFFFFFFF, 0x37},
        {"os/2 bits", 0x0614, 0x00000010, 0x21}, // other host: only bit 30/23 count
    };
    // The host is the high byte of madeBy: 0x03 Unix, 0x00 DOS, 0x0B NTFS, 0x0E VFAT and 0x06 OS/2
    // in these rows. Unix rows take read-only and folder from the mode in the top 16 bits of the
    // external value, while the DOS row keeps the low bits as given. With every bit set, VFAT
    // yields 0x37.
    for (const auto &row : rows)
        EXPECT_EQ(AttributesFromExternal(row.madeBy, row.external), row.attributes) << row.row;
}

TEST_F(ReaderTest, UnixModesDecideWritability)
{
    RawEntry rw {"rw.txt", "writable"};
    RawEntry ro {"ro.txt", "read only"};
    // 0x8124 in the top 16 bits is a regular-file mode with no write bits, so the file must come
    // out without owner write permission.
    ro.external = 0x81240000;
    CUbUnzip unzip;
    ASSERT_TRUE(OpenBytes(unzip, BuildArchive({rw, ro}).bytes));
    ASSERT_TRUE(unzip.ExtractAll(m_out));
    EXPECT_TRUE(QFileInfo(m_out + "/rw.txt").permissions() & QFileDevice::WriteOwner);
    EXPECT_FALSE(QFileInfo(m_out + "/ro.txt").permissions() & QFileDevice::WriteOwner);
    EXPECT_EQ(ReadFile(m_out + "/ro.txt"), "read only");
    // Extracting again replaces the read-only file.
    ASSERT_TRUE(unzip.ExtractAll(m_out));
}

TEST_F(ReaderTest, TimesFromDosFieldsAndExtendedTimestamp)
{
    RawEntry plain {"plain.txt", "x"};
    RawEntry stamped {"stamped.txt", "y"};
    const int32_t modified = 1700000000, accessed = 1700000100;
    // A block with id 0x000A and four data bytes comes first, so the reader must step over blocks
    // by their stated length to reach the timestamp.
    stamped.localExtra = QByteArray("\x0A\x00\x04\x00"
                                    "abcd",
                                    8); // an unrelated block first
    // Extended timestamp block "UT" of 9 data bytes: a flag byte 3, meaning modification and
    // access times are present, followed by the two 4-byte Unix times appended next.
    stamped.localExtra += QByteArray("UT\x09\x00\x03", 5);
    Put32(stamped.localExtra, uint32_t(modified));
    Put32(stamped.localExtra, uint32_t(accessed));
    CUbUnzip unzip;
    ASSERT_TRUE(OpenBytes(unzip, BuildArchive({plain, stamped}).bytes));
    ZipItem item;
    ASSERT_TRUE(unzip.GetItem(0, item));
    // As a DOS date, 0x58A6 is year 1980 + 44, month 5, day 6. As a DOS time, 0x51F2 is 10:15 and
    // 18 two-second units, or 36 s. The fields carry no zone, so they are taken as local time.
    const int64_t dos = DosToFileTime(0x58A6, 0x51F2);
    const QDateTime local(QDate(2024, 5, 6), QTime(10, 15, 36), Qt::LocalTime);
    EXPECT_EQ(dos, UnixToFileTime(local.toSecsSinceEpoch()));
    // Without an extended block, all three times are the DOS time.
    EXPECT_EQ(item.writeTime, dos);
    EXPECT_EQ(item.accessTime, dos);
    EXPECT_EQ(item.creationTime, dos);
    ASSERT_TRUE(unzip.GetItem(1, item));
    EXPECT_EQ(item.writeTime, UnixToFileTime(modified));
    EXPECT_EQ(item.accessTime, UnixToFileTime(accessed));
    EXPECT_EQ(item.creationTime, dos); // flag bit 2 is clear
    ASSERT_TRUE(unzip.ExtractAll(m_out));
    // Extraction sets the file's modification time from the extended block, to the second.
    EXPECT_EQ(QFileInfo(m_out + "/stamped.txt").lastModified().toSecsSinceEpoch(), modified);
}

TEST_F(ReaderTest, EmptyArchivesAndZeroLengthEntries)
{
    CUbUnzip unzip;
    ASSERT_TRUE(OpenBytes(unzip, BuildArchive({}).bytes));
    ZipItem item;
    // An archive with no entries opens and reports a count of 0.
    ASSERT_TRUE(unzip.GetItem(-1, item));
    EXPECT_EQ(item.index, 0);
    EXPECT_TRUE(unzip.ExtractAll(m_out));
    // With no entries, index 0 is out of range. GetItem fails with the same code UnzipItem gives
    // further down for indices beyond the count.
    EXPECT_FALSE(unzip.GetItem(0, item));
    EXPECT_EQ(unzip.LastError(), 0x10000);

    // Zero-length entries must still be written as empty files, whether deflated (the default
    // here) or stored.
    RawEntry deflated {"zero-deflated", QByteArray()};
    RawEntry stored {"zero-stored", QByteArray()};
    stored.method = 0;
    ASSERT_TRUE(OpenBytes(unzip, BuildArchive({deflated, stored}).bytes));
    // UnzipItem returns 0 on success and the error code otherwise.
    EXPECT_EQ(unzip.UnzipItem(0, m_out + "/zd"), 0);
    EXPECT_EQ(unzip.UnzipItem(1, m_out + "/zs"), 0);
    EXPECT_TRUE(QFileInfo(m_out + "/zd").isFile());
    EXPECT_EQ(QFileInfo(m_out + "/zd").size(), 0);
    EXPECT_EQ(QFileInfo(m_out + "/zs").size(), 0);
}

TEST_F(ReaderTest, FilesThatAreNoArchive)
{
    const struct
    {
        const char *row;
        QByteArray bytes;
    } rows[] = {
        {"empty file", QByteArray()},
        {"shorter than an end record", QByteArray("PK\x05\x06", 4)},
        {"text", TextBytes(5000)},
        {"end record on a second disk",
         [] {
             QByteArray b = BuildArchive({}).bytes;
             // The empty archive is only the 22-byte end record, so byte 4 is its disk-number
             // field; a nonzero disk means no archive.
             b[4] = 1;
             return b;
         }()},
        {"entry counts differ",
         [] {
             QByteArray b = BuildArchive({RawEntry {"a", "b"}}).bytes;
             // With no comment, the end record is the last 22 bytes. Its offset 8 holds the
             // entries on this disk, now 2, while the total at offset 10 stays 1.
             b[b.size() - 22 + 8] = 2;
             return b;
         }()},
        {"directory beyond the end record",
         [] {
             QByteArray b = BuildArchive({RawEntry {"a", "b"}}).bytes;
             // Offset 16 of the end record begins the central directory's offset. Raising its low
             // byte to 0x7F places the directory past the record in this small archive.
             b[b.size() - 22 + 16] = char(0x7F);
             return b;
         }()},
    };
    for (const auto &row : rows) {
        CUbUnzip unzip;
        EXPECT_FALSE(OpenBytes(unzip, row.bytes)) << row.row;
        // Every kind of non-archive gives the same code, which opening a missing file also gives
        // below.
        EXPECT_EQ(unzip.LastError(), 0x200) << row.row;
    }
    CUbUnzip unzip;
    EXPECT_FALSE(unzip.Open(m_dir.filePath("missing.zip")));
    EXPECT_EQ(unzip.LastError(), 0x200);
}

TEST_F(ReaderTest, WalksTheDirectoryInAnyOrderAndSkipsJunkInFront)
{
    std::vector<RawEntry> entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back(RawEntry {"e" + QByteArray::number(i), TextBytes(100 + i)});
    // Eight 'J' bytes in front shift every recorded offset, as in the tool case with junk.
    const RawArchive archive = BuildArchive(entries, QByteArray(8, 'J'));
    CUbUnzip unzip;
    ASSERT_TRUE(OpenBytes(unzip, archive.bytes));
    // The order is shuffled and index 5 comes twice, so each entry must be found whatever entry
    // was read before it.
    for (int index : {3, 1, 5, 0, 5, 2, 4}) {
        ZipItem item;
        ASSERT_TRUE(unzip.GetItem(index, item)) << index;
        EXPECT_EQ(item.index, index);
        EXPECT_EQ(item.name, QStringLiteral("e%1").arg(index));
        EXPECT_EQ(item.size, uint32_t(100 + index));
    }
    ASSERT_TRUE(unzip.ExtractAll(m_out));
    EXPECT_EQ(ReadFile(m_out + "/e4"), TextBytes(104));
}

// A hostile name either lands at the expected place inside the folder, or is refused; in no
// case does anything appear outside it.
TEST_F(ReaderTest, NamesNeverLeaveTheTargetFolder)
{
    const struct
    {
        const char *row;
        QByteArray name;
        const char *placedAt; // nullptr: refused
    } rows[] = {
        {"parent prefixes", "../../evil.txt", "evil.txt"},
        {"backslash parents", "..\\..\\evil.txt", "evil.txt"},
        {"drive letter", "C:\\evil.txt", "evil.txt"},
        {"drive relative", "C:../evil.txt", nullptr},
        {"inner parent", "a/../b.txt", "b.txt"},
        {"absolute", "/abs/x", "abs/x"},
        {"absolute backslash", "\\abs\\y", "abs/y"},
        {"unc", "//server/share/z", "server/share/z"},
        {"climbs after clean-up", "../x", nullptr},
        {"backslash climb", "..\\x", nullptr},
        {"climb after two levels", "x/y/../../z", nullptr},
        {"trailing parent", "a/..", nullptr},
        {"dot segments", "./a/./b.txt", "a/b.txt"},
        {"nul byte", QByteArray("ok\0/../../evil", 14), nullptr},
        {"control character", "a\nb", nullptr},
        {"dots only name", "....", "...."},
        {"empty name", "", nullptr},
        {"backslash folders", "dir\\file.txt", "dir/file.txt"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.row);
        // A fresh folder per row, with the target two levels down at t/out, so a name that climbed
        // even one level would appear in the listing.
        QTemporaryDir dir;
        const QString out = dir.filePath("t/out");
        ASSERT_TRUE(QDir().mkpath(out));
        CUbUnzip unzip;
        ASSERT_TRUE(unzip.OpenMemory(BuildArchive({RawEntry {row.name, "payload"}}).bytes));
        const bool ok = unzip.ExtractAll(out);
        EXPECT_EQ(ok, row.placedAt != nullptr);
        // The listing must hold exactly t, t/out and, for a placed name, each folder and the file
        // on the way: "a/b.txt" adds t/out/a and t/out/a/b.txt.
        QStringList expected {"t", "t/out"};
        if (row.placedAt) {
            const QStringList parts = QString::fromUtf8(row.placedAt).split('/');
            QString path = "t/out";
            for (const QString &part : parts)
                expected << (path += "/" + part);
            EXPECT_EQ(ReadFile(dir.filePath(path)), "payload");
        }
        expected.sort();
        // Anything written outside t/out, or a leftover partial file, makes the listings differ.
        EXPECT_EQ(ListTree(dir.path()), expected);
    }
}

TEST_F(ReaderTest, NeverWritesThroughLinks)
{
    const QString outside = m_dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(WriteFile(outside + "/target.txt", "keep"));
    // out gets three links pointing outside it: one to a folder, one to a file, and one to a file
    // that does not exist yet.
    ASSERT_TRUE(QFile::link(outside, m_out + "/linkdir"));
    ASSERT_TRUE(QFile::link(outside + "/target.txt", m_out + "/linkfile.txt"));
    ASSERT_TRUE(QFile::link(outside + "/new.txt", m_out + "/dangling.txt"));

    const struct
    {
        const char *row;
        QByteArray name;
    } rows[] = {
        {"folder link", "linkdir/x.txt"},
        {"file link", "linkfile.txt"},
        {"dangling link", "dangling.txt"},
    };
    for (const auto &row : rows) {
        CUbUnzip unzip;
        ASSERT_TRUE(unzip.OpenMemory(BuildArchive({RawEntry {row.name, "evil"}}).bytes));
        // Each name runs into one of the links, and extraction must fail instead of following it.
        EXPECT_FALSE(unzip.ExtractAll(m_out)) << row.row;
    }
    EXPECT_EQ(ListTree(outside), QStringList {"target.txt"});
    EXPECT_EQ(ReadFile(outside + "/target.txt"), "keep");
    // The link itself is left in place, not replaced by a regular file.
    EXPECT_TRUE(QFileInfo(m_out + "/linkfile.txt").isSymLink());

    // A member recorded as a link (Unix mode 0120777) comes out as a plain file.
    RawEntry link {"made-link", "../outside/target.txt"};
    // The top 16 bits 0xA1FF are the Unix mode 0120777, a symbolic link. The member's data, which
    // would be the link target, is written as the content of an ordinary file.
    link.external = 0xA1FF0000;
    CUbUnzip unzip;
    ASSERT_TRUE(unzip.OpenMemory(BuildArchive({link}).bytes));
    ASSERT_TRUE(unzip.ExtractAll(m_out));
    EXPECT_FALSE(QFileInfo(m_out + "/made-link").isSymLink());
    EXPECT_EQ(ReadFile(m_out + "/made-link"), "../outside/target.txt");
}

TEST_F(ReaderTest, NamesOfTheLimitAndBeyond)
{
    QByteArray longest;
    // Ten-byte pieces "abcdefghi/" until there are 259 characters or more. 26 pieces make 260, and
    // truncation leaves a name ending in "abcdefghi" without the final slash.
    while (longest.size() < 259)
        longest += "abcdefghi/";
    longest.truncate(259);
    const QByteArray tooLong = longest + "x";
    CUbUnzip unzip;
    ASSERT_TRUE(unzip.OpenMemory(BuildArchive({{longest, "a"}, {tooLong, "b"}, {"c", "c"}}).bytes));
    ZipItem item;
    ASSERT_TRUE(unzip.GetItem(0, item));
    EXPECT_EQ(item.name.size(), 259);
    // The 260-character name is refused with a header error.
    EXPECT_FALSE(unzip.GetItem(1, item));
    EXPECT_EQ(unzip.LastError(), 0x700);
    ASSERT_TRUE(unzip.GetItem(2, item)); // the walk goes on past the refused entry
    EXPECT_EQ(item.name, "c");
    // ExtractAll fails because of the refused entry and writes none of the three, so the failing
    // entry is found before anything is written.
    EXPECT_FALSE(unzip.ExtractAll(m_out));
    EXPECT_TRUE(ListTree(m_out).isEmpty());
}

// Corrupt headers and data: the request fails with its code and nothing is left on disk.
TEST_F(ReaderTest, CorruptEntriesFailWithoutLeavingFiles)
{
    // Half random bytes and half text, so the deflated payload is long enough to cut and patch.
    const QByteArray data = RandomBytes(50000, 3) + TextBytes(50000);
    // Takes the archive by value, overwrites bytes at an offset and returns the changed copy,
    // leaving good untouched.
    auto patch = [](RawArchive a, int offset, QByteArray bytes) {
        a.bytes.replace(offset, bytes.size(), bytes);
        return a.bytes;
    };
    const RawArchive good = BuildArchive({RawEntry {"f.bin", data}});
    // Offsets within this local header used below: 8 method, 14 CRC-32, 18 compressed size, 22
    // size, 26 name length. Changing any of them makes it disagree with the central header.
    const int local = good.localOffsets[0];
    const RawArchive storedGood = [&] {
        RawEntry e {"f.bin", data};
        e.method = 0;
        return BuildArchive({e});
    }();
    const struct
    {
        const char *row;
        QByteArray bytes;
        int getItem, unzipItem;
    } rows[] = {
        // A local header that fails the check is a header error for GetItem and a data error
        // for extraction.
        {"local signature", patch(good, local, "PK\x07\x08"), 0x700, 0x5000000},
        {"local method differs", patch(good, local + 8, QByteArray(1, 0)), 0x700, 0x5000000},
        {"local crc differs", patch(good, local + 14, "XXXX"), 0x700, 0x5000000},
        {"local compressed size differs", patch(good, local + 18, "XXXX"), 0x700, 0x5000000},
        {"local size differs", patch(good, local + 22, "XXXX"), 0x700, 0x5000000},
        {"local name length differs", patch(good, local + 26, QByteArray(1, 9)), 0x700, 0x5000000},
        {"crc wrong in both headers",
         [&] {
             // The same wrong CRC is in both headers, so they agree. GetItem succeeds and only the
             // data check fails.
             RawEntry e {"f.bin", data};
             e.crc = 0x12345678;
             return BuildArchive({e}).bytes;
         }(),
         0, 0x5000000},
        {"bzip2 method",
         [&] {
             RawEntry e {"f.bin", data};
             // Method 12 is bzip2, which GetItem is expected to refuse with a header error.
             e.method = 12;
             return BuildArchive({e}).bytes;
         }(),
         0x700, 0x5000000},
        {"deflate stream cut short",
         [&] {
             RawEntry e {"f.bin", data};
             // Only the first 20000 bytes of the deflate stream are stored, so inflation ends
             // before the data does.
             e.payload = RawDeflate(data).left(20000);
             return BuildArchive({e}).bytes;
         }(),
         0, 0x5000000},
        {"deflate garbage",
         [&] {
             RawEntry e {"f.bin", data};
             e.payload = QByteArray(3000, char(0xFF));
             return BuildArchive({e}).bytes;
         }(),
         0, 0x5000000},
        {"stored data shorter than its size",
         [&] {
             RawEntry e {"f.bin", data};
             e.method = 0;
             e.payload = data.left(1000);
             return BuildArchive({e}).bytes;
         }(),
         0, 0x5000000},
        {"inflates beyond its size",
         [&] {
             RawEntry e {"f.bin", data};
             // The header admits 1000 bytes while the stream inflates to 100000. Output stops at
             // 1000, and the CRC-32 of the whole data no longer matches.
             e.size = 1000;
             return BuildArchive({e}).bytes;
         }(),
         0, 0x5000000},
        {"inflates short of its size",
         [&] {
             RawEntry e {"f.bin", data};
             // One byte more is declared than the stream yields.
             e.size = uint32_t(data.size() + 1);
             return BuildArchive({e}).bytes;
         }(),
         0, 0x5000000},
        {"encrypted",
         [&] {
             RawEntry e {"f.bin", data};
             // Bit 0 of the flags marks the entry encrypted. GetItem still succeeds, but
             // extraction fails with its own code.
             e.flags = 0x0001;
             return BuildArchive({e}).bytes;
         }(),
         0, 0x1000},
        {"local header beyond the end",
         [&] {
             RawArchive a = storedGood;
             // Offset 42 of the central header holds the local header's offset. The little-endian
             // value 0x00FFFFF0 points far past the file, and both calls fail with the same code.
             a.bytes.replace(a.centralOffsets[0] + 42, 4, QByteArray("\xF0\xFF\xFF\x00", 4));
             return a.bytes;
         }(),
         0x800, 0x800},
    };
    // A file with the entry's name already exists, so each row also shows what a failed extraction
    // does to it.
    ASSERT_TRUE(WriteFile(m_out + "/f.bin", "previous"));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.row);
        CUbUnzip unzip;
        ASSERT_TRUE(unzip.OpenMemory(row.bytes));
        ZipItem item;
        // GetItem succeeds exactly when the row expects no header error, and LastError then reads
        // 0.
        EXPECT_EQ(unzip.GetItem(0, item), row.getItem == 0);
        EXPECT_EQ(unzip.LastError(), row.getItem);
        EXPECT_EQ(unzip.UnzipItem(0, m_out + "/f.bin"), row.unzipItem);
        // ExtractAll returns only a flag; LastError must give the same code UnzipItem returned.
        EXPECT_FALSE(unzip.ExtractAll(m_out));
        EXPECT_EQ(unzip.LastError(), row.unzipItem);
        // The file that was there before is untouched, and no partial file is left.
        EXPECT_EQ(ReadFile(m_out + "/f.bin"), "previous");
        EXPECT_EQ(ListTree(m_out), QStringList {"f.bin"});
    }
    CUbUnzip unzip;
    ASSERT_TRUE(unzip.OpenMemory(good.bytes));
    // The undamaged archive does replace the existing file.
    EXPECT_EQ(unzip.UnzipItem(0, m_out + "/f.bin"), 0);
    EXPECT_EQ(ReadFile(m_out + "/f.bin"), data);
}

// A deflate stream that yields more than the declared size is cut at that size; the CRC-32
// over the bytes kept decides.
// A flat archive is unpacked on two threads: files of one name still end as the last of them,
// and a broken entry still fails the whole extraction, whichever thread meets it.
TEST_F(ReaderTest, FlatArchivesUnpackOnTwoThreadsAsOneByOne)
{
    std::vector<RawEntry> entries;
    for (int i = 0; i < 12; ++i)
        entries.emplace_back("f" + QByteArray::number(i % 5), RandomBytes(20000 + i, quint32(i)));
    CUbUnzip unzip;
    ASSERT_TRUE(OpenBytes(unzip, BuildArchive(entries).bytes));
    ASSERT_TRUE(unzip.ExtractAll(m_out));
    for (int name = 0; name < 5; ++name) {
        // The last copy of name n is n + 10 while that is below 12, else n + 5: f1 ends as copy
        // 11, f3 as copy 8.
        const int last = name + 10 < 12 ? name + 10 : name + 5;
        EXPECT_EQ(ReadFile(m_out + "/f" + QString::number(name)),
                  RandomBytes(20000 + last, quint32(last)));
    }

    // A broken first, middle and last entry, so the bad entry is met early or late, by either
    // thread.
    for (const int broken : {0, 7, 11}) {
        SCOPED_TRACE(broken);
        std::vector<RawEntry> damaged = entries;
        damaged[size_t(broken)].crc = 0x12345678;
        CUbUnzip reader;
        ASSERT_TRUE(OpenBytes(reader, BuildArchive(damaged).bytes));
        EXPECT_FALSE(reader.ExtractAll(m_out));
        // Whichever entry is broken, the whole extraction fails with the data error.
        EXPECT_EQ(reader.LastError(), 0x5000000);
    }
}

TEST_F(ReaderTest, OutputStopsAtTheDeclaredSize)
{
    const QByteArray data = RandomBytes(40000, 7) + TextBytes(40000);
    // 4 MiB of zeros deflate to very little but inflate to far more than most declared sizes
    // below.
    const QByteArray zeros(4 << 20, '\0');
    const struct
    {
        const char *row;
        QByteArray stream; // inflates to this
        uint32_t size;
    } rows[] = {
        {"cut inside the first piece", data, 1000},
        {"cut on a piece boundary", data, 2 * kBufferSize},
        {"cut inside a later piece", data, 40000},
        {"declared empty", data, 0},
        {"bomb cut to its declared size", zeros, 1000},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.row);
        // The bytes expected on disk and in the sink: the first size bytes of what the stream
        // inflates to.
        const QByteArray kept = row.stream.left(row.size);
        RawEntry e {"f.bin", QByteArray()};
        e.payload = RawDeflate(row.stream);
        e.size = row.size;
        // The CRC-32 of the kept bytes accepts the entry, the one of the whole stream refuses it.
        for (const bool crcOfKept : {true, false}) {
            // With the CRC-32 of the kept bytes the entry is accepted; with that of the whole
            // stream it fails with the data error.
            e.crc = Crc(crcOfKept ? kept : row.stream);
            const int expected = crcOfKept ? 0 : 0x5000000;
            const QString path = m_out + "/f.bin";
            CUbUnzip unzip;
            ASSERT_TRUE(unzip.OpenMemory(BuildArchive({e}).bytes));
            EXPECT_EQ(unzip.UnzipItem(0, path), expected) << crcOfKept;
            // The file exists only after a successful extraction; a failed one leaves nothing.
            EXPECT_EQ(QFileInfo::exists(path), crcOfKept);
            EXPECT_EQ(ReadFile(path), crcOfKept ? kept : QByteArray());
            QByteArray sunk;
            // The sink receives the output in pieces and returns true to go on. On failure it has
            // still received the kept bytes, never more than declared.
            EXPECT_EQ(unzip.ExtractToSink(0,
                                          [&sunk](const char *d, int n) {
                                              sunk.append(d, n);
                                              return true;
                                          }),
                      expected);
            EXPECT_EQ(sunk, kept); // never more than declared, whatever the verdict
            // Removes the file so the next pass starts without it.
            QFile::remove(path);
        }
    }
}

TEST_F(ReaderTest, TruncatedDownloads)
{
    // CUbZip builds a real two-entry archive of 100000 random bytes each, which is then cut to
    // shorter lengths.
    CUbZip zip;
    const QString source = m_dir.filePath("src.bin");
    ASSERT_TRUE(WriteFile(source, RandomBytes(100000, 5)));
    ASSERT_TRUE(zip.Create(m_dir.filePath("whole.zip")));
    ASSERT_TRUE(zip.AddFile("one.bin", source));
    ASSERT_TRUE(zip.AddFile("two.bin", source));
    ASSERT_TRUE(zip.Close());
    const QByteArray whole = ReadFile(m_dir.filePath("whole.zip"));
    // Empty, 10 bytes, half, and short by 30 or by one byte. The last two lose all or part of the
    // 22-byte end record at the tail.
    for (qsizetype size :
         {qsizetype(0), qsizetype(10), whole.size() / 2, whole.size() - 30, whole.size() - 1}) {
        CUbUnzip unzip;
        EXPECT_FALSE(unzip.OpenMemory(whole.left(size))) << size;
        // With nothing open, ExtractAll returns true without writing, as the listing below
        // confirms.
        EXPECT_TRUE(unzip.ExtractAll(m_out)); // nothing open: nothing to do
    }
    EXPECT_TRUE(ListTree(m_out).isEmpty());
}

TEST_F(ReaderTest, BrokenCentralHeaderFailsRequestsAtOrBeyondIt)
{
    std::vector<RawEntry> entries {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    RawArchive archive = BuildArchive(entries);
    // The first byte of the second central header's signature is overwritten.
    archive.bytes[archive.centralOffsets[1]] = 'X';
    CUbUnzip unzip;
    ASSERT_TRUE(unzip.OpenMemory(archive.bytes));
    ZipItem item;
    const struct
    {
        int index;
        bool ok;
    } requests[] = {{0, true}, {2, false}, {1, false}, {0, true}, {2, false}};
    // In this order, the requests show that an entry before the broken header stays readable after
    // a failure. Any entry at or after the broken header fails, including a repeat of index 2.
    for (const auto &r : requests) {
        EXPECT_EQ(unzip.GetItem(r.index, item), r.ok) << r.index;
        EXPECT_EQ(unzip.LastError(), r.ok ? 0 : 0x700) << r.index;
    }
    // UnzipItem of the broken entry fails with the same header code.
    EXPECT_EQ(unzip.UnzipItem(1, m_out + "/b"), 0x700);
    EXPECT_FALSE(unzip.ExtractAll(m_out));
    EXPECT_TRUE(ListTree(m_out).isEmpty()); // checked before anything was written
}

TEST_F(ReaderTest, BombsAreRefusedBeforeTheDiskFills)
{
    // 64 MiB of zeros deflate to about 64 KiB; the header admits 1000 bytes.
    const QByteArray zeros(64 << 20, '\0');
    RawEntry bomb {"bomb.bin", QByteArray()};
    // Level 9 deflate of 64 MiB of zeros.
    bomb.payload = RawDeflate(zeros, 9);
    // The CRC covers all 64 MiB while only 1000 bytes may come out. The check fails after output
    // stops at the declared size, and nothing is left on disk.
    bomb.crc = Crc(zeros);
    bomb.size = 1000;
    CUbUnzip unzip;
    ASSERT_TRUE(unzip.OpenMemory(BuildArchive({bomb}).bytes));
    EXPECT_EQ(unzip.UnzipItem(0, m_out + "/bomb.bin"), 0x5000000);
    EXPECT_TRUE(ListTree(m_out).isEmpty());

    // Entry sizes that add up beyond the bound: refused before the first byte is written.
    RawEntry small {"first.txt", "small"};
    RawEntry huge {"huge.bin", QByteArray()};
    huge.payload = RawDeflate(QByteArray(1000, '\0'));
    // Two such entries declare 2.5 GiB between them.
    huge.size = 0x50000000; // 1.25 GiB declared
    RawEntry huge2 = huge;
    huge2.name = "huge2.bin";
    ASSERT_TRUE(unzip.OpenMemory(BuildArchive({small, huge, huge2}).bytes));
    // Refused as a whole: not even first.txt, which comes before the large entries, is written.
    EXPECT_FALSE(unzip.ExtractAll(m_out));
    EXPECT_EQ(unzip.LastError(), 0x5000000);
    EXPECT_TRUE(ListTree(m_out).isEmpty());

    // One entry alone beyond the bound.
    RawEntry giant = huge;
    // The largest size a 32-bit field can declare, 4 GiB less one byte.
    giant.size = 0xFFFFFFFF;
    ASSERT_TRUE(unzip.OpenMemory(BuildArchive({giant}).bytes));
    EXPECT_EQ(unzip.UnzipItem(0, m_out + "/g"), 0x5000000);
    EXPECT_TRUE(ListTree(m_out).isEmpty());

    // Many central headers sharing one local entry count once each.
    RawArchive shared = BuildArchive({RawEntry {"s.bin", QByteArray(1000, 'z')}});
    EndRecord end;
    // Reads the end record of the one-entry archive to learn its directory size, so the directory
    // can be rebuilt.
    ParseEndRecord(reinterpret_cast<const uint8_t *>(shared.bytes.constData()) + shared.endOffset,
                   end);
    // The single central header, which the next steps repeat.
    QByteArray central = shared.bytes.mid(shared.centralOffsets[0], end.directorySize);
    // Raise the declared size in local and central headers alike, then repeat the header.
    const QByteArray declared("\x00\x00\x00\x20", 4); // 512 MiB
    // Keeps the local header and its data. The declared value is 0x20000000 little-endian,
    // 536870912 bytes, so five headers sharing the one local entry declare 2.5 GiB together.
    QByteArray bytes = shared.bytes.left(shared.centralOffsets[0]);
    // The uncompressed size is at offset 22 of the local header and at offset 24 of the central
    // header.
    bytes.replace(shared.localOffsets[0] + 22, 4, declared);
    central.replace(24, 4, declared);
    for (int i = 0; i < 5; ++i)
        bytes += central;
    // The end record now counts five entries and a directory five headers long. Its directory
    // offset stays, since the directory still starts at the same place.
    end.entriesOnDisk = end.entriesTotal = 5;
    end.directorySize = uint32_t(central.size() * 5);
    bytes += SerializeEndRecord(end);
    ASSERT_TRUE(unzip.OpenMemory(bytes));
    // Each central header counts towards the total although all five share one local entry, so
    // extraction is refused with nothing written.
    EXPECT_FALSE(unzip.ExtractAll(m_out));
    EXPECT_TRUE(ListTree(m_out).isEmpty());
}

TEST_F(ReaderTest, UnzipItemPlacesRelativePathsBelowTheStartFolder)
{
    RawEntry folder {"dir/", QByteArray()};
    folder.external = 0x41ED0010;
    RawEntry file {"f.txt", "text"};
    const QString previous = QDir::currentPath();
    // The current folder is m_out only while the archive is opened. Later relative targets still
    // resolve below m_out, so the folder current at opening is the one that counts.
    ASSERT_TRUE(QDir::setCurrent(m_out));
    CUbUnzip unzip;
    const bool opened = unzip.OpenMemory(BuildArchive({folder, file}).bytes);
    QDir::setCurrent(previous);
    ASSERT_TRUE(opened);
    // Index 0 is the folder entry, so the target path is made as a folder, together with its
    // parent.
    EXPECT_EQ(unzip.UnzipItem(0, "made/below"), 0);
    // Missing folders on the way to the target are created.
    EXPECT_EQ(unzip.UnzipItem(1, "x/y/f.txt"), 0);
    // An absolute target is used as given.
    EXPECT_EQ(unzip.UnzipItem(1, m_out + "/abs.txt"), 0);
    // Index 2 is past the two entries and -1 is not an entry; both give the out-of-range code.
    EXPECT_EQ(unzip.UnzipItem(2, "z"), 0x10000);
    EXPECT_EQ(unzip.UnzipItem(-1, "z"), 0x10000);
    EXPECT_TRUE(QFileInfo(m_out + "/made/below").isDir());
    EXPECT_EQ(ReadFile(m_out + "/x/y/f.txt"), "text");
    EXPECT_EQ(ReadFile(m_out + "/abs.txt"), "text");
    ASSERT_TRUE(QDir(m_out).mkdir("rel"));
    // ExtractAll's relative target also resolves below the folder current at opening.
    EXPECT_TRUE(unzip.ExtractAll("rel"));
    EXPECT_TRUE(QFileInfo(m_out + "/rel/dir").isDir());
    EXPECT_EQ(ReadFile(m_out + "/rel/f.txt"), "text");
}

// Inputs that once made the reader misbehave (from fuzzing) must stay harmless.
TEST(ZipRegressionInputs, ReplayWithoutFault)
{
    // VM_TEST_DATA_DIR is a string-literal macro joined with "/zip" at compile time.
    const QDir data(QStringLiteral(VM_TEST_DATA_DIR "/zip"));
    const QStringList files = data.entryList(QDir::Files);
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        CUbUnzip unzip;
        // An input that does not open has nothing more to try.
        if (!unzip.OpenMemory(ReadFile(data.filePath(name))))
            continue;
        ZipItem count;
        ASSERT_TRUE(unzip.GetItem(-1, count));
        // At most 1000 entries are tried, so a file claiming a huge count cannot make the test run
        // long.
        for (int i = 0; i < count.index && i < 1000; ++i) {
            ZipItem item;
            if (unzip.GetItem(i, item)) {
                QStringList parts;
                // Splitting each name read is exercised; the parts are not checked.
                SplitRelativePath(item.name, parts);
            }
            // Extracts into a sink that discards the bytes. The result is not checked; the entry
            // only has to be processed without a fault.
            unzip.ExtractToSink(i, [](const char *, int) { return true; });
        }
    }
}

} // namespace
