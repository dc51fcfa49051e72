#pragma once

#include "CategoryArray.h"
#include "ItemInfo.h"
#include "VmPopupDialog.h"

#include <array>
#include <functional>

class CUbImgButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

// Where the dialog loads the category tree from.
struct ItemInfoSession
{
    QString serviceHost;
    QString pnsCd;
};

// The item information dialog: title, the categories chosen from the service's three-level
// category tree, link, search tags, content text and the HTML description of a product header.
// It edits its own copy of the header; after exec() == 1 Header() holds the edited values.
//
// The three combo boxes offer the categories of one level each, loaded from the service when
// the level above changes selection. Add takes the deepest selected category; every chosen
// category is one row of the list, in the same order, so a row's index is its category's.
// A chosen category is stored with its display path, the level names joined with "|" (a "|" in
// a name is written as the full-width bar, see CItemInfoRules::PathPiece).
class CItemInfoDlg : public CVmPopupDialog
{
    Q_OBJECT
public:
    static constexpr int kBackgroundId = 271;
    static constexpr int kLevels = 3;

    // header: a copy of the product's header; the dialog edits its own copy.
    CItemInfoDlg(const CItemInfo &header, const ItemInfoSession &session,
                 QWidget *parent = nullptr);
    ~CItemInfoDlg() override;

    const CItemInfo &Header() const; // after exec() == 1: the edited header

    static QString LinkHint();

    // Runs the HTML editor on the text and stores its result there; false when cancelled.
    // Runs CHtmlDlg unless replaced.
    std::function<bool(QString &html)> editHtml;

    void OnAdd();
    void OnDelete();
    void OnHtml();
    void OnOk();

    QLineEdit *TitleEdit() const { return m_title; }
    QComboBox *Combo(int level) const { return m_combos.at(static_cast<size_t>(level)); }
    QTableWidget *ChosenList() const { return m_list; }
    QLineEdit *LinkEdit() const { return m_link; }
    QLineEdit *TagsEdit() const { return m_tags; }
    QPlainTextEdit *ContentEdit() const { return m_content; }
    CUbImgButton *AddButton() const { return m_addButton; }
    CUbImgButton *DeleteButton() const { return m_deleteButton; }
    CUbImgButton *HtmlButton() const { return m_htmlButton; }
    CUbImgButton *OkButton() const { return m_okButton; }
    CUbImgButton *CancelButton() const { return m_cancelButton; }

protected:
    bool OnInitDialog() override;

private:
    // Says why an entry was not taken (a warning box).
    void Refuse(const QString &text);
    void CreateControls();
    // Loads the level's categories below the selection of the level above (level 0: the top)
    // into its combo box, then the levels below it.
    void LoadLevel(int level);
    void AddRow(const QStringList &columns);
    const CCategory *Selected(int level) const;

    CItemInfo m_header;
    ItemInfoSession m_session;
    std::array<CCategoryArray, kLevels> m_levels;
    CCategoryArray m_chosen;

    QLineEdit *m_title = nullptr;
    std::array<QComboBox *, kLevels> m_combos {};
    QTableWidget *m_list = nullptr;
    QLineEdit *m_link = nullptr;
    QLineEdit *m_tags = nullptr;
    QPlainTextEdit *m_content = nullptr;
    CUbImgButton *m_addButton = nullptr;
    CUbImgButton *m_deleteButton = nullptr;
    CUbImgButton *m_htmlButton = nullptr;
    CUbImgButton *m_okButton = nullptr;
    CUbImgButton *m_cancelButton = nullptr;
};
