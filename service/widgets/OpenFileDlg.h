#pragma once

#include "ItemPageBar.h"
#include "OpenItem.h"
#include "OpenItemArray.h"
#include "VmPopupDialog.h"

#include <QChar>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

class CPageNoButton;
class CUbImgButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

// Who browses: the editor's service host ("host[:port]", no scheme), the signed-in user, the
// partner code and the user's service key (with it the service lists private and temporarily
// saved items and their viewer keys too).
struct ItemBrowserSession
{
    QString serviceHost;
    QString userId;
    QString pnsCd;
    QString serviceKey;
};

// The server item browser: searches the user's items on the service by title and visibility,
// lists one page of 15 with their thumbnails, pages through the result, sorts a page by any
// column and ends with the chosen item.
//
// exec() returns kOpenResult (1) with SelectedItem() holding the choice, or kCancelResult (2).
// List requests and thumbnails are fetched on worker threads; the dialog shows a wait cursor
// meanwhile and may be closed at any time, an answer arriving afterwards is dropped.
class COpenFileDlg : public CVmPopupDialog
{
    Q_OBJECT
public:
    static constexpr int kBackgroundId = 312;
    static constexpr int kOpenResult = 1;
    static constexpr int kCancelResult = 2;

    static constexpr int kSearchEditId = 1026;
    static constexpr int kSearchId = 1092;
    static constexpr int kVisibilityId = 1105;
    static constexpr int kCountLabelId = 1121;
    static constexpr int kListId = 1040;
    static constexpr int kBackTenId = 1093;
    static constexpr int kPreviousId = 1094;
    static constexpr int kNextId = 1095;
    static constexpr int kForwardTenId = 1096;
    static constexpr int kFirstPageButtonId = 1122; // … 1131
    static constexpr int kOpenId = 1005;
    static constexpr int kCancelId = 1010;
    static constexpr int kPageButtonCount = 10;

    explicit COpenFileDlg(const ItemBrowserSession &session, QWidget *parent = nullptr);
    ~COpenFileDlg() override;

    // The chosen item after exec() returned kOpenResult; an empty item otherwise.
    COpenItem SelectedItem() const { return m_result; }

    QLineEdit *SearchEdit() const { return m_searchEdit; }
    QComboBox *VisibilityBox() const { return m_visibility; }
    QLabel *CountLabel() const { return m_countLabel; }
    // "등록된 파일이 없습니다." over the list, shown while a search found nothing.
    QLabel *EmptyLine() const { return m_emptyLine; }
    QTableWidget *List() const { return m_list; }
    // Page button 0 … 9; null before the dialog is initialised.
    CPageNoButton *PageButton(int index) const;
    // The image button with that control id (search, paging, open, cancel); null for others.
    CUbImgButton *Button(int controlId) const;
    const CItemPageBar &PageBar() const { return m_bar; }
    const COpenItemArray &Items() const { return m_items; }
    bool IsBusy() const { return m_pendingRequest != 0; }

    // Cancel, the close cross and Escape: ends with kCancelResult.
    void reject() override;

signals:
    // A list answer was dealt with: true when items are listed now, false when nothing was found
    // or it ended with a message.
    void ListAnswered(bool listed);
    // The thumbnail from that address is now shown on its rows.
    void ThumbnailShown(const QString &url);

protected:
    bool OnInitDialog() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Query
    {
        QString search;
        QChar visibility = u'A';
    };
    struct Gate;

    void Search();
    void GoToPage(int page);
    void StartRequest(int page, const Query &query, bool search);
    void OnAnswer(int serial, int page, const Query &query, bool search, bool ok,
                  const std::shared_ptr<COpenItemArray> &items);
    void FillList();
    void LayOutPageBar();
    void SortBy(int section);
    void Choose();
    void ShowMessage(const QString &text);
    void LoadThumbnails();
    void OnThumbnail(int generation, const QString &url, const QImage &image);
    CUbImgButton *MakeButton(int controlId, int strip, int x, int y, const QString &name);

    ItemBrowserSession m_session;
    std::shared_ptr<Gate> m_gate;
    std::shared_ptr<std::atomic<int>> m_thumbnailGeneration;

    QLineEdit *m_searchEdit = nullptr;
    QComboBox *m_visibility = nullptr;
    QLabel *m_countLabel = nullptr;
    QLabel *m_emptyLine = nullptr;
    QTableWidget *m_list = nullptr;
    QList<CPageNoButton *> m_pageButtons;
    QHash<int, CUbImgButton *> m_buttons;

    COpenItemArray m_items;
    COpenItem m_result;
    CItemPageBar m_bar;
    // What the listed result was searched with; paging keeps to it whatever the box shows now.
    Query m_query;
    int m_sortColumn = 0;
    bool m_ascending = true;
    int m_requestSerial = 0;
    int m_textRowHeight = 0;
    int m_pendingRequest = 0; // serial of the request whose answer is awaited, 0 for none
    QHash<QString, QImage> m_thumbnails; // by address, for the listed page
};
