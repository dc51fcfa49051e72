#pragma once

#include "UbHtmlEditView.h"
#include "VmPopupDialog.h"

#include <array>

class CUbImgButton;

// The HTML description editor: a rich-text view under six formatting buttons (bold, italic,
// underline, then left, centre and right alignment) and OK / Cancel.
//
// OK hands back the text it was given unless the user edited the document: only an edited
// document is serialised again, so opening and confirming never rewrites someone's markup. An
// empty text opens as the default document and comes back empty when left unedited.
class CHtmlDlg : public CVmPopupDialog
{
    Q_OBJECT
public:
    static constexpr int kBackgroundId = 323;
    static constexpr int kOkId = 1011;
    static constexpr int kCancelId = 1010;
    static constexpr int kOkBitmap = 226;
    static constexpr int kCancelBitmap = 225;

    explicit CHtmlDlg(const QString &html, QWidget *parent = nullptr);

    QString Html() const; // after exec() == 1

    // What an empty text opens as, with CR LF line ends.
    static QString DefaultDocument();

    void OnOk();

    CUbHtmlEditView *EditView() const { return m_view; }
    // The button that sends the command to the view.
    CUbImgButton *FormatButton(CUbHtmlEditView::Command command) const;
    CUbImgButton *OkButton() const { return m_okButton; }
    CUbImgButton *CancelButton() const { return m_cancelButton; }

protected:
    bool OnInitDialog() override;

private:
    QString m_html;
    CUbHtmlEditView *m_view = nullptr;
    std::array<CUbImgButton *, 6> m_formatButtons {};
    CUbImgButton *m_okButton = nullptr;
    CUbImgButton *m_cancelButton = nullptr;
};
