// Real packages on the service: what an upload tells the item list, and the product pages and
// pictures made from the stored package.
#include "PackageCheck.h"
#include "ProductPage.h"
#include "RealSize.h"
#include "UbHttpDown.h"
#include "UrlEncodeUtf8.h"
#include "helper_ServiceFixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace {

// One row of the real-size table holds four things. They are a picture's pixel size, the two ends
// of a measuring line drawn on it in pixels, the length in millimetres given for that line, and
// the size in millimetres expected back. A negative expected width means SizeMm must give no size
// at all.
struct SizeRow
{
    const char *name;
    QSize pixels;
    QPointF start, end;
    double lengthMm;
    double widthMm, heightMm; // both < 0: no size
};

// Empty fixture, there only so the table below can run through TEST_P; each row becomes its own
// test case.
class RealSizeTest : public ::testing::TestWithParam<SizeRow>
{
};

// The scale is the given length over the line's pixel length, applied to both sides of the
// picture. For Vertical, the line from (5,400) to (5,0) is 400 px for 20 mm, or 0.05 mm per pixel,
// so 640 x 480 px becomes 32 x 24 mm.
TEST_P(RealSizeTest, ScalesThePixelSizeByTheMeasuringLine)
{
    const SizeRow &row = GetParam();
    const std::optional<QSizeF> size
        = CRealSize::SizeMm(row.pixels, row.start, row.end, row.lengthMm);
    // Rows expecting no size stop here, after checking that SizeMm returned an empty optional.
    if (row.widthMm < 0) {
        EXPECT_FALSE(size);
        return;
    }
    // ASSERT rather than EXPECT, since reading through an empty optional below would be undefined.
    ASSERT_TRUE(size);
    // A tolerance of 1e-9 mm allows for floating-point rounding in the scale arithmetic while
    // still catching any wrong scale.
    EXPECT_NEAR(size->width(), row.widthMm, 1e-9);
    EXPECT_NEAR(size->height(), row.heightMm, 1e-9);
}

// Quiet NaN for the LengthNotANumber row, which must be refused like a negative or infinite
// length.
const double kNan = std::nan("");

// The name lambda makes each row's name the test's suffix, so names must stay unique and use only
// letters, digits and underscores. FromInches: 1000 px over 50.8 mm is 0.0508 mm per pixel, so
// 2000 x 1000 px is 101.6 x 50.8 mm. SubPixelLine: 0.5 px over 1 mm is 2 mm per pixel, so 10 px is
// 20 mm. The last five rows cover the refused inputs: no length, a negative, NaN or infinite
// length, a zero-length line, and a picture zero pixels wide.
INSTANTIATE_TEST_SUITE_P(
    Table, RealSizeTest,
    ::testing::Values(
        // 1000 px over 100 mm: 0.1 mm per pixel.
        SizeRow {"Horizontal", {4000, 3000}, {100, 50}, {1100, 50}, 100, 400, 300},
        SizeRow {"Vertical", {640, 480}, {5, 400}, {5, 0}, 20, 32, 24},
        // A 3-4-5 line of 500 px, either way round.
        SizeRow {"Diagonal", {640, 480}, {0, 0}, {300, 400}, 50, 64, 48},
        SizeRow {"DiagonalReversed", {640, 480}, {300, 400}, {0, 0}, 50, 64, 48},
        // Two inches typed over 1000 px, stored as 50.8 mm.
        SizeRow {"FromInches", {2000, 1000}, {0, 0}, {1000, 0}, 50.8, 101.6, 50.8},
        SizeRow {"SubPixelLine", {10, 10}, {0, 0}, {0.5, 0}, 1, 20, 20},
        SizeRow {"Unmeasured", {640, 480}, {0, 0}, {0, 0}, 0, -1, -1},
        SizeRow {"NegativeLength", {640, 480}, {0, 0}, {100, 0}, -5, -1, -1},
        SizeRow {"LengthNotANumber", {640, 480}, {0, 0}, {100, 0}, kNan, -1, -1},
        SizeRow {"LengthInfinite", {640, 480}, {0, 0}, {100, 0}, HUGE_VAL, -1, -1},
        SizeRow {"ZeroLengthLine", {640, 480}, {7, 7}, {7, 7}, 30, -1, -1},
        SizeRow {"NoPixels", {0, 480}, {0, 0}, {100, 0}, 30, -1, -1}),
    [](const auto &info) { return std::string(info.param.name); });

// A valid member name is the item id followed by ".vmd", or the id, an underscore, a photograph
// number and one of the picture extensions shown. The number is four digits with leading zeros, or
// more digits with none ("10000" passes, "01234" and "001" fail), and is never zero. Names fail if
// they have a directory part, a trailing slash or an extra extension, or name another id or a
// longer id that merely starts with this one.
TEST(PackageMemberNames, OnlyTheItemsOwnFiles)
{
    const QString id = QStringLiteral("100001");
    for (const char *good : {"100001.vmd", "100001_0001.vmi", "100001_0012.vmt", "100001_9999.vmu",
                             "100001_10000.vmv", "100001_0003.vi1"})
        EXPECT_TRUE(CPackageCheck::IsMemberName(id, QLatin1String(good))) << good;
    for (const char *bad :
         {"100002.vmd", "100001_0000.vmi", "100001_001.vmi", "100001_01234.vmi", "100001_0001.jpg",
          "100001_0001.vmi.exe", "../100001_0001.vmi", "sub/100001.vmd", "100001_0001.vmi/",
          "1000010_0001.vmi", "100001_0001_sav.jpg", ""})
        EXPECT_FALSE(CPackageCheck::IsMemberName(id, QLatin1String(bad))) << bad;
    // An id that itself contains a path part is refused even when the name matches it exactly, so
    // the id cannot carry a path through the check.
    EXPECT_FALSE(CPackageCheck::IsMemberName(QStringLiteral("../1"), QStringLiteral("../1.vmd")));
}

// One sanitiser row: its name, the description HTML given as input, and the exact text expected
// out.
struct SanitizeRow
{
    const char *name;
    const char *html;
    const char *shown;
};

class SanitizeHtml : public ::testing::TestWithParam<SanitizeRow>
{
};

// Compared as exact strings, so the rows also pin the output form. That form uses lower-case tag
// names, double-quoted attributes, style declarations rewritten without spaces, and unclosed
// elements closed.
TEST_P(SanitizeHtml, KeepsOnlyTheAllowList)
{
    const SanitizeRow &row = GetParam();
    EXPECT_EQ(CProductPage::SanitizeHtml(QString::fromUtf8(row.html)).toStdString(),
              std::string(row.shown));
}

// Every link the sanitiser keeps gains this rel attribute, whether or not its href survived; the
// macro is undefined again after the table.
#define REL " rel=\"nofollow noopener noreferrer\""

// The rows cover three things. First, which markup stays: paragraphs, inline styling, lists,
// tables and web links. Second, what goes together with its content: script, frames, objects,
// embeds, svg, external images and comments. Third, style values that fetch or move the page,
// which are dropped even when spelled with CSS escapes or character references. Text outside tags
// is escaped, while existing references such as &amp; and &#8364; stay as written.
INSTANTIATE_TEST_SUITE_P(
    Rows, SanitizeHtml,
    ::testing::Values(
        SanitizeRow {"AllowedMarkupStays",
                     "<p align=\"center\"><b>a</b> <I>b</I><br><u>c</u></p><ul><li>d</li></ul>",
                     "<p align=\"center\"><b>a</b> <i>b</i><br><u>c</u></p><ul><li>d</li></ul>"},
        SanitizeRow {"EditorOutputKeepsItsBody",
                     "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"><html><head><meta "
                     "name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">p { x: y; }"
                     "</style></head><body style=\" font-size:12px;\"><p style=\" margin:0px;\">"
                     "가 😀 €</p></body></html>",
                     "<p style=\"margin:0px\">가 😀 €</p>"},
        SanitizeRow {"ScriptGoesWithItsContent", "a<script>alert('</p>')</script>b", "ab"},
        SanitizeRow {"ScriptEndInOtherCase", "<SCRIPT src=x>alert(1)</sCrIpT >b", "b"},
        SanitizeRow {"UnclosedScriptTakesTheRest", "a<script>alert(1)", "a"},
        SanitizeRow {"EventAttributes",
                     "<p onclick=\"x()\" style=\"color:red\" ONMOUSEOVER=y>t</p>",
                     "<p style=\"color:red\">t</p>"},
        SanitizeRow {"StyleWithUrl",
                     "<span style=\"background:url(http://e.example/x.png)\">t</span>",
                     "<span>t</span>"},
        SanitizeRow {"StyleUrlSpelledWithEscape", "<span style=\"background:u\\72l(x)\">t</span>",
                     "<span>t</span>"},
        SanitizeRow {"StyleUrlSpelledWithReference",
                     "<span style=\"background:&#117;rl(x)\">t</span>", "<span>t</span>"},
        SanitizeRow {"StyleExpression", "<div style=\"width:expression(alert(1))\">t</div>",
                     "<div>t</div>"},
        SanitizeRow {"JavascriptHref", "<a href=\"javascript:alert(1)\">x</a>", "<a" REL ">x</a>"},
        SanitizeRow {"JavascriptHrefHiddenByReferences",
                     "<a href=\"jav&#x09;ascript&colon;alert(1)\">x</a>", "<a" REL ">x</a>"},
        SanitizeRow {"DataHref", "<a href=\"data:text/html,<script>x</script>\">x</a>",
                     "<a" REL ">x</a>"},
        SanitizeRow {"WebHrefStays", "<a href=\" https://shop.example/?a=1&amp;b=2\">x</a>",
                     "<a href=\"https://shop.example/?a=1&amp;b=2\"" REL ">x</a>"},
        SanitizeRow {"HrefOnlyOnLinks", "<p href=\"http://x.example\">t</p>", "<p>t</p>"},
        SanitizeRow {"ExternalImage", "<img src=\"http://evil.example/x.png\" onerror=alert(1)>t",
                     "t"},
        SanitizeRow {"FramesObjectsEmbedsLinks",
                     "<iframe src=\"http://evil.example\">in</iframe><object data=x>in</object>"
                     "<embed src=\"http://evil.example/x\"><link rel=stylesheet href=\"//e/x\">t",
                     "t"},
        SanitizeRow {"SvgWithOnload", "<svg onload=alert(1)><circle/></svg>t", "t"},
        SanitizeRow {"CommentHidingScript", "a<!-- <script>alert(1)</script> -->b", "ab"},
        SanitizeRow {"QuoteCannotEndTheValue", "<p style='color:red\" onmouseover=\"x'>t</p>",
                     "<p>t</p>"},
        SanitizeRow {"UnterminatedTagIsDropped", "t<p onclick=\"x", "t"},
        SanitizeRow {"OpenElementsAreClosed", "<div><table><tr><td><b>t",
                     "<div><table><tr><td><b>t</b></td></tr></table></div>"},
        SanitizeRow {"StrayEndTagsCannotClosePageElements", "</section></body></p><p>t</p>",
                     "<p>t</p>"},
        SanitizeRow {"TextIsEscaped", "1 < 2 & 3 > 2 &amp; &#8364; <3",
                     "1 &lt; 2 &amp; 3 &gt; 2 &amp; &#8364; &lt;3"},
        SanitizeRow {"BadAlign", "<p align=\"javascript:x\">t</p>", "<p>t</p>"},
        SanitizeRow {
            "HarmlessStylesStay",
            "<span style=\"font-size: 14px; color:#333;font-family:'Nanum Gothic'\">t</span>",
            "<span style=\"font-size:14px;color:#333;font-family:'Nanum Gothic'\">t</span>"},
        SanitizeRow {"FixedBoxCannotCoverThePage",
                     "<div style=\"position:fixed;top:0;left:0;z-index:9;color:red\">t</div>",
                     "<div style=\"color:red\">t</div>"},
        SanitizeRow {"NegativeMarginCannotPullOverThePage",
                     "<p style=\"margin-top:-900px;margin-left:-.5em\">t</p>", "<p>t</p>"},
        SanitizeRow {"TransformAndFloatGo", "<p style=\"transform:scale(50);float:left\">t</p>",
                     "<p>t</p>"},
        SanitizeRow {"PropertyHiddenByReference", "<p style=\"position&colon;fixed\">t</p>",
                     "<p>t</p>"}),
    [](const auto &info) { return std::string(info.param.name); });

#undef REL

// Descriptions shaped to make a sanitiser slow are sanitised in time that grows with their
// length alone (each row would take many seconds if any step went over the rest of the text).
TEST(ProductPage, SanitisingTakesLinearTime)
{
    // With n = 100000 the inputs run to hundreds of thousands of characters; "&a" 300000 times is
    // 600000 characters. That is large enough that rescanning the remaining text at each step
    // would go far past the three-second bound.
    const int n = 100000;
    // Each row repeats one pattern: unterminated references, deep nesting closed by unmatched end
    // tags, end tags inside an unclosed script, references inside one style value, and stray end
    // tags after an open paragraph.
    const struct
    {
        const char *name;
        QString html;
    } rows[] = {
        {"Ampersands", QStringLiteral("&a").repeated(n * 3)},
        {"DeepNesting", QStringLiteral("<b>").repeated(n) + QStringLiteral("</i>").repeated(n)},
        {"EndTagsInsideScript",
         QStringLiteral("<script>") + QStringLiteral("</x>").repeated(n * 2)},
        {"ReferencesInAStyle",
         QStringLiteral("<p style=\"") + QStringLiteral("&#65;").repeated(n)
             + QStringLiteral("\">")},
        {"StrayEndTags", QStringLiteral("<p>") + QStringLiteral("</b>").repeated(n * 2)},
    };
    for (const auto &row : rows) {
        QElapsedTimer timer;
        timer.start();
        CProductPage::SanitizeHtml(row.html);
        // Only the elapsed time of each row is checked here, not the sanitised output.
        EXPECT_LT(timer.elapsed(), 3000) << row.name << ", " << row.html.size() << " characters";
    }
}

// Render places the sanitised description in a section with class "description". When the
// description is empty, or is nothing but markup the sanitiser removes, no such section appears at
// all.
TEST(ProductPage, ShowsTheSanitisedHtmlDescriptionOnlyWhenThereIsOne)
{
    CServiceItem item;
    item.itemId = QStringLiteral("1");
    item.itemNm = QStringLiteral("가방");
    const QString page = QString::fromUtf8(
        CProductPage::Render(item, {}, false, QStringLiteral("<p>ok<script>x()</script></p>")));
    // The script is removed together with its content, so the section holds only "<p>ok</p>".
    EXPECT_TRUE(page.contains(QStringLiteral("<section class=\"description\"><p>ok</p></section>")))
        << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("x()")));
    for (const QString &none : {QString(), QStringLiteral("<script>x()</script>")})
        EXPECT_FALSE(QString::fromUtf8(CProductPage::Render(item, {}, false, none))
                         .contains(QStringLiteral("class=\"description\"")));
}

// Fixture for tests against the running local service; it adds sample package content and a way to
// fetch raw response bodies by path.
class PackagePagesTest : public ServiceFixture
{
protected:
    // A two-photograph product: the first measured (an 800 x 600 picture, 400 px = 100 mm), the
    // second not; a title and explanation that need escaping.
    PackageContent Content() const
    {
        // The title and explanation mix markup, an ampersand, quotes and a CR LF break, so pages
        // must escape them as text; the HTML description instead goes through the sanitiser.
        PackageContent content;
        content.title = QStringLiteral("<b>소가죽</b> 토트 & 백");
        content.explanation = QStringLiteral("수제 <script>alert(1)</script>\r\n\"이탈리아\" 가죽");
        content.htmlDescription = QStringLiteral(
            "<p><i>식물성 무두질</i><img src=x onerror=alert(2)><script>alert(3)</script></p>");
        content.categories = {{QStringLiteral("1010"), QStringLiteral("패션잡화 > 가방 > 토트백")}};
        // The first photo's line from (100,100) to (500,100) is 400 px for 100 mm, so the page
        // should report 200 x 150 mm. The second photo gives only a size and stays unmeasured.
        content.photos = {PackagePhoto {QSize(800, 600), {100, 100}, {500, 100}, 100},
                          PackagePhoto {QSize(300, 200)}};
        return content;
    }

    // Opens a new client to the service on each call. The body comes back only for status 200,
    // otherwise an empty array. When given, the status out-parameter gets 0 if no response
    // arrived, so callers use it to tell a refusal from an empty body.
    QByteArray GetBytes(const QString &pathAndQuery, int *status = nullptr)
    {
        httplib::Client client("127.0.0.1", port);
        const auto result = client.Get(pathAndQuery.toStdString());
        if (status)
            *status = result ? result->status : 0;
        return result && result->status == 200 ? QByteArray::fromStdString(result->body)
                                               : QByteArray();
    }
};

TEST_F(PackagePagesTest, UploadedPackageIsListedSearchableAndShown)
{
    // Uploads one package, then checks the item list, search, thumbnail, both product pages and
    // every picture link against it.
    const QString itemId = NewItem();
    const QByteArray package = MakePackage(itemId, Content());
    ASSERT_FALSE(package.isEmpty());
    const ServiceReply upload = Upload(DemoFileName(), package);
    ASSERT_EQ(AnswerText(upload.body, QStringLiteral("Result")), QStringLiteral("Success"));

    // The list tells what the description says.
    const QString list = QStringLiteral("CommonGetItemListAction.uvm?pnsCd=P0001&curPageNo=1"
                                        "&pageSize=15&itemNm=");
    const ServiceReply all = Get(list);
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(AnswerText(all.body, QStringLiteral("itemNm")), Content().title);
    EXPECT_EQ(AnswerText(all.body, QStringLiteral("cateNm")), Content().categories[0].second);
    EXPECT_EQ(AnswerText(all.body, QStringLiteral("totCnt")), QStringLiteral("1"));
    // totCnt appears twice. Read from the whole body, the first occurrence is the list's total of
    // one item; reading from the first <item> on gives the item's own value, 2.
    EXPECT_EQ(AnswerText(all.body.mid(all.body.indexOf("<item>")), QStringLiteral("totCnt")),
              QStringLiteral("2"));
    EXPECT_EQ(AnswerText(all.body, QStringLiteral("vmiCnt")), QStringLiteral("1"));
    EXPECT_EQ(AnswerText(all.body, QStringLiteral("statusNm")), QStringLiteral("공개"));
    // The search text contains a space and an ampersand, so it is percent-encoded or the ampersand
    // would end the itemNm parameter. A word absent from the title gives a total of zero.
    const ServiceReply found = Get(list + UrlEncodeUtf8(QStringLiteral("토트 &"), 1024));
    EXPECT_EQ(AnswerText(found.body, QStringLiteral("itemId")), itemId);
    const ServiceReply missed = Get(list + UrlEncodeUtf8(QStringLiteral("지갑"), 1024));
    EXPECT_EQ(AnswerText(missed.body, QStringLiteral("totCnt")), QStringLiteral("0"));

    // Its thumbnail is the package's own thumbnail rendition, served by the service.
    const QUrl thumbnail(AnswerText(all.body, QStringLiteral("thumbnail")));
    ASSERT_TRUE(thumbnail.isValid());
    // The thumbnail link must name this service's host and port, and its body must equal the
    // package's _0001.vmt member byte for byte.
    EXPECT_EQ(thumbnail.authority(), Host());
    const QByteArray vmt = ZipMember(package, itemId + QStringLiteral("_0001.vmt"));
    ASSERT_FALSE(vmt.isEmpty());
    // Only the path is requested, since GetBytes always connects to the loopback address and the
    // fixture's port.
    EXPECT_EQ(GetBytes(thumbnail.path()), vmt);

    // The detail page and the preview popup must render the same content, so each check runs for
    // both.
    for (const char *action :
         {"/GetProductDtlAction.uvm?viewMode=0&itemId=", "/GetProductPreviewPopMain.uvm?itemId="}) {
        SCOPED_TRACE(action);
        const QString html = QString::fromUtf8(GetBytes(QLatin1String(action) + itemId));
        ASSERT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
        // Title and explanation are escaped as text, quotes included, so neither the bold tag nor
        // the script from them appears as markup anywhere on the page.
        EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;소가죽&lt;/b&gt; 토트 &amp; 백")));
        EXPECT_TRUE(html.contains(QStringLiteral("수제 &lt;script&gt;alert(1)&lt;/script&gt;")));
        EXPECT_TRUE(html.contains(QStringLiteral("&quot;이탈리아&quot; 가죽")));
        EXPECT_FALSE(html.contains(QStringLiteral("<script")));
        EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
        // The seller's HTML description, cleaned of everything that could run or fetch.
        EXPECT_TRUE(html.contains(QStringLiteral("<i>식물성 무두질</i>"))) << qPrintable(html);
        // From the HTML description only the italic text survives; the img with its handler and
        // the script are gone.
        EXPECT_FALSE(html.contains(QStringLiteral("onerror")));
        EXPECT_FALSE(html.contains(QStringLiteral("alert(2)")));
        EXPECT_FALSE(html.contains(QStringLiteral("alert(3)")));
        // 400 px over 100 mm: 0.25 mm per pixel, so 800 x 600 px is 200 x 150 mm.
        EXPECT_TRUE(html.contains(QStringLiteral("가로 200.0 mm × 세로 150.0 mm")))
            << qPrintable(html);
        // Only the second photograph is unmeasured, so the note text below must appear exactly
        // once.
        EXPECT_EQ(html.count(QStringLiteral("실측되지 않은 사진")), 1);

        // Every picture link downloads that photograph's full image from the package.
        static const QRegularExpression source(QStringLiteral("<img src=\"([^\"]+)\""));
        QStringList links;
        for (const QRegularExpressionMatch &m : source.globalMatch(html))
            links.append(m.captured(1));
        ASSERT_EQ(links.size(), 2);
        // Picture n is member "<id>_000n.vmi", zero-padded to four digits and served at
        // /vmi/<id>/<member>. For example, n = 2 gives "/vmi/<id>/<id>_0002.vmi", and its bytes
        // must equal that zip member.
        for (int n = 1; n <= 2; ++n) {
            const QString member
                = QStringLiteral("%1_%2.vmi").arg(itemId).arg(n, 4, 10, QChar(u'0'));
            EXPECT_EQ(links[n - 1], QStringLiteral("/vmi/%1/%2").arg(itemId, member));
            const QByteArray image = GetBytes(links[n - 1]);
            EXPECT_FALSE(image.isEmpty());
            EXPECT_EQ(image, ZipMember(package, member));
        }
    }
}

// Every page the service shows a seller's description on, or says an item is missing on, loads
// nothing but its own pictures and style and runs no script.
TEST_F(PackagePagesTest, EveryPageSendsTheContentPolicy)
{
    // Uploads the sample package so the first three pages show a real item. The fourth uses an id
    // expected to be missing, so the missing-item page is checked too.
    const QString itemId = NewItem();
    ASSERT_EQ(AnswerText(Upload(DemoFileName(), MakePackage(itemId, Content())).body,
                         QStringLiteral("Result")),
              QStringLiteral("Success"));
    const QStringList pages
        = {QStringLiteral("/GetProductDtlAction.uvm?viewMode=0&itemId=") + itemId,
           QStringLiteral("/GetProductPreviewPopMain.uvm?itemId=") + itemId,
           QStringLiteral("/GetProductViewerAction.uvm?itemId=") + itemId,
           QStringLiteral("/GetProductDtlAction.uvm?viewMode=0&itemId=999999")};
    for (const QString &page : pages) {
        httplib::Client client("127.0.0.1", port);
        const auto result = client.Get(page.toStdString());
        ASSERT_TRUE(result) << page.toStdString();
        const std::string policy = result->get_header_value("Content-Security-Policy");
        // With default-src 'none' and no script-src at all, scripts fall back to 'none'. The test
        // fails on any script-src, even a restrictive one.
        EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << page.toStdString();
        EXPECT_EQ(policy.find("script-src"), std::string::npos) << page.toStdString();
    }
}

// A description is sanitised on every page view, so its length is bounded when it comes in.
TEST_F(PackagePagesTest, HtmlDescriptionIsBoundedAtUpload)
{
    // Rows: a description well under the bound is stored, and one exactly one character over it is
    // refused.
    const struct
    {
        const char *name;
        qsizetype length;
        bool stored;
    } rows[] = {{"WithinTheBound", 20000, true},
                {"BeyondTheBound", CPackageCheck::kMaxHtmlDescriptionChars + 1, false}};
    for (const auto &row : rows) {
        PackageContent content;
        // The filler is length minus 7 because "<p>" and "</p>" add 7 characters, so the whole
        // description is exactly row.length long.
        content.htmlDescription
            = QStringLiteral("<p>") + QString(row.length - 7, u'x') + QStringLiteral("</p>");
        const QString itemId = NewItem();
        const QString result = AnswerText(Upload(DemoFileName(), MakePackage(itemId, content)).body,
                                          QStringLiteral("Result"));
        EXPECT_EQ(result == QStringLiteral("Success"), row.stored) << row.name;
        // A refused upload still leaves the item record made by NewItem, just not marked as
        // uploaded; FindItem is dereferenced directly, so it must find the item.
        EXPECT_EQ(service->Database().FindItem(itemId)->uploaded, row.stored) << row.name;
    }
}

TEST_F(PackagePagesTest, SavedPrivatelyOrTemporarilyIsListedSo)
{
    // Each publication choice must show its own status text in the owner's list.
    for (const auto &[publication, status] : {std::pair {Publication::Private, "비공개"},
                                              std::pair {Publication::Temporary, "임시저장"}}) {
        const QString itemId = NewItem();
        PackageContent content;
        content.publication = publication;
        content.title = QStringLiteral("상품 %1").arg(static_cast<int>(publication));
        ASSERT_EQ(AnswerText(Upload(DemoFileName(), MakePackage(itemId, content)).body,
                             QStringLiteral("Result")),
                  QStringLiteral("Success"));
        // The owner's key is sent so the list includes items that are not public. The title
        // carries the enum's number, so a search with pageSize=1 finds just this item.
        const ServiceReply list = Get(QStringLiteral("CommonGetItemListAction.uvm?pnsCd=P0001"
                                                     "&curPageNo=1&pageSize=1&key=%1&itemNm=")
                                          .arg(QLatin1String(kDemoKey))
                                      + UrlEncodeUtf8(content.title, 1024));
        EXPECT_EQ(AnswerText(list.body, QStringLiteral("statusNm")), QString::fromUtf8(status));
    }
}

TEST_F(PackagePagesTest, PicturesAreServedOnlyFromStoredPackages)
{
    const QString itemId = NewItem();
    const QByteArray package = MakePackage(itemId, Content());
    ASSERT_EQ(AnswerText(Upload(DemoFileName(), package).body, QStringLiteral("Result")),
              QStringLiteral("Success"));
    const QString notUploaded = NewItem();
    int status = 0;
    // The package's _0002.vmu member is served, so the refusals below come from the paths, not
    // from an unreadable package.
    EXPECT_FALSE(GetBytes(QStringLiteral("/vmi/%1/%1_0002.vmu").arg(itemId)).isEmpty());
    // Each path must get 404. They are the .vmd member despite being a valid name, a photograph
    // number beyond the two uploaded, and the vi1 member. Also refused are an item never uploaded,
    // an unknown id, directory climbing (plain or percent-encoded), extra path after a member, an
    // empty member, and another item's member under this item's directory.
    for (const QString &path :
         {QStringLiteral("/vmi/%1/%1.vmd").arg(itemId),
          QStringLiteral("/vmi/%1/%1_0003.vmi").arg(itemId),
          QStringLiteral("/vmi/%1/%1_0001.vi1").arg(itemId),
          QStringLiteral("/vmi/%1/%1_0001.vmi").arg(notUploaded),
          QStringLiteral("/vmi/424242/424242_0001.vmi"), QStringLiteral("/vmi/%1/..").arg(itemId),
          QStringLiteral("/vmi/%1/..%2F..%2Fservice.db").arg(itemId),
          QStringLiteral("/vmi/%1/%1_0001.vmi/x").arg(itemId),
          QStringLiteral("/vmi/%1/").arg(itemId),
          QStringLiteral("/vmi/%1/%2_0001.vmi").arg(itemId, notUploaded)}) {
        EXPECT_TRUE(GetBytes(path, &status).isEmpty()) << qPrintable(path);
        EXPECT_EQ(status, 404) << qPrintable(path);
    }
}

// An item that is not public is shown only to a request carrying its key1 or its owner's key;
// to anyone else it is missing, and it takes no comments.
TEST_F(PackagePagesTest, PrivateItemsNeedTheirKeys)
{
    // The item is uploaded as private, and the upload answer carries its key1.
    const QString itemId = NewItem();
    PackageContent content = Content();
    content.publication = Publication::Private;
    const ServiceReply upload = Upload(DemoFileName(), MakePackage(itemId, content));
    const QString key1 = AnswerText(upload.body, QStringLiteral("key1"));
    ASSERT_FALSE(key1.isEmpty());
    const QString page = QStringLiteral("/GetProductDtlAction.uvm?viewMode=0&itemId=") + itemId;
    const QString preview = QStringLiteral("/GetProductPreviewPopMain.uvm?itemId=") + itemId;
    const QString picture = QStringLiteral("/vmi/%1/%1_0001.vmi").arg(itemId);
    const QString owner = QStringLiteral("&key=") + QLatin1String(kDemoKey);
    // Without a key, the page, preview and picture all answer 404 as if the item did not exist.
    // Its key1 or the owner's key opens them, and a comment on the private item is refused.
    const struct
    {
        const char *name;
        QString path;
        int status;
    } rows[] = {
        {"PageWithoutKey", page, 404},
        {"PageWithOtherKey1", page + QStringLiteral("&key1=") + QString(32, u'0'), 404},
        {"PageWithKey1", page + QStringLiteral("&key1=") + key1, 200},
        {"PageOfOwner", page + owner, 200},
        {"PreviewWithoutKey", preview, 404},
        {"PreviewWithKey1", preview + QStringLiteral("&key1=") + key1, 200},
        {"PictureWithoutKey", picture, 404},
        {"PictureWithKey1", picture + QStringLiteral("?key1=") + key1, 200},
        {"Comment",
         QStringLiteral("/InsertEdiItemComments.uvm?itemId=%1&cmtTyp=02&snsUserId=a").arg(itemId)
             + QStringLiteral("&snsUserNm=b&snsId=c&snsImage=d"),
         404},
    };
    for (const auto &row : rows) {
        int status = 0;
        GetBytes(row.path, &status);
        EXPECT_EQ(status, row.status) << row.name;
    }
    // The refused comment must leave nothing stored for the item.
    EXPECT_EQ(service->Database().CommentCount(itemId), 0);
    // The page's picture links carry the key1, so they show wherever the page does.
    EXPECT_TRUE(QString::fromUtf8(GetBytes(page + QStringLiteral("&key1=") + key1))
                    .contains(picture + QStringLiteral("?key1=") + key1));
}

// Requests naming another host (a rebound name) are refused; links name the configured host.
TEST_F(PackagePagesTest, OnlyItsOwnHostNamesAreServed)
{
    // The service is set to accept its loopback address and shop.example as host names, at its own
    // port only.
    service->SetAddresses(QStringLiteral("127.0.0.1"), port, {QStringLiteral("shop.example")});
    // own is ":<port>", the suffix each accepted Host header needs.
    const std::string own = QStringLiteral(":%1").arg(port).toStdString();
    // A Host naming an unlisted name, or a listed or loopback name with another port, gets 400.
    // Loopback, localhost and the configured name at the service's port get 200.
    const struct
    {
        std::string host;
        int status;
    } rows[] = {
        {"attacker.example" + own, 400}, {"127.0.0.1:1", 400},        {"localhost:1", 400},
        {"127.0.0.1" + own, 200},        {"shop.example" + own, 200}, {"localhost" + own, 200},
    };
    httplib::Client client("127.0.0.1", port);
    for (const auto &row : rows) {
        const auto result = client.Get("/editor/version_user.ini", {{"Host", row.host}});
        ASSERT_TRUE(result) << row.host;
        EXPECT_EQ(result->status, row.status) << row.host;
    }
    const QString itemId = NewItem();
    const ServiceReply upload = Upload(DemoFileName(), MakePackage(itemId));
    // Links in the upload answer use the configured name, not the address the client connected to.
    EXPECT_TRUE(AnswerText(upload.body, QStringLiteral("VmiUrl"))
                    .startsWith(QStringLiteral("http://shop.example:%1/").arg(port)));
}

TEST_F(PackagePagesTest, ItemWithoutPackagePicturesShowsNone)
{
    // Stored before pictures were recorded (or by hand): the page still answers, with no
    // pictures and no thumbnail link.
    const QString itemId = NewItem();
    // The item is stored straight into the database without a package upload, so no photographs or
    // thumbnail are recorded for it.
    ASSERT_TRUE(service->Database().StoreUpload(itemId, 10, CServiceItemSummary()));
    const QString html
        = QString::fromUtf8(GetBytes(QStringLiteral("/GetProductDtlAction.uvm?itemId=") + itemId));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    // The page must still start with the doctype yet hold no img tag, and the list must give an
    // empty thumbnail.
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
    const ServiceReply list
        = Get(QStringLiteral("CommonGetItemListAction.uvm?pnsCd=P0001&curPageNo=1&pageSize=15"));
    EXPECT_TRUE(AnswerText(list.body, QStringLiteral("thumbnail")).isEmpty());
}

} // namespace
