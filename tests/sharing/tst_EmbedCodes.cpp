// The embed codes and link buttons: where each size, id, key and host goes in the templates,
// and that values from the service that could break out of a page's markup give no code at all.
#include "EmbedCodes.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Shared target for the tests below: a host with a port, the item id, then three keys. The tests
// expect the first key only in the viewer, the second only in the mini viewer and the third in
// neither. The first key holds "_" and "-", so those characters are seen to pass through
// unchanged.
const ShareTarget kTarget {QStringLiteral("shop.example:8080"), QStringLiteral("100042"),
                           QStringLiteral("K1abc_-9"), QStringLiteral("K2def"),
                           QStringLiteral("K3ghi")};

// Every value of one attribute name in a code, in order.
QStringList Attributes(const QString &code, const QString &name)
{
    // The required blank before the name keeps, for example, "id" from matching inside "classid".
    // Double-quoted values are the only ones read, so single-quoted attributes such as the link
    // buttons' are not seen. The name goes into the pattern unescaped, so it must hold no
    // regular-expression characters.
    const QRegularExpression pattern(QStringLiteral("\\s%1=\"([^\"]*)\"").arg(name));
    QStringList values;
    // Matches come in order of position, so the list follows the code from the object's attributes
    // to the embed's.
    for (const QRegularExpressionMatch &m : pattern.globalMatch(code))
        values.append(m.captured(1));
    return values;
}

TEST(EmbedCodes, ViewerAt853x480SizesBothElementsAndNamesTheItemEverywhere)
{
    // Preset 2 must give 853x480: width and height each appear twice, once on the object and once
    // on the embed.
    const QString code = CEmbedCodes(kTarget).ViewerCode(CEmbedCodes::ViewerPreset(2));
    EXPECT_EQ(Attributes(code, QStringLiteral("width")),
              QStringList({QStringLiteral("853"), QStringLiteral("853")}));
    EXPECT_EQ(Attributes(code, QStringLiteral("height")),
              QStringList({QStringLiteral("480"), QStringLiteral("480")}));
    // The object's and the embed's id, and the movie's productID in the parameter and the src.
    EXPECT_EQ(Attributes(code, QStringLiteral("id")),
              QStringList({QStringLiteral("100042"), QStringLiteral("100042")}));
    // The trailing "&" keeps the id from matching as the start of a longer number. The count of 2
    // covers the movie parameter and the embed's src.
    EXPECT_EQ(code.count(QStringLiteral("productID=100042&")), 2);
    // Every placeholder starts with "<<", so none may be left unreplaced.
    EXPECT_FALSE(code.contains(QStringLiteral("<<")));
    // The object must come first, with width, height and classid in that order.
    EXPECT_TRUE(code.startsWith(QStringLiteral("<object width=\"853\" height=\"480\" classid=")));
    EXPECT_TRUE(code.endsWith(QStringLiteral("\"></embed></object>")));
}

// The templates as pages already carry them, stray characters included.
TEST(EmbedCodes, TemplatesKeepTheirExactText)
{
    const QString viewer = CEmbedCodes::ViewerTemplate();
    // The quote and ">" standing after the quality parameter must survive as they are.
    EXPECT_TRUE(viewer.contains(QStringLiteral(
        "<param name=\"quality\" value=\"best\" />\"><param name=\"allowFullScreen\" "
        "value=\"true\"><param name=\"wmode\" value=\"transparent\" />")));
    EXPECT_TRUE(viewer.contains(QStringLiteral("&viewMode=0&key=<<KEY>>&share=\"1\" width=")));
    EXPECT_TRUE(viewer.contains(QStringLiteral("/pub/shockwave/cabs/flash/swflash.cab\" id=")));
    EXPECT_TRUE(viewer.contains(QStringLiteral("/go/getflashplayer\"></embed></object>")));
    // HOME appears in both movie addresses, and KEY the same. ITEM_ID appears in the object's id,
    // the embed's id, the parameter's productID and the src's productID.
    EXPECT_EQ(viewer.count(QStringLiteral("<<HOME>>")), 2);
    EXPECT_EQ(viewer.count(QStringLiteral("<<KEY>>")), 2);
    EXPECT_EQ(viewer.count(QStringLiteral("<<ITEM_ID>>")), 4);
    // The mini viewer differs only in the movie parameter's view mode.
    QString mini = CEmbedCodes::MiniViewerTemplate();
    // "viewMode=1" and "viewMode=0" are the same length, so equal sizes fit a one-character
    // difference.
    EXPECT_EQ(mini.size(), viewer.size());
    // In the mini viewer only the parameter takes view mode 1. The embed's src keeps view mode 0,
    // as the next check shows.
    EXPECT_TRUE(mini.contains(QStringLiteral("productID=<<ITEM_ID>>&viewMode=1&key=<<KEY>>\" />")));
    EXPECT_TRUE(mini.contains(QStringLiteral("&viewMode=0&key=<<KEY>>&share=")));
    // replace changes mini in place at every occurrence. Equality with the viewer then shows that
    // nothing else differs.
    EXPECT_EQ(mini.replace(QStringLiteral("viewMode=1"), QStringLiteral("viewMode=0")), viewer);
    // At template level the link button still has "%s" slots for the host, not "<<HOME>>". Each
    // address keeps a blank after its opening quote.
    EXPECT_EQ(CEmbedCodes::LinkButtonTemplate(1),
              QStringLiteral("<a href=' http://%s/GetProductDtlAction.uvm?itemId=<<ITEM_ID>>' "
                             "target='_blank'><img src=' http://%s/images/vmi01.png'></a>"));
}

// Replacement in the order HOME, WIDTH, HEIGHT, ITEM_ID, KEY, every occurrence.
struct FillRow
{
    const char *name;
    const char *codeTemplate;
    const char *home;
    // Fills "<<WIDTH>>" from width() and "<<HEIGHT>>" from height().
    QSize size;
    const char *itemId;
    const char *key;
    const char *filled;
};

class EmbedFill : public ::testing::TestWithParam<FillRow>
{
};

TEST_P(EmbedFill, ReplacesInOrder)
{
    const FillRow &row = GetParam();
    // Comparing as std::string makes a failure print both texts readably.
    EXPECT_EQ(CEmbedCodes::Fill(QLatin1String(row.codeTemplate), QLatin1String(row.home), row.size,
                                QLatin1String(row.itemId), QLatin1String(row.key))
                  .toStdString(),
              std::string(row.filled));
}

// Row names become test names, so they must stay letters and digits. In the third row HOME is
// replaced first, leaving "<<KEY>>". The KEY step that follows turns that into "k".
INSTANTIATE_TEST_SUITE_P(
    Rows, EmbedFill,
    ::testing::Values(
        FillRow {
            "EveryOccurrence", "<<WIDTH>>x<<HEIGHT>> <<WIDTH>>", "h", {7, 9}, "i", "k", "7x9 7"},
        FillRow {"WidthNotSwappedWithHeight",
                 "w=<<WIDTH>> h=<<HEIGHT>>",
                 "h",
                 {1280, 720},
                 "i",
                 "k",
                 "w=1280 h=720"},
        // A value holding a later placeholder is replaced again: HOME goes in before KEY.
        FillRow {"LaterPlaceholderInHome", "<<HOME>>", "<<KEY>>", {1, 1}, "i", "k", "k"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EmbedCodes, ViewerTakesKey1AndMiniViewerKey2)
{
    const CEmbedCodes codes(kTarget);
    // 560x315 and 200x200 lie within the accepted bounds, so both codes come out non-empty.
    const QString viewer = codes.ViewerCode({560, 315});
    const QString mini = codes.MiniViewerCode({200, 200});
    // Each code carries its key twice, in the movie parameter and in the embed's src.
    EXPECT_EQ(viewer.count(QStringLiteral("&key=K1abc_-9")), 2);
    EXPECT_EQ(mini.count(QStringLiteral("&key=K2def")), 2);
    for (const QString &code : {viewer, mini}) {
        EXPECT_FALSE(code.contains(QStringLiteral("K3ghi")));
        // The host fills both movie addresses under /images/swf/, one for each "<<HOME>>".
        EXPECT_EQ(code.count(QStringLiteral("http://shop.example:8080/images/swf/")), 2);
    }
    EXPECT_FALSE(viewer.contains(QStringLiteral("K2def")));
    EXPECT_FALSE(mini.contains(QStringLiteral("K1abc")));
    EXPECT_TRUE(mini.contains(QStringLiteral("productID=100042&viewMode=1&key=K2def\" />")));
}

TEST(EmbedCodes, LinkButtonStyleTwoNamesTheHostTwice)
{
    const CEmbedCodes codes(kTarget);
    // Both "%s" slots of style 2 take the host, and the blank after each opening quote is kept.
    EXPECT_EQ(codes.LinkButtonCode(2),
              QStringLiteral("<a href=' http://shop.example:8080/GetProductDtlAction.uvm?"
                             "itemId=100042' target='_blank'><img src=' "
                             "http://shop.example:8080/images/vmi02.png'></a>"));
    EXPECT_TRUE(codes.LinkButtonCode(3).contains(QStringLiteral("/images/vmi03.png'")));
    // Only styles 1 to 3 exist. Style 0 and style 4 give empty text.
    EXPECT_TRUE(codes.LinkButtonCode(0).isEmpty());
    EXPECT_TRUE(codes.LinkButtonCode(4).isEmpty());
    // Unlike the button's link, the page address has no leading blank and ends in "&viewMode=0".
    EXPECT_EQ(codes.ProductPageUrl(),
              QStringLiteral(
                  "http://shop.example:8080/GetProductDtlAction.uvm?itemId=100042&viewMode=0"));
}

TEST(EmbedCodes, Html5ViewerFrameAtTheChosenSize)
{
    const CEmbedCodes codes(kTarget);
    // The HTML5 address passes the first key as "key1", with a plain "&". Inside the iframe's src
    // the same address has its "&" written as "&amp;".
    EXPECT_EQ(codes.Html5ViewerUrl(),
              QStringLiteral("http://shop.example:8080/GetProductViewerAction.uvm?itemId=100042"
                             "&key1=K1abc_-9"));
    const QString frame = codes.Html5ViewerCode({640, 360});
    EXPECT_TRUE(frame.startsWith(
        QStringLiteral("<iframe src=\"http://shop.example:8080/GetProductViewerAction.uvm?"
                       "itemId=100042&amp;key1=K1abc_-9\" width=\"640\" height=\"360\"")));
    EXPECT_TRUE(frame.endsWith(QStringLiteral("></iframe>")));
}

struct SizeRow
{
    const char *name;
    const char *text;
    int size; // 0: refused
};

class CustomSize : public ::testing::TestWithParam<SizeRow>
{
};

TEST_P(CustomSize, OnlyNumbersWithinBounds)
{
    const SizeRow &row = GetParam();
    // Blanks around the number are trimmed. Text that is not wholly a number, or is below 1, is
    // refused. Numbers above 4096, however many digits they have, come back as 4096.
    const std::optional<int> size = CEmbedCodes::ParseSize(QString::fromUtf8(row.text));
    // value_or(0) turns a refusal into 0, which is why the Zero row and the refused rows all
    // expect 0.
    EXPECT_EQ(size.value_or(0), row.size);
}

TEST(EmbedCodes, NoCodeForSizesOutOfBounds)
{
    const CEmbedCodes codes(kTarget);
    // Each side must lie in 1 to 4096. One side out of range is enough to empty all three sized
    // codes.
    for (const QSize size : {QSize(0, 100), QSize(100, 0), QSize(4097, 100), QSize(100, -1)}) {
        EXPECT_TRUE(codes.ViewerCode(size).isEmpty()) << size.width() << "x" << size.height();
        EXPECT_TRUE(codes.MiniViewerCode(size).isEmpty());
        EXPECT_TRUE(codes.Html5ViewerCode(size).isEmpty());
    }
    // 4096 on both sides is the largest size still accepted.
    EXPECT_FALSE(codes.ViewerCode({4096, 4096}).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CustomSize,
    ::testing::Values(SizeRow {"Zero", "0", 0}, SizeRow {"One", "1", 1},
                      SizeRow {"Negative", "-20", 0}, SizeRow {"Largest", "4096", 4096},
                      SizeRow {"TooLargeIsTheBound", "4097", 4096},
                      SizeRow {"Huge", "99999999999", 4096}, SizeRow {"Blanks", " 320 ", 320},
                      SizeRow {"NotANumber", "12px", 0}, SizeRow {"Empty", "", 0}),
    [](const auto &info) { return std::string(info.param.name); });

// One value from the service changed to something that must not reach a page's markup; which
// codes still come out.
struct HostileRow
{
    const char *name;
    ShareTarget target;
    bool page; // address, link buttons
    bool viewer; // viewer and HTML5 viewer
    bool mini;
};

// The fifth field, the third key, is always empty here: no code uses it.
ShareTarget With(const char *host, const char *itemId, const char *key1, const char *key2)
{
    return ShareTarget {QString::fromUtf8(host), QString::fromUtf8(itemId), QString::fromUtf8(key1),
                        QString::fromUtf8(key2), QString()};
}

class HostileValues : public ::testing::TestWithParam<HostileRow>
{
};

TEST_P(HostileValues, LeaveTheirCodesEmpty)
{
    const HostileRow &row = GetParam();
    const CEmbedCodes codes(row.target);
    EXPECT_EQ(!codes.ProductPageUrl().isEmpty(), row.page);
    // Styles 1 to 3 are the ones that give code for a good target, as the earlier test shows.
    for (int style = 1; style <= 3; ++style)
        EXPECT_EQ(!codes.LinkButtonCode(style).isEmpty(), row.page) << style;
    EXPECT_EQ(!codes.ViewerCode({560, 315}).isEmpty(), row.viewer);
    EXPECT_EQ(!codes.Html5ViewerCode({560, 315}).isEmpty(), row.viewer);
    EXPECT_EQ(!codes.MiniViewerCode({200, 200}).isEmpty(), row.mini);
}

// Any bad host or item id empties every output. A bad first key empties only the viewer and the
// HTML5 viewer. A bad or empty second key empties only the mini viewer. Hosts pass as name, name
// with port, or bracketed IPv6 with port. They fail with a path, a quote, a scheme, a port above
// 65535, markup inside brackets, or when empty. Item ids fail when empty, when they hold a quote
// or apostrophe, or when they are not ASCII.
INSTANTIATE_TEST_SUITE_P(
    Rows, HostileValues,
    ::testing::Values(
        HostileRow {"AllGood", With("127.0.0.1:18250", "7", "a", "b"), true, true, true},
        HostileRow {"HostWithoutPort", With("shop.example", "7", "a", "b"), true, true, true},
        HostileRow {"Ipv6Host", With("[::1]:80", "7", "a", "b"), true, true, true},
        HostileRow {"ItemIdClosingTheAttribute",
                    With("h.example", "7\"><script>alert(1)</script>", "a", "b"), false, false,
                    false},
        HostileRow {"ItemIdWithApostrophe", With("h.example", "7' onmouseover='x", "a", "b"), false,
                    false, false},
        HostileRow {"ItemIdEmpty", With("h.example", "", "a", "b"), false, false, false},
        HostileRow {"ItemIdNonAscii", With("h.example", "상품", "a", "b"), false, false, false},
        HostileRow {"Key1WithQuote", With("h.example", "7", "a\"b", "b"), true, false, true},
        HostileRow {"Key2WithAngle", With("h.example", "7", "a", "<b>"), true, true, false},
        HostileRow {"Key2Missing", With("h.example", "7", "a", ""), true, true, false},
        HostileRow {"HostWithPath", With("h.example/x", "7", "a", "b"), false, false, false},
        HostileRow {"HostWithQuote", With("h.example\"onload=\"x", "7", "a", "b"), false, false,
                    false},
        HostileRow {"HostWithScheme", With("http://h.example", "7", "a", "b"), false, false, false},
        HostileRow {"HostPortTooLarge", With("h.example:65536", "7", "a", "b"), false, false,
                    false},
        HostileRow {"HostEmpty", With("", "7", "a", "b"), false, false, false},
        HostileRow {"HostBracketWithMarkup", With("[::1\"]", "7", "a", "b"), false, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
