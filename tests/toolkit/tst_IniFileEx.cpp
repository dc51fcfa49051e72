/*
 * Tests the INI reader: Parse takes the text, GetValue looks up a section and key and gives an
 * empty optional when nothing matches, and Sections lists what was kept, in order. A table of rows
 * sets the rules for line ends, trimming, comments, case, duplicates and malformed lines. The
 * tests after the table check the section list itself, a second Parse, lines cut at the line
 * buffer, and null input.
 */
#include "UbIniFileEx.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// One lookup case. The name becomes the test's suffix, so it must be letters, digits or
// underscores only. An empty expected means the lookup must find nothing.
struct LookupRow
{
    const char *name;
    QByteArray text;
    QByteArray section;
    QByteArray key;
    std::optional<QByteArray> expected;
};

class IniFileExLookup : public ::testing::TestWithParam<LookupRow>
{
};

TEST_P(IniFileExLookup, FindsTheExpectedValue)
{
    // Each row parses into a new reader, so no row sees another row's sections.
    const LookupRow &row = GetParam();
    CUbIniFileEx ini;
    ini.Parse(row.text);
    EXPECT_EQ(ini.GetValue(row.section, row.key), row.expected);
}

// Duplicate sections hide each other for lookups: GetValue reads only the first section of a name,
// so Version in the second VmEditor is not found. A pair needs exactly one nonempty key and one
// nonempty value; a trailing equals sign is dropped, but an empty middle piece still counts as a
// piece.
const LookupRow kLookupRows[] = {
    {"CrLfLines", "[VmEditor]\r\nVersion=1209250\r\n", "VmEditor", "Version", "1209250"},
    {"LastLineWithoutLineEndIsLost", "[VmEditor]\r\nVersion=1209250", "VmEditor", "Version",
     std::nullopt},
    {"LoneCrEndsALine", "[VmEditor]\rVersion=7\r", "VmEditor", "Version", "7"},
    {"LfCrIsTwoLineEnds", "[VmEditor]\n\rVersion=7\n", "VmEditor", "Version", "7"},
    {"CommentsAndBlanks", " [ VmEditor ] ; the editor\r\nVersion = 1 ; first release\r\n",
     "VmEditor", "Version", "1"},
    {"TabsTrimmed", "[VmEditor]\n\tVersion\t=\t5\t\n", "VmEditor", "Version", "5"},
    {"NamesIgnoreAsciiCase", "[vmeditor]\nVERSION=3\n", "VmEditor", "version", "3"},
    {"FirstOfDuplicateSections", "[VmEditor]\nOther=1\n[VmEditor]\nVersion=2\n", "VmEditor",
     "Version", std::nullopt},
    {"FirstOfDuplicateKeys", "[VmEditor]\nVersion=1\nVersion=2\n", "VmEditor", "Version", "1"},
    {"ThreePiecesSkipped", "[S]\na=b=c\n", "S", "a", std::nullopt},
    {"EmptyValueSkipped", "[S]\nkey=\n", "S", "key", std::nullopt},
    {"TrailingEqualsIgnored", "[S]\nkey=v=\n", "S", "key", "v"},
    {"EmptyMiddlePieceCounts", "[S]\nkey==v\n", "S", "key", std::nullopt},
    {"PairBeforeAnySectionSkipped", "key=v\n[S]\n", "S", "key", std::nullopt},
    {"BracketWithoutCloseSkipped", "[S\nkey=v\n", "S", "key", std::nullopt},
    {"PairAfterUnclosedBracketStaysInSection", "[S]\n[T\nkey=v\n", "S", "key", "v"},
    {"TextEndsAtZeroByte", QByteArray("[S]\nkey=v\n\0other=w\n", 20), "S", "other", std::nullopt},
    {"MissingSection", "[S]\nkey=v\n", "T", "key", std::nullopt},
};

// Builds each instance name from the row's name, so a failure reports which rule broke.
INSTANTIATE_TEST_SUITE_P(Rows, IniFileExLookup, ::testing::ValuesIn(kLookupRows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(IniFileEx, ShortLinesDeclareNothing)
{
    CUbIniFileEx ini;
    // Each line here is rejected: a two-byte line, a lone equals sign, an empty section name, and
    // a pair with no value (which also has no section). None of them creates a section.
    ini.Parse("ab\r\n=\r\n[]\r\nx=\r\n");
    EXPECT_TRUE(ini.Sections().empty());
}

TEST(IniFileEx, OneSectionWithOnePair)
{
    CUbIniFileEx ini;
    ini.Parse("[VmEditor]\r\nVersion=1209250\r\n");
    ASSERT_EQ(ini.Sections().size(), 1u);
    EXPECT_EQ(ini.Sections()[0].name, "VmEditor");
    ASSERT_EQ(ini.Sections()[0].values.size(), 1u);
    EXPECT_EQ(ini.Sections()[0].values[0].key, "Version");
}

TEST(IniFileEx, DuplicateSectionsAreKeptApart)
{
    CUbIniFileEx ini;
    // Two sections with the same name stay as two entries in file order, even though lookups only
    // reach the first one.
    ini.Parse("[VmEditor]\nA=1\n[VmEditor]\nB=2\n");
    ASSERT_EQ(ini.Sections().size(), 2u);
    EXPECT_EQ(ini.Sections()[1].values.at(0).key, "B");
}

TEST(IniFileEx, ParseReplacesEarlierContent)
{
    CUbIniFileEx ini;
    ini.Parse("[A]\nk=1\n");
    ini.Parse("[B]\nk=2\n");
    // The second Parse dropped section A, so the optional is empty.
    EXPECT_FALSE(ini.GetValue("A", "k"));
    EXPECT_EQ(ini.GetValue("B", "k"), QByteArray("2"));
}

// The line buffer holds 1023 bytes of a line and its line end; longer lines are cut there and
// the lines after them are read normally.
TEST(IniFileEx, OverLongLinesAreCutAtTheLineBuffer)
{
    // valueLength is the number of x's written after "k=", and expectedLength is how many of them
    // survive the cut.
    struct Row
    {
        const char *name;
        int valueLength;
        const char *lineEnd;
        int expectedLength;
    };
    // The buffer is 1023 bytes. With CRLF, 2 + 1019 + 2 fills it exactly. With 1021 x's, "k=" and
    // the value fill it, so the value is kept whole and only the LF spills over. Longer values
    // keep 1021 bytes.
    const Row rows[] = {
        {"FitsWithLf", 1020, "\n", 1020}, // 2 + 1020 + 1 = 1023 bytes
        {"FitsWithCrLf", 1019, "\r\n", 1019}, // 2 + 1019 + 2
        {"CutWithLf", 1021, "\n", 1021}, // the LF falls off, nothing of the value
        {"CutLong", 5000, "\n", 1021},        {"CutLongCrLf", 100000, "\r\n", 1021},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray text
            = QByteArray("[S]\nk=") + QByteArray(row.valueLength, 'x') + row.lineEnd + "j=1\n";
        CUbIniFileEx ini;
        ini.Parse(text);
        const std::optional<QByteArray> value = ini.GetValue("S", "k");
        ASSERT_TRUE(value);
        EXPECT_EQ(value->size(), row.expectedLength);
        EXPECT_EQ(ini.GetValue("S", "j"), QByteArray("1"));
    }
}

TEST(IniFileEx, ManyEqualsSignsDoNotOverrun)
{
    CUbIniFileEx ini;
    // A single line of 4000 equals signs goes past the line buffer and splits into many empty
    // pieces, yet the k=v line after it is still read.
    ini.Parse(QByteArray(QByteArray("[S]\n") + QByteArray(4000, '=') + "\nk=v\n"));
    EXPECT_EQ(ini.GetValue("S", "k"), QByteArray("v"));
    // A null text leaves no sections, dropping those from the parse before it.
    ini.Parse(static_cast<const char *>(nullptr));
    EXPECT_TRUE(ini.Sections().empty());
}

} // namespace
