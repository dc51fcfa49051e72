/*
 * Builds the modal item browser. The search box and the visibility combo start paged item-list
 * requests on the global thread pool, and their answers return as queued calls through the shared
 * Gate. Each request carries a serial, and OnAnswer keeps only the newest one. An accepted answer
 * updates the page bar m_bar, the stored query, the items, the table and the page-number buttons.
 * A page's thumbnails are fetched by one pool worker tagged with a generation number, which each
 * new page or the destructor bumps so stale pictures are dropped. Choosing a row stores its item
 * and ends the dialog with kOpenResult.
 */
#include "OpenFileDlg.h"

#include "ItemThumbnailLoader.h"
#include "PageNoButton.h"
#include "ServiceApi.h"
#include "UbImgButton.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QTableWidget>
#include <QThreadPool>

#include <algorithm>
#include <functional>

Q_LOGGING_CATEGORY(lcItemBrowser, "vm.service.itembrowser", QtWarningMsg)

// Answers of the workers reach the dialog through the gate. The dialog closes it first thing
// when it goes away; a worker posts only while holding the lock, so nothing is posted to a
// dialog being destroyed, and whatever was posted before is dropped with the dialog's events.
struct COpenFileDlg::Gate
{
    QMutex mutex;
    COpenFileDlg *dialog = nullptr;

    void Post(std::function<void(COpenFileDlg *)> call)
    {
        QMutexLocker locker(&mutex);
        // After Close nothing new is queued; the check and the post happen under the same lock
        // Close takes.
        if (!dialog)
            return;
        COpenFileDlg *target = dialog;
        QMetaObject::invokeMethod(
            target, [target, call = std::move(call)] { call(target); }, Qt::QueuedConnection);
    }
    void Close()
    {
        QMutexLocker locker(&mutex);
        dialog = nullptr;
    }
};

namespace {

// The template's 479 × 295 dialog units drawn on the 720 × 470 background.
constexpr double kScaleX = 720.0 / 479.0;
constexpr double kScaleY = 470.0 / 295.0;

// Maps dialog units onto the background. Units(41, 23, 126, 14) gives x = 61.6 → 62, y = 36.6 →
// 37, w = 189.4 → 189, h = 22.3 → 22.
QRect Units(int x, int y, int w, int h)
{
    return QRect(qRound(x * kScaleX), qRound(y * kScaleY), qRound(w * kScaleX),
                 qRound(h * kScaleY));
}

QPoint UnitPoint(int x, int y)
{
    // Only the corner is used, so the size passed is zero.
    return Units(x, y, 0, 0).topLeft();
}

constexpr int kOpenStrip = 226;
constexpr int kCancelStrip = 225;
constexpr int kSearchStrip = 309;
constexpr int kBackTenStrip = 308;
constexpr int kPreviousStrip = 307;
constexpr int kNextStrip = 305;
constexpr int kForwardTenStrip = 306;

struct Column
{
    const char *title;
    int width;
    Qt::Alignment alignment;
};

const Column kColumns[] = {
    {"제목", 250, Qt::AlignLeft | Qt::AlignVCenter},
    {"카테고리", 200, Qt::AlignLeft | Qt::AlignVCenter},
    {"전체", 40, Qt::AlignCenter},
    {"VM", 40, Qt::AlignCenter},
    {"상태", 60, Qt::AlignCenter},
    {"등록일", 100, Qt::AlignCenter},
};

// Each code is stored as its combo entry's data as a QChar, and Search reads it back as the
// query's visibility.
const struct
{
    const char *name;
    char code;
} kVisibilities[] = {{"전체", 'A'}, {"공개", 'Y'}, {"비공개", 'N'}, {"임시저장", 'T'}};

constexpr const char *kNothingFoundText = "등록된 파일이 없습니다.";

QString LoadFailedText()
{
    return QString::fromUtf8("파일을 불러오지 못했습니다");
}

} // namespace

COpenFileDlg::COpenFileDlg(const ItemBrowserSession &session, QWidget *parent)
    : CVmPopupDialog(parent)
    , m_session(session)
    , m_gate(std::make_shared<Gate>())
    , m_thumbnailGeneration(std::make_shared<std::atomic<int>>(0))
{
    // The gate points at the dialog from construction until the destructor closes it.
    m_gate->dialog = this;
    setObjectName(QStringLiteral("openFileDialog"));
    setWindowTitle(QString::fromUtf8("불러오기"));
    setModal(true);
    QFont face(QString::fromUtf8("굴림체"));
    face.setPixelSize(12);
    setFont(face);
}

COpenFileDlg::~COpenFileDlg()
{
    m_gate->Close();
    // A thumbnail worker still running stops before its next picture.
    m_thumbnailGeneration->fetch_add(1);
}

CPageNoButton *COpenFileDlg::PageButton(int index) const
{
    // Null for any index outside the kPageButtonCount buttons.
    return index >= 0 && index < m_pageButtons.size() ? m_pageButtons.at(index) : nullptr;
}

CUbImgButton *COpenFileDlg::Button(int controlId) const
{
    return m_buttons.value(controlId, nullptr);
}

CUbImgButton *COpenFileDlg::MakeButton(int controlId, int strip, int x, int y, const QString &name)
{
    auto *button = new CUbImgButton(this);
    button->setObjectName(name);
    button->SetControlId(controlId);
    button->setFocusPolicy(Qt::NoFocus);
    const QPoint at = UnitPoint(x, y);
    // When the strip cannot be loaded, the button still gets a 24 x 18 box at its place.
    // LayOutPageBar then still has Previous and Next geometry to measure.
    if (!button->SetBitmap(strip, at.x(), at.y()))
        button->setGeometry(QRect(at, QSize(24, 18)));
    button->show();
    m_buttons.insert(controlId, button);
    return button;
}

bool COpenFileDlg::OnInitDialog()
{
    CVmPopupDialog::OnInitDialog();
    // The background carries the title band with "불러오기" and the frame.
    LoadBackground(kBackgroundId);
    SizeToBackground();

    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    m_searchEdit->setProperty("controlId", kSearchEditId);
    m_searchEdit->setGeometry(Units(41, 23, 126, 14));
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &COpenFileDlg::Search);

    m_visibility = new QComboBox(this);
    m_visibility->setObjectName(QStringLiteral("visibility"));
    m_visibility->setProperty("controlId", kVisibilityId);
    for (const auto &entry : kVisibilities)
        m_visibility->addItem(QString::fromUtf8(entry.name), QChar::fromLatin1(entry.code));
    m_visibility->setCurrentIndex(0);
    m_visibility->setGeometry(Units(215, 23, 83, 14));
    // A new visibility lists at once, with the text in the search box, as "검색" would.
    connect(m_visibility, &QComboBox::currentIndexChanged, this, &COpenFileDlg::Search);

    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    m_countLabel->setProperty("controlId", kCountLabelId);
    // Units(11, 47, 176, 8) is 13 pixels high. Growing it 2 pixels each way makes it 17, room for
    // the label's text.
    m_countLabel->setGeometry(Units(11, 47, 176, 8).adjusted(0, -2, 0, 2));

    m_list = new QTableWidget(0, 6, this);
    m_list->setObjectName(QStringLiteral("itemList"));
    m_list->setProperty("controlId", kListId);
    m_list->setGeometry(Units(7, 60, 465, 185));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->setWordWrap(false);
    m_list->setIconSize(CItemThumbnailLoader::kBound);
    m_list->verticalHeader()->hide();
    // Taken before any thumbnail page changes the default, so FillList can go back to the plain
    // height.
    m_textRowHeight = m_list->verticalHeader()->defaultSectionSize();
    m_list->horizontalHeader()->setSectionsClickable(true);
    m_list->horizontalHeader()->setHighlightSections(false);
    for (int i = 0; i < 6; ++i) {
        auto *header = new QTableWidgetItem(QString::fromUtf8(kColumns[i].title));
        header->setTextAlignment(kColumns[i].alignment);
        m_list->setHorizontalHeaderItem(i, header);
        m_list->setColumnWidth(i, kColumns[i].width);
    }
    // The date keeps the room its text needs and the title gives way, also when a vertical
    // scroll bar takes its share of the list.
    m_list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->horizontalHeader()->setSectionResizeMode(5, QHeaderView::ResizeToContents);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &COpenFileDlg::SortBy);

    // Said over the empty list rather than in a box the user has to close.
    m_emptyLine = new QLabel(QString::fromUtf8(kNothingFoundText), m_list->viewport());
    m_emptyLine->setObjectName(QStringLiteral("emptyLine"));
    m_emptyLine->setAlignment(Qt::AlignCenter);
    // Three text rows high across the viewport. OnAnswer sets the geometry again, since a scroll
    // bar can narrow the viewport.
    m_emptyLine->setGeometry(0, 0, m_list->viewport()->width(), 3 * m_textRowHeight);
    m_emptyLine->hide();
    connect(m_list, &QTableWidget::cellDoubleClicked, this, &COpenFileDlg::Choose);

    connect(MakeButton(kSearchId, kSearchStrip, 171, 23, QStringLiteral("searchButton")),
            &QAbstractButton::clicked, this, &COpenFileDlg::Search);
    connect(MakeButton(kBackTenId, kBackTenStrip, 99, 250, QStringLiteral("backTenButton")),
            &QAbstractButton::clicked, this, [this] { GoToPage(m_bar.BackTenTarget()); });
    connect(MakeButton(kPreviousId, kPreviousStrip, 117, 250, QStringLiteral("previousButton")),
            &QAbstractButton::clicked, this, [this] { GoToPage(m_bar.PreviousTarget()); });
    connect(MakeButton(kNextId, kNextStrip, 345, 250, QStringLiteral("nextButton")),
            &QAbstractButton::clicked, this, [this] { GoToPage(m_bar.NextTarget()); });
    connect(
        MakeButton(kForwardTenId, kForwardTenStrip, 363, 250, QStringLiteral("forwardTenButton")),
        &QAbstractButton::clicked, this, [this] { GoToPage(m_bar.ForwardTenTarget()); });
    connect(MakeButton(kOpenId, kOpenStrip, 200, 269, QStringLiteral("openButton")),
            &QAbstractButton::clicked, this, &COpenFileDlg::Choose);
    connect(MakeButton(kCancelId, kCancelStrip, 240, 269, QStringLiteral("cancelButton")),
            &QAbstractButton::clicked, this, &COpenFileDlg::reject);

    // Made hidden and numbered 1 upwards; LayOutPageBar renumbers, places and shows the ones a
    // page needs.
    for (int k = 0; k < kPageButtonCount; ++k) {
        auto *button = new CPageNoButton(this);
        button->setObjectName(QStringLiteral("pageButton%1").arg(k));
        button->setProperty("controlId", kFirstPageButtonId + k);
        button->setGeometry(Units(135 + 21 * k, 250, 19, 11));
        button->SetPageNo(k + 1);
        button->hide();
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { GoToPage(button->PageNo()); });
        m_pageButtons.append(button);
    }

    // Made while the dialog is being shown, so they are not shown with it.
    for (QWidget *child :
         {static_cast<QWidget *>(m_searchEdit), static_cast<QWidget *>(m_visibility),
          static_cast<QWidget *>(m_countLabel), static_cast<QWidget *>(m_list)})
        child->show();

    m_countLabel->setText(m_bar.Label());
    m_searchEdit->setFocus();
    // The first list is requested at once, with an empty search and the first visibility entry.
    Search();
    return true;
}

void COpenFileDlg::keyPressEvent(QKeyEvent *event)
{
    // Enter searches from the search box and never ends the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    CVmPopupDialog::keyPressEvent(event);
}

void COpenFileDlg::reject()
{
    // Escape and the Cancel button both end with kCancelResult rather than QDialog::Rejected.
    done(kCancelResult);
}

void COpenFileDlg::Search()
{
    // Does nothing until OnInitDialog has built the search box.
    if (!m_searchEdit)
        return;
    Query query;
    query.search = m_searchEdit->text();
    query.visibility = m_visibility->currentData().toChar();
    // A search always asks for page 1. It becomes m_query only once answered, so paging reuses the
    // last answered query, not what the box now holds.
    StartRequest(1, query, true);
}

void COpenFileDlg::GoToPage(int page)
{
    // Any target outside 1 .. Pages() is ignored.
    if (page < 1 || page > m_bar.Pages())
        return;
    StartRequest(page, m_query, false);
}

void COpenFileDlg::StartRequest(int page, const Query &query, bool search)
{
    // A newer request supersedes one still running: its answer is dropped when it comes.
    const int serial = ++m_requestSerial;
    m_pendingRequest = serial;
    setCursor(Qt::WaitCursor);
    const std::shared_ptr<Gate> gate = m_gate;
    // The worker gets its own copy of the session and the query, so it reads no dialog members.
    const ItemBrowserSession session = m_session;
    QThreadPool::globalInstance()->start([gate, session, serial, page, query, search] {
        // Shared so the array passes through Post's copies to OnAnswer, which moves its contents
        // out.
        auto items = std::make_shared<COpenItemArray>();
        const bool ok = GetItemList(session.serviceHost, page, session.pnsCd, query.search,
                                    query.visibility, *items, session.serviceKey);
        gate->Post([=](COpenFileDlg *dialog) {
            dialog->OnAnswer(serial, page, query, search, ok, items);
        });
    });
}

void COpenFileDlg::OnAnswer(int serial, int page, const Query &query, bool search, bool ok,
                            const std::shared_ptr<COpenItemArray> &items)
{
    // Only the newest request counts. If a search (serial 1) is followed by a page click (serial
    // 2), answer 1 is dropped whenever it arrives. Once answer 2 is handled, m_pendingRequest is 0
    // and every later stray answer is dropped too.
    if (serial != m_pendingRequest)
        return;
    m_pendingRequest = 0;
    unsetCursor();

    // A failed or empty answer leaves the listed page, its label and its bar as they were, so
    // what is shown always belongs together.
    if (!ok) {
        qCWarning(lcItemBrowser) << "item list request failed for page" << page;
        if (search)
            m_searchEdit->setFocus();
        ShowMessage(LoadFailedText());
        emit ListAnswered(false);
        return;
    }
    // An empty search is shown through the empty line, but an empty page from paging is treated as
    // a failure.
    if (!search && items->IsEmpty()) {
        ShowMessage(QString::fromUtf8("목록을 불러오지 못했습니다.."));
        emit ListAnswered(false);
        return;
    }

    bool found = true;
    if (search) {
        m_query = query;
        // found is false when the search turned up nothing, which shows m_emptyLine below.
        found = m_bar.ApplySearch(items->Count(), items->totCnt, items->maxPage);
    } else {
        m_bar.ApplyPage(page, items->Count(), items->curPageNo);
    }
    m_items = std::move(*items);
    // New items come in server order, so the column sort starts over.
    m_sortColumn = 0;
    m_ascending = true;
    // Runs before FillList: it clears the cached pictures, so no row shows another page's icon.
    LoadThumbnails();
    FillList();
    m_countLabel->setText(m_bar.Label());
    LayOutPageBar();
    if (search)
        m_searchEdit->setFocus();
    m_emptyLine->setGeometry(0, 0, m_list->viewport()->width(), 3 * m_textRowHeight);
    m_emptyLine->setVisible(!found);
    emit ListAnswered(found);
}

void COpenFileDlg::FillList()
{
    m_list->setRowCount(0);
    // Rows grow to the thumbnail size only on a page that has thumbnails to show.
    const bool pictures = std::any_of(m_items.begin(), m_items.end(), [](const COpenItem *item) {
        return !item->thumbnail.isEmpty();
    });
    // With thumbnails a row is at least 36 + 4 = 40 pixels high; without them it keeps the plain
    // text height.
    m_list->verticalHeader()->setDefaultSectionSize(
        pictures ? std::max(m_textRowHeight, CItemThumbnailLoader::kBound.height() + 4)
                 : m_textRowHeight);
    m_list->setRowCount(m_items.Count());
    for (int row = 0; row < m_items.Count(); ++row) {
        const COpenItem &item = *m_items.At(row);
        const QString texts[] = {
            item.itemNm,   item.cateNm, QString::number(item.totCnt), QString::number(item.vmiCnt),
            item.statusNm, item.regDtm};
        for (int column = 0; column < 6; ++column) {
            auto *cell = new QTableWidgetItem(texts[column]);
            cell->setTextAlignment(kColumns[column].alignment);
            m_list->setItem(row, column, cell);
        }
        // A URL not yet fetched gives a null image, and the row stays without an icon until
        // OnThumbnail sets it.
        const QImage thumbnail = m_thumbnails.value(item.thumbnail);
        if (!thumbnail.isNull())
            m_list->item(row, 0)->setIcon(QIcon(QPixmap::fromImage(thumbnail)));
    }
}

void COpenFileDlg::LayOutPageBar()
{
    const int first = m_bar.FirstButtonPage();
    const int count = m_bar.ButtonCount();
    const QWidget *previous = Button(kPreviousId);
    const QWidget *next = Button(kNextId);
    const int width = m_pageButtons.first()->width();
    // ButtonsLeft places the visible buttons between Previous's right edge and Next's left edge;
    // each one then follows 2 pixels after the last.
    int x = CItemPageBar::ButtonsLeft(previous->geometry().right() + 1, next->x(), count, width);
    for (int k = 0; k < kPageButtonCount; ++k) {
        CPageNoButton *button = m_pageButtons.at(k);
        // Buttons past the page bar's count are hidden, not removed, so a later page can reuse
        // them.
        if (k >= count) {
            button->hide();
            continue;
        }
        button->SetPageNo(first + k);
        button->SetCurrent(first + k == m_bar.Current());
        button->move(x, previous->y());
        button->show();
        x += width + 2;
    }
}

void COpenFileDlg::SortBy(int section)
{
    // Only the page already held is sorted, and no request is made. Pictures are cached by URL, so
    // FillList puts them back on the moved rows.
    ToggleItemSort(section, m_sortColumn, m_ascending);
    SortItems(m_items, m_sortColumn, m_ascending);
    FillList();
}

void COpenFileDlg::Choose()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // Rows are filled in m_items order, so the row index is the item's index.
    const int row = rows.first().row();
    if (row < 0 || row >= m_items.Count())
        return;
    // A copy, so m_result stays valid after the list changes or the dialog is deleted.
    m_result = *m_items.At(row);
    done(kOpenResult);
}

void COpenFileDlg::ShowMessage(const QString &text)
{
    // Window-modal and not blocking: a list answer arrives from the event loop, and the
    // dialog's own loop carries on underneath the box.
    auto *box = new QMessageBox(QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("itemBrowserMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void COpenFileDlg::LoadThumbnails()
{
    // The new generation makes a worker still fetching for the previous page stop before its next
    // picture, and makes OnThumbnail drop what that worker already posted.
    const int generation = m_thumbnailGeneration->fetch_add(1) + 1;
    m_thumbnails.clear();
    QStringList urls;
    for (const COpenItem *item : m_items) {
        // A URL shared by several rows is fetched once and later set on every row that uses it.
        if (!item->thumbnail.isEmpty() && !urls.contains(item->thumbnail))
            urls.append(item->thumbnail);
    }
    if (urls.isEmpty())
        return;
    const std::shared_ptr<Gate> gate = m_gate;
    const std::shared_ptr<std::atomic<int>> current = m_thumbnailGeneration;
    // A single worker fetches the page's pictures one after another.
    QThreadPool::globalInstance()->start([gate, current, generation, urls] {
        for (const QString &url : urls) {
            // The page changed or the dialog went: the rest is not wanted.
            if (current->load() != generation)
                return;
            const QImage image = CItemThumbnailLoader::Fetch(url);
            // A picture that cannot be fetched or decoded is skipped, and its rows keep no icon.
            if (image.isNull())
                continue;
            gate->Post([=](COpenFileDlg *dialog) { dialog->OnThumbnail(generation, url, image); });
        }
    });
}

void COpenFileDlg::OnThumbnail(int generation, const QString &url, const QImage &image)
{
    // A picture from an earlier page or list arrives too late and is dropped.
    if (generation != m_thumbnailGeneration->load())
        return;
    m_thumbnails.insert(url, image);
    const QIcon icon(QPixmap::fromImage(image));
    // Bounded by both counts, so a table that is shorter than the items is never read past its
    // end.
    for (int row = 0; row < m_items.Count() && row < m_list->rowCount(); ++row) {
        if (m_items.At(row)->thumbnail == url && m_list->item(row, 0))
            m_list->item(row, 0)->setIcon(icon);
    }
    emit ThumbnailShown(url);
}
