/*
 * Checks the paging bar's arithmetic without any widget. Each case builds a bar through
 * ApplySearch and, for pages past the first, ApplyPage, then reads its button range, jump targets
 * and label. A table-driven suite covers where the ten-button groups start and where the four
 * jumps land. Single tests cover empty and page-less searches, page answers that would move the
 * current page out of range, and button centring. The last tests cover the stable header sort of
 * listed items through ToggleItemSort and SortItems.
 */
#include "ItemPageBar.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// A bar after a search, then after going to page current (when it is not 1).
CItemPageBar BarAt(int pages, int current)
{
    CItemPageBar bar;
    // Fifteen items per page and pages*15 items in all, so the bar sees exactly that many full
    // pages; BarAt(25, 14) searches 375 items over 25 pages, then applies page 14 reporting 15
    // items on page 14.
    bar.ApplySearch(15, pages * 15, pages);
    if (current != 1)
        bar.ApplyPage(current, 15, current);
    return bar;
}

// One expected layout; a zero in a jump field means the bar offers no such jump from that page.
struct BarRow
{
    const char *name;
    int pages;
    int current;
    int firstButton;
    int buttons;
    int backTen, previous, next, forwardTen;
};

// Buttons come in groups of ten. Page 14 of 25 sits in group 11…20, so back-ten lands on 4 and
// forward-ten on 24. From page 18, forward-ten would be 28 and is clamped to 25. From page 10,
// back-ten would be 0 and is clamped to 1. The last group, 21…25, has only five buttons.
const BarRow kBarRows[] = {
    {"threePagesJumpForwardToTheLast", 3, 1, 1, 3, 0, 0, 2, 3},
    {"lastOfThreeJumpsBackToTheFirst", 3, 3, 1, 3, 1, 2, 0, 0},
    {"secondOfTwoJumpsBackToTheFirst", 2, 2, 1, 2, 1, 1, 0, 0},
    {"middleOfSecondGroupJumpsBothWays", 25, 14, 11, 10, 4, 13, 15, 24},
    {"lastGroupIsShortAndJumpsToTheLastPage", 25, 24, 21, 5, 14, 23, 25, 25},
    {"forwardJumpStopsAtTheLastPage", 25, 18, 11, 10, 8, 17, 19, 25},
    {"tenthPageJumpsBackToTheFirst", 25, 10, 1, 10, 1, 9, 11, 20},
    {"eleventhPageStartsTheSecondGroup", 11, 11, 11, 1, 1, 10, 0, 0},
    {"lastPageHasNoForwardJump", 25, 25, 21, 5, 15, 24, 0, 0},
    {"firstPageHasNoBackJump", 10, 1, 1, 10, 0, 0, 2, 10},
};

class PageBarTable : public ::testing::TestWithParam<BarRow>
{
};

TEST_P(PageBarTable, ButtonsAndJumps)
{
    const BarRow &row = GetParam();
    const CItemPageBar bar = BarAt(row.pages, row.current);
    // Current is asserted first because, if ApplyPage had not taken the page, every other
    // expectation would describe a different page.
    ASSERT_EQ(bar.Current(), row.current);
    EXPECT_EQ(bar.FirstButtonPage(), row.firstButton);
    EXPECT_EQ(bar.ButtonCount(), row.buttons);
    EXPECT_EQ(bar.BackTenTarget(), row.backTen);
    EXPECT_EQ(bar.PreviousTarget(), row.previous);
    EXPECT_EQ(bar.NextTarget(), row.next);
    EXPECT_EQ(bar.ForwardTenTarget(), row.forwardTen);
}

// The name lambda turns each row's name into the test name, so a failure points at its row.
INSTANTIATE_TEST_SUITE_P(ItemPageBar, PageBarTable, ::testing::ValuesIn(kBarRows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ItemPageBar, SearchOfThirtySevenItemsListsPageOneOfThree)
{
    CItemPageBar bar;
    // 37 items at 15 per page round up to three pages; the label shows the item count and position
    // 1 of 3.
    EXPECT_TRUE(bar.ApplySearch(15, 37, 3));
    EXPECT_EQ(bar.Label(), QString::fromUtf8("37 건  |  1/3 페이지"));
}

TEST(ItemPageBar, SearchWithoutItemsEmptiesEverything)
{
    CItemPageBar bar = BarAt(25, 14);
    // A search with no items returns false and resets a bar that was on page 14 of 25: no buttons
    // and no forward jumps remain.
    EXPECT_FALSE(bar.ApplySearch(0, 0, 0));
    EXPECT_EQ(bar.Label(), QString::fromUtf8("0 건  |  0/0 페이지"));
    EXPECT_EQ(bar.ButtonCount(), 0);
    EXPECT_EQ(bar.NextTarget(), 0);
    EXPECT_EQ(bar.ForwardTenTarget(), 0);
}

TEST(ItemPageBar, ItemsWithoutAPageCountStillMakeOnePage)
{
    CItemPageBar bar;
    // Four items with a reported page count of zero still count as one page, so those items get a
    // button.
    EXPECT_TRUE(bar.ApplySearch(4, 4, 0));
    EXPECT_EQ(bar.Pages(), 1);
    EXPECT_EQ(bar.ButtonCount(), 1);
}

struct PageRow
{
    const char *name;
    int requested;
    int items;
    int reported;
    bool taken;
    int current;
};

TEST(ItemPageBar, PageAnswerKeepsTheCurrentPageInRange)
{
    // Starting from page 14 of 25: an answer with items takes the requested page even when it
    // reports 99 or 0 as its page. An answer with no items is refused and page 14 stays, whatever
    // page it reports. The page count never changes.
    const PageRow rows[] = {
        {"asReported", 7, 15, 7, true, 7},
        {"emptyAnswerKeepsThePreviousPage", 7, 0, 7, false, 14},
        {"emptyAnswerReportingPageZeroKeepsIt", 7, 0, 0, false, 14},
        {"reportedPastTheLastPageTakesTheRequest", 7, 15, 99, true, 7},
        {"reportedZeroTakesTheRequest", 25, 3, 0, true, 25},
    };
    for (const PageRow &row : rows) {
        SCOPED_TRACE(row.name);
        CItemPageBar bar = BarAt(25, 14);
        EXPECT_EQ(bar.ApplyPage(row.requested, row.items, row.reported), row.taken);
        EXPECT_EQ(bar.Current(), row.current);
        EXPECT_EQ(bar.Pages(), 25);
    }
}

TEST(ItemPageBar, ButtonsAreCentredTwoPixelsApart)
{
    // Gap 200 … 519 for ten 29-pixel buttons: 7 pixels spare, 3 on the left.
    EXPECT_EQ(CItemPageBar::ButtonsLeft(200, 519, 10, 29), 205);
    // Each button takes its width plus 2 pixels, and 2 pixels come off the gap first. Three
    // 29-pixel buttons need 93, so (319 - 2 - 93) / 2 = 112 goes on the left and the row starts at
    // 314.
    EXPECT_EQ(CItemPageBar::ButtonsLeft(200, 519, 3, 29), 200 + 2 + (319 - 2 - 93) / 2);
    // Too narrow a gap puts the row's left edge before the gap, centred all the same.
    EXPECT_EQ(CItemPageBar::ButtonsLeft(0, 10, 1, 20), -5);
}

// Only title, total and status are set, since the header sections the sort tests click key on
// these three.
COpenItem *Item(const char *title, int total, const char *status = "")
{
    auto *item = new COpenItem;
    item->itemNm = QString::fromUtf8(title);
    item->totCnt = total;
    item->statusNm = QString::fromUtf8(status);
    return item;
}

QStringList Titles(const COpenItemArray &items)
{
    QStringList titles;
    for (const COpenItem *item : items)
        titles.append(item->itemNm);
    return titles;
}

struct SortRow
{
    const char *name;
    QList<int> sections; // header clicks in order
    QStringList expected;
};

TEST(ItemPageBar, HeaderClicksSortStablyAndFlip)
{
    // From a2, b1, c2, d1: ascending by total gives b, d, a, c, with equal totals in array order.
    // A second click on the same section flips to descending, still keeping a before c. The
    // five-name rows add B with total 3 and a different status. A title sort puts B first because
    // upper-case code units sort below lower-case ones.
    const SortRow rows[] = {
        {"totalAscendingKeepsEqualKeysInOrder", {2}, {"b", "d", "a", "c"}},
        {"secondClickDescendsKeepingEqualKeysInOrder", {2, 2}, {"a", "c", "b", "d"}},
        {"anotherColumnStartsAscending", {2, 0}, {"B", "a", "b", "c", "d"}},
        {"titlesCompareByCodeUnitsUpperCaseFirst", {0}, {"B", "a", "b", "c", "d"}},
        {"equalStatusKeepsArrayOrder", {4}, {"a", "b", "c", "d", "B"}},
    };
    for (const SortRow &row : rows) {
        SCOPED_TRACE(row.name);
        COpenItemArray items;
        items.Append(Item("a", 2, "공개"));
        items.Append(Item("b", 1, "공개"));
        items.Append(Item("c", 2, "공개"));
        items.Append(Item("d", 1, "공개"));
        // A five-name expectation is what tells the loop to add the fifth item.
        if (row.expected.size() == 5)
            items.Append(Item("B", 3, "비공개"));
        int column = 0;
        bool ascending = true;
        // column and ascending carry over between clicks, which is how ToggleItemSort tells a
        // repeated section from a new one.
        for (int section : row.sections) {
            ToggleItemSort(section, column, ascending);
            SortItems(items, column, ascending);
        }
        EXPECT_EQ(Titles(items), row.expected);
    }
}

TEST(ItemPageBar, ColumnZeroLeavesTheOrder)
{
    COpenItemArray items;
    items.Append(Item("z", 1));
    items.Append(Item("a", 0));
    // Column 0 passed straight to SortItems is no sort key, so z stays ahead of a.
    SortItems(items, 0, true);
    EXPECT_EQ(Titles(items), QStringList({"z", "a"}));
}

} // namespace
