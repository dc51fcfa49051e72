// The annotation list: hit order, copies between photograph and canvas, the description block.
#include "DrComment.h"
#include "DrLine.h"
#include "DrMgr.h"
#include "DrTextBox.h"

#include <gtest/gtest.h>
#include <ostream>

// gtest finds this overload and prints a failing QString as quoted text instead of raw bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The list holds the returned pointer after AddTail, so callers must not delete it.
CDrComment *Comment(CDrMgr &list, double x, double y, const char *text)
{
    auto *comment = new CDrComment(&list);
    comment->X = x;
    comment->Y = y;
    comment->SetText(QString::fromUtf8(text));
    list.AddTail(comment);
    return comment;
}

// The objects go in as line, text box, then comment. The text holds "]]>" and quotes, and the font
// name holds & and ", so the writer's CDATA splitting and attribute escaping are both exercised.
void FillMixed(CDrMgr &list)
{
    auto *line = new CDrLine(&list);
    line->X2 = 10;
    line->Properties.Color = 0xFF0000;
    list.AddTail(line);
    auto *box = new CDrTextBox(&list);
    box->Text = QStringLiteral("a \"box\" ]]> & more");
    box->X = 1.5;
    box->Width = 250;
    box->Height = 40;
    box->Properties.FontName = QStringLiteral("A&\"B");
    list.AddTail(box);
    Comment(list, 5, 6, "note");
}

// A static counter of live instances shows which calls delete an object and which only hand it
// back.
class Counted : public CDrComment
{
public:
    // The counter is shared by every test, so each test that uses it resets it first.
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
};

} // namespace

TEST(DrMgr, WritesTheWrapperAroundEveryKindInListOrder)
{
    CDrMgr list;
    // An empty list writes nothing at all, not an empty comment wrapper.
    EXPECT_EQ(CDrMgr::WriteCommentList(list), QString()) << "no empty comment element";
    FillMixed(list);
    // Lines end in CRLF and coordinates have three decimals. The font's & and " become entities,
    // and "]]>" in the text is split across two CDATA sections so that neither one closes early.
    EXPECT_EQ(CDrMgr::WriteCommentList(list),
              QStringLiteral("\t\t<comment>\r\n\t\t\t<list>\r\n"
                             "\t\t<Line x1=\"0.000\" y1=\"0.000\" x2=\"10.000\" y2=\"0.000\" "
                             "color=\"#FF0000\" thickness=\"1\"/>\r\n"
                             "\t\t\t<TextBox x=\"1.500\" y=\"0.000\" width=\"250.000\" "
                             "height=\"40.000\" font=\"A&amp;&quot;B\" size=\"12\" align=\"1\" "
                             "textColor=\"#000000\" lineColor=\"#000000\" lineWidth=\"1\" "
                             "backColor=\"none\"><![CDATA[a \"box\" ]]]]><![CDATA[> & "
                             "more]]></TextBox>\r\n"
                             "\t\t\t<item>\r\n\t\t\t\t<x>5.000</x>\r\n\t\t\t\t<y>6.000</y>\r\n"
                             "\t\t\t\t<text><![CDATA[note]]></text>\r\n\t\t\t</item>\r\n"
                             "\t\t\t</list>\r\n\t\t</comment>\r\n"));
}

TEST(DrMgr, OverlappingObjectsFindTheOneDrawnOnTop)
{
    CDrMgr list;
    Comment(list, 100, 100, "");
    // Both comments cover (101, 100), and the one added later is drawn on top, so it must win.
    CDrComment *top = Comment(list, 102, 101, "");
    const ViewTransform t;
    EXPECT_EQ(list.FindObjectAt(t, 101, 100, 101, 100), top);
    EXPECT_EQ(list.FindObjectAt(t, 1000, 1000, 1000, 1000), nullptr);
}

TEST(DrMgr, CopyListMakesIndependentCopiesKeepingOwner)
{
    CDrMgr photo;
    FillMixed(photo);
    CDrMgr canvas;
    Comment(canvas, 1, 1, "stale");
    // CopyList replaces what the destination held, so the stale comment is gone and only the three
    // copies remain.
    CDrMgr::CopyList(photo, canvas);
    ASSERT_EQ(canvas.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(canvas.GetAt(i), photo.GetAt(i));
        EXPECT_EQ(canvas.GetAt(i)->GetType(), photo.GetAt(i)->GetType());
        // The copies still name the source list as their owner, not the list that holds them.
        EXPECT_EQ(canvas.GetAt(i)->Owner, &photo);
    }
    // Editing the copy leaves the original's text unchanged, so the copies are separate objects.
    static_cast<CDrComment *>(canvas.GetAt(2))->SetText(QStringLiteral("edited"));
    EXPECT_EQ(static_cast<CDrComment *>(photo.GetAt(2))->Text(), QStringLiteral("note"));
    EXPECT_EQ(static_cast<CDrTextBox *>(canvas.GetAt(1))->Text,
              static_cast<CDrTextBox *>(photo.GetAt(1))->Text);

    // Copying a list onto itself must not clear it before reading.
    CDrMgr::CopyList(canvas, canvas);
    EXPECT_EQ(canvas.Count(), 3) << "copying onto itself keeps the list";
}

TEST(DrMgr, RemoveAtHandsBackAndRemoveAllDeletes)
{
    Counted::alive = 0;
    auto *a = new Counted;
    auto *b = new Counted;
    {
        CDrMgr list;
        list.AddTail(a);
        list.AddTail(b);
        EXPECT_EQ(list.Find(b), 1);
        // RemoveAt hands the object back without deleting it, so both instances are still alive
        // and the caller has to delete it.
        CDrObject *taken = list.RemoveAt(list.Find(a));
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_EQ(list.Find(a), -1);
        delete taken;
    }
    // Destroying the list deletes b, which it still held.
    EXPECT_EQ(Counted::alive, 0);
}

TEST(DrMgr, OnlyAnEmptyCommentOfTheListIsDeletedOnDeselection)
{
    Counted::alive = 0;
    CDrMgr list;
    // These Counted objects get no owner, so "this list's" is decided by membership alone.
    auto *fresh = new Counted;
    auto *written = new Counted;
    written->SetText(QStringLiteral("kept"));
    auto *line = new CDrLine(&list);
    list.AddTail(fresh);
    list.AddTail(written);
    list.AddTail(line);
    CDrMgr other;
    auto *foreign = new Counted;
    other.AddTail(foreign);

    // A comment with text, a line, null, and a comment from another list are all refused and left
    // alive.
    EXPECT_FALSE(list.DeleteIfEmptyComment(written));
    EXPECT_FALSE(list.DeleteIfEmptyComment(line));
    EXPECT_FALSE(list.DeleteIfEmptyComment(nullptr));
    EXPECT_FALSE(list.DeleteIfEmptyComment(foreign)) << "not this list's";
    EXPECT_EQ(Counted::alive, 3);
    EXPECT_TRUE(list.DeleteIfEmptyComment(fresh));
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetAt(0), written);
    // DeleteObject succeeds once, then fails because the object is no longer in the list.
    EXPECT_TRUE(list.DeleteObject(line));
    EXPECT_FALSE(list.DeleteObject(line));
}

TEST(DrMgrDeath, BadPositionIsFatal)
{
    // Find(nullptr) returns -1, and RemoveAt(-1) aborts with a message that the death test matches
    // on stderr.
    EXPECT_DEATH(
        {
            CDrMgr list;
            list.RemoveAt(list.Find(nullptr));
        },
        "RemoveAt: invalid argument: position -1");
}
