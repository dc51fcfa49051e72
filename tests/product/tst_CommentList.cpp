// Reading a photograph's annotation block back from the product description.
#include "CommentListReader.h"
#include "DrDimension.h"
#include "DrLine.h"
#include "DrTextBox.h"
#include "XmlDocument.h"
#include "XmlNodes.h"
#include "helper_QtPrint.h"

#include <QLineF>

#include <gtest/gtest.h>

namespace {

// Wraps a list's block in a photograph element and parses it.
CXmlNodePtr PhotoElement(CXmlDocument &document, const QString &block)
{
    // The block goes after an empty resizeList sibling, so the reader must locate its comment
    // element by name rather than by position.
    const QString xml
        = QStringLiteral("<item>\r\n\t\t<resizeList/>\r\n") + block + QStringLiteral("</item>");
    // A parse failure is reported with the whole XML but does not stop the caller, since EXPECT is
    // non-fatal; the root is still returned.
    EXPECT_TRUE(document.LoadXml(xml)) << xml.toStdString();
    // The root is the item element itself, which ReadCommentList treats as the photograph holding
    // the comment block.
    return document.GetRoot();
}

} // namespace

// Round trip: a list built in memory is written to its block and read into a second list, checking
// kind, order, geometry and style of each entry.
TEST(CommentList, WrittenBlockReadsBackAsTheLinesAndComments)
{
    CDrMgr written;
    auto *line = new CDrLine(&written);
    line->X1 = 1.5;
    line->Y2 = 7;
    line->X2 = 5;
    line->Properties.Color = 0x0000FF; // red as Windows writes it
    line->Properties.Thickness = 3;
    written.AddTail(line);
    auto *box = new CDrTextBox(&written);
    // Korean text, a CDATA terminator, markup and a newline must all survive writing and come back
    // unchanged.
    box->Text = QStringLiteral("상자 ]]> <i>\nzwei");
    box->X = 12.125;
    box->Y = -3;
    box->Width = 180;
    box->Height = 64.5;
    // Quotes and an ampersand in the font name must be escaped when written and unescaped when
    // read.
    box->Properties.FontName = QStringLiteral("Noto \"Sans\" & Co");
    box->Properties.FontSize = 20;
    box->Properties.Align = 3;
    box->Properties.TextColor = 0x123456;
    // A negative line colour must round-trip unchanged.
    box->Properties.LineColor = -1;
    box->Properties.LineWidth = 4;
    box->Properties.BackColor = 0xFFFFFF;
    written.AddTail(box);
    const QString texts[]
        = {QStringLiteral("흠집 ]]> 주의 <b>&amp;"), QString(), QStringLiteral("two\nlines")};
    for (int i = 0; i < 3; ++i) {
        auto *comment = new CDrComment(&written);
        // Gives X values 0, 10.25 and 20.5, all exact in binary, so they can be compared after the
        // round trip.
        comment->X = 10.25 * i;
        comment->Y = 3;
        comment->SetText(texts[i]);
        written.AddTail(comment);
    }

    CXmlDocument document;
    CDrMgr read;
    // The target list starts non-empty; the count of 5 below proves reading clears it before
    // adding entries.
    read.AddTail(new CDrLine(&read)); // replaced by the read
    const CXmlNodePtr photo = PhotoElement(document, CDrMgr::WriteCommentList(written));
    CCommentListReader::ReadCommentList(read, photo);
    // An older reader takes every element but a line for a comment: a box must not read as one.
    CDrComment notAComment;
    // Child 1 of the list is the text box element, since the line is written first; ReadComment
    // must reject it.
    EXPECT_FALSE(CCommentListReader::ReadComment(notAComment,
                                                 photo->GetChild(QStringLiteral("comment"))
                                                     ->GetChild(QStringLiteral("list"))
                                                     ->GetChildren()
                                                     ->GetItem(1)));
    // Document order: the line, the text box with every property, then the three comments.
    ASSERT_EQ(read.Count(), 5);
    const auto *readLine = dynamic_cast<const CDrLine *>(read.GetAt(0));
    ASSERT_NE(readLine, nullptr);
    // Y1 is never set above, so the test expects it to read back as 0.
    EXPECT_EQ(QPointF(readLine->X1, readLine->Y1), QPointF(1.5, 0));
    EXPECT_EQ(QPointF(readLine->X2, readLine->Y2), QPointF(5, 7));
    EXPECT_EQ(readLine->Properties.Color, 0x0000FF);
    EXPECT_EQ(readLine->Properties.Thickness, 3);
    const auto *readBox = dynamic_cast<const CDrTextBox *>(read.GetAt(1));
    ASSERT_NE(readBox, nullptr);
    // Read entries must be owned by the list they were read into, not the one that wrote them.
    EXPECT_EQ(readBox->Owner, &read);
    EXPECT_EQ(readBox->Text, box->Text);
    EXPECT_EQ(QRectF(readBox->X, readBox->Y, readBox->Width, readBox->Height),
              QRectF(box->X, box->Y, box->Width, box->Height));
    const CTextBoxPropInfo &style = readBox->Properties;
    EXPECT_EQ(style.FontName, box->Properties.FontName);
    EXPECT_EQ(std::tuple(style.FontSize, style.Align, style.TextColor, style.LineColor,
                         style.LineWidth, style.BackColor),
              std::tuple(20, 3, 0x123456, -1, 4, 0xFFFFFF));
    // The comments follow the line and the box, so they sit at indexes 2 to 4.
    for (int i = 0; i < 3; ++i) {
        const auto *comment = dynamic_cast<const CDrComment *>(read.GetAt(i + 2));
        ASSERT_NE(comment, nullptr);
        EXPECT_EQ(comment->Owner, &read);
        EXPECT_DOUBLE_EQ(comment->X, 10.25 * i);
        EXPECT_EQ(comment->Text(), texts[i]) << i;
    }
}

// Each row holds a block and the number of entries it must yield: malformed items are dropped one
// by one, while the rest of the list is kept.
TEST(CommentList, IncompleteItemsAndMissingBlocksGiveNoComments)
{
    struct Row
    {
        const char *name;
        const char *block;
        // Expected entry count after reading the row's block.
        int count;
    } rows[] = {
        {"no block", "", 0},
        {"block without list", "<comment><item><x>1</x><y>1</y><text>a</text></item></comment>", 0},
        {"item without text",
         "<comment><list><item><x>1</x><y>2</y></item>"
         "<item><x>1</x><y>2</y><text>ok</text></item></list></comment>",
         1},
        {"item without x", "<comment><list><item><y>2</y><text>a</text></item></list></comment>",
         0},
        {"any element name", "<comment><list><note><x>1</x><y>2</y><text/></note></list></comment>",
         1},
        {"line without its ends", "<comment><list><Line x1=\"1\"/></list></comment>", 0},
        {"line beyond any photograph",
         "<comment><list><Line x1=\"1\" y1=\"2\" x2=\"1e300\" y2=\"4\"/></list></comment>", 0},
        {"line with a strange colour and width",
         "<comment><list><Line x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\" color=\"red\" "
         "thickness=\"900\"/></list></comment>",
         1},
        {"text box without its height",
         "<comment><list><TextBox x=\"1\" y=\"2\" width=\"90\">t</TextBox></list></comment>", 0},
        {"text box beyond any photograph",
         "<comment><list><TextBox x=\"nan\" y=\"2\" width=\"90\" height=\"9\"/></list></comment>",
         0},
        {"text box with strange size and style",
         "<comment><list><TextBox x=\"1\" y=\"2\" width=\"1e6\" height=\"0\" size=\"0\" "
         "align=\"9\" lineColor=\"blue\" backColor=\"#1000000\"/></list></comment>",
         1},
        {"coordinate beyond any photograph",
         "<comment><list><item><x>1e300</x><y>2</y><text>far</text></item>"
         "<item><x>3</x><y>-4e7</y><text>far</text></item>"
         "<item><x>3</x><y>4</y><text>near</text></item></list></comment>",
         1},
    };
    // Each row gets a fresh document and a fresh list, so counts cannot leak between rows.
    for (const Row &row : rows) {
        CXmlDocument document;
        CDrMgr list;
        CCommentListReader::ReadCommentList(list,
                                            PhotoElement(document, QString::fromUtf8(row.block)));
        EXPECT_EQ(list.Count(), row.count) << row.name;
    }
    CDrMgr list;
    list.AddTail(new CDrComment(&list));
    // An empty node still clears the list, so a photograph without annotations leaves nothing
    // behind.
    CCommentListReader::ReadCommentList(list, CXmlNode::Empty());
    EXPECT_EQ(list.Count(), 0) << "an empty element empties the list";
}

TEST(CommentList, DimensionsReadBackAndOlderReadersSkipThem)
{
    CDrMgr written;
    auto *line = new CDrLine(&written);
    line->X2 = 10;
    written.AddTail(line);
    // Snapshot of the block with only the line, used below to show that adding a dimension leaves
    // the line's output unchanged.
    const QString withoutDimension = CDrMgr::WriteCommentList(written);
    auto *dimension = new CDrDimension(&written, LengthUnit::Inch);
    dimension->X1 = 100.5;
    dimension->Y1 = 20;
    dimension->X2 = 956.125;
    dimension->Y2 = 20;
    dimension->Properties.Color = 0xFF0000;
    written.AddTail(dimension);
    const QString block = CDrMgr::WriteCommentList(written);
    // The line's element as before, the dimension's beside it.
    EXPECT_TRUE(block.startsWith(
        withoutDimension.left(withoutDimension.indexOf(QStringLiteral("\t\t\t</list>")))));
    // Coordinates are written with three decimals, the colour in hex after '#', a thickness of 1
    // that was never set, and the unit as a word.
    EXPECT_TRUE(block.contains(
        QStringLiteral("\t\t<Dimension x1=\"100.500\" y1=\"20.000\" x2=\"956.125\" y2=\"20.000\" "
                       "color=\"#FF0000\" thickness=\"1\" unit=\"inch\"/>\r\n")));

    CXmlDocument document;
    const CXmlNodePtr photo = PhotoElement(document, block);
    CDrMgr read;
    CCommentListReader::ReadCommentList(read, photo);
    // Both entries must come back: the dimension is read as its own kind, not dropped or turned
    // into a comment.
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.GetAt(0)->Kind(), DrawKind::Line);
    const auto *readDimension = dynamic_cast<const CDrDimension *>(read.GetAt(1));
    ASSERT_NE(readDimension, nullptr);
    EXPECT_EQ(readDimension->Unit, LengthUnit::Inch);
    EXPECT_EQ(QLineF(readDimension->X1, readDimension->Y1, readDimension->X2, readDimension->Y2),
              QLineF(100.5, 20, 956.125, 20));
    EXPECT_EQ(readDimension->Properties.Color, 0xFF0000);
    // Earlier versions take any element but a line for a comment: a dimension must not read
    // as one.
    CDrComment notAComment;
    // Child 1 is the dimension element; ReadComment must refuse it so it never shows up as a
    // comment.
    EXPECT_FALSE(CCommentListReader::ReadComment(notAComment,
                                                 photo->GetChild(QStringLiteral("comment"))
                                                     ->GetChild(QStringLiteral("list"))
                                                     ->GetChildren()
                                                     ->GetItem(1)));
}
