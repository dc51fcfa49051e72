/*
 * Keeps the server item browser's place in a search result and derives the page bar's buttons and
 * jump targets from it. The free functions sort the listed items by a clicked column. ApplySearch
 * starts a result at page 1 and ApplyPage moves within it. Every button and target query reads
 * only the three counters those two set.
 */
#include "ItemPageBar.h"

#include <algorithm>
#include <numeric>
#include <vector>

bool CItemPageBar::ApplySearch(int itemCount, int totalCount, int maxPage)
{
    if (itemCount <= 0) {
        m_current = m_pages = m_total = 0;
        return false;
    }
    m_current = 1;
    // Items came back, so there is at least the page that holds them, whatever maxPage said.
    m_pages = std::max(maxPage, 1);
    // The total is never below the items actually returned: a server count of 0 with 15 items
    // shows 15.
    m_total = std::max(totalCount, itemCount);
    return true;
}

bool CItemPageBar::ApplyPage(int requested, int itemCount, int reportedPage)
{
    if (itemCount <= 0 || m_pages <= 0)
        return false;
    if (reportedPage >= 1 && reportedPage <= m_pages)
        m_current = reportedPage;
    else
        m_current = std::clamp(requested, 1, m_pages);
    return true;
}

int CItemPageBar::FirstButtonPage() const
{
    if (m_current <= 0)
        return 0;
    // Integer division rounds down to the start of the group: c = 14 gives 13 / 10 * 10 + 1 = 11,
    // and c = 10 gives 1.
    return (m_current - 1) / kGroupSize * kGroupSize + 1;
}

int CItemPageBar::ButtonCount() const
{
    const int first = FirstButtonPage();
    if (first <= 0)
        return 0;
    // The last group may be short: with first 21 and 25 pages the row ends at 25, so five buttons
    // show.
    const int last = std::min(first + kGroupSize - 1, m_pages);
    return std::max(0, last - first + 1);
}

int CItemPageBar::BackTenTarget() const
{
    // Within the first ten pages the jump stops at page 1, as ">>" stops at the last page.
    return m_current > 1 ? std::max(m_current - kGroupSize, 1) : 0;
}

int CItemPageBar::PreviousTarget() const
{
    return m_current > 1 ? m_current - 1 : 0;
}

int CItemPageBar::NextTarget() const
{
    return m_current > 0 && m_current < m_pages ? m_current + 1 : 0;
}

int CItemPageBar::ForwardTenTarget() const
{
    return m_current > 0 && m_current < m_pages ? std::min(m_current + kGroupSize, m_pages) : 0;
}

QString CItemPageBar::Label() const
{
    return QString::fromUtf8("%1 건  |  %2/%3 페이지").arg(m_total).arg(m_current).arg(m_pages);
}

int CItemPageBar::ButtonsLeft(int gapLeft, int gapRight, int count, int buttonWidth)
{
    // The row needs two pixels on the left, plus count buttons each followed by two pixels; spare
    // is what is left to share on both sides. For a gap from 100 to 300 and 3 buttons of 20: spare
    // = 200 - 2 - 66 = 132, half 66, so the first button is at 168.
    const int spare = gapRight - gapLeft - 2 - count * (buttonWidth + 2);
    // Floor division, as the spare room can be negative when the gap is too narrow.
    const int half = spare >= 0 ? spare / 2 : -((1 - spare) / 2);
    return gapLeft + 2 + half;
}

void ToggleItemSort(int section, int &sortColumn, bool &ascending)
{
    // List sections count from 0 and sort columns from 1, which leaves 0 meaning unsorted.
    const int column = section + 1;
    if (column == sortColumn) {
        ascending = !ascending;
    } else {
        sortColumn = column;
        ascending = true;
    }
}

namespace {

int CompareItems(const COpenItem &a, const COpenItem &b, int column)
{
    switch (column) {
    case 1:
        return QString::compare(a.itemNm, b.itemNm, Qt::CaseSensitive);
    case 2:
        return QString::compare(a.cateNm, b.cateNm, Qt::CaseSensitive);
    case 3:
        return (a.totCnt > b.totCnt) - (a.totCnt < b.totCnt);
    case 4:
        return (a.vmiCnt > b.vmiCnt) - (a.vmiCnt < b.vmiCnt);
    case 5:
        return QString::compare(a.statusNm, b.statusNm, Qt::CaseSensitive);
    case 6:
        return QString::compare(a.regDtm, b.regDtm, Qt::CaseSensitive);
    default:
        return 0;
    }
}

} // namespace

void SortItems(COpenItemArray &items, int sortColumn, bool ascending)
{
    if (sortColumn < 1 || sortColumn > 6 || items.Count() < 2)
        return;
    // An index permutation is sorted instead of the items, and Reorder applies it at the end.
    // stable_sort keeps equal keys in list order. Descending flips the comparison rather than
    // reversing the result, so ties keep that order too.
    std::vector<int> order(static_cast<size_t>(items.Count()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int left, int right) {
        const int c = CompareItems(*items.At(left), *items.At(right), sortColumn);
        return ascending ? c < 0 : c > 0;
    });
    items.Reorder(order);
}
