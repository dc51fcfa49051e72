#pragma once

#include "OpenItemArray.h"

#include <QString>

// Where the server item browser stands in a search result and what its page bar offers.
//
// Pages are 1-based. While a result is listed the current page c lies in 1 … m (m the page count
// of the last search); with nothing listed c, m and the total are all 0. The bar shows the group
// of ten pages holding c: for m = 25 and c = 14 the buttons 11 … 20, "<<" to 4 and ">>" to 24;
// for c = 24 the buttons 21 … 25, "<<" to 14 and ">>" to 25. The jumps stop at the first and the
// last page, so with two pages "<<" and ">>" go to the other one.
class CItemPageBar
{
public:
    static constexpr int kGroupSize = 10;

    int Current() const { return m_current; }
    int Pages() const { return m_pages; }
    int Total() const { return m_total; }

    // Takes the answer of a search for page 1 that brought itemCount items. False, with the state
    // emptied, when nothing was found.
    bool ApplySearch(int itemCount, int totalCount, int maxPage);
    // Takes the answer to a request for page requested. An empty answer changes nothing (false):
    // the page listed before stays. A reported page outside 1 … m is not believed; the requested
    // one is taken instead.
    bool ApplyPage(int requested, int itemCount, int reportedPage);

    // The first page of the group of ten holding the current page; 0 with nothing listed.
    int FirstButtonPage() const;
    // How many page buttons show, 0 … 10.
    int ButtonCount() const;

    // Where the paging buttons go; 0 when the button does nothing (on the first page for "<<"
    // and "<", on the last for ">" and ">>").
    int BackTenTarget() const;
    int PreviousTarget() const;
    int NextTarget() const;
    int ForwardTenTarget() const;

    // "<total> 건  |  <current>/<pages> 페이지".
    QString Label() const;

    // x of the first of count buttons of width buttonWidth, two pixels apart, centred in the gap
    // between gapLeft (right edge of "<") and gapRight (left edge of ">").
    static int ButtonsLeft(int gapLeft, int gapRight, int count, int buttonWidth);

private:
    int m_current = 0;
    int m_pages = 0;
    int m_total = 0;
};

// Sort state after a click on list column section (0 … 5): that column (1 … 6) ascending, or the
// other direction when it was already the sort column.
void ToggleItemSort(int section, int &sortColumn, bool &ascending);

// Reorders the items by sortColumn (1 title, 2 category, 3 total, 4 measured, 5 status,
// 6 registered), keeping items with equal keys in their present order. Texts compare by UTF-16
// code units. Column 0 leaves the order alone.
void SortItems(COpenItemArray &items, int sortColumn, bool ascending);
