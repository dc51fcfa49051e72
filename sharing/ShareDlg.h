#pragma once

#include "EmbedCodes.h"
#include "VmPopupDialog.h"

class CUbImgButton;
class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

// The share dialog of an uploaded product: the product page address, a link button, the embed
// codes of the full and the mini viewer and an <iframe> of the HTML5 viewer page, each with a
// button that copies it to the clipboard as plain text. It has no result; Escape, the close
// cross and "닫기" close it.
//
// A preset size radio button or a custom width and height picks each viewer's size. A custom
// size counts on every edit and is applied again before a copy, so what was typed is what is
// copied; a custom value below 1 (or no number) leaves the code as it was, and one above 4096
// is taken as 4096. The HTML5 viewer follows the full viewer's size.
//
// When the service gave values that cannot go into a page (see CEmbedCodes), the codes they
// would be in stay empty and their copy buttons are disabled.
class CShareDlg : public CVmPopupDialog
{
    Q_OBJECT
public:
    static constexpr int kBackgroundId = 260;
    static constexpr int kCopyStrip = 268;
    static constexpr int kCloseStrip = 269;
    // The top of the face that drags the window.
    static constexpr int kDragBandHeight = 23;

    // Control ids of the layout.
    static constexpr int kLinkStyle1Id = 1103; // … 1105
    static constexpr int kCopyLinkId = 1111;
    static constexpr int kUrlBoxId = 1026;
    static constexpr int kCopyUrlId = 1112;
    static constexpr int kViewerBoxId = 1027;
    static constexpr int kCopyViewerId = 1113;
    static constexpr int kViewerSize1Id = 1106; // … 1109
    static constexpr int kViewerWidthId = 1028;
    static constexpr int kViewerHeightId = 1029;
    static constexpr int kMiniBoxId = 1030;
    static constexpr int kCopyMiniId = 1117;
    static constexpr int kMiniSize1Id = 1114; // … 1116
    static constexpr int kMiniWidthId = 1031;
    static constexpr int kMiniHeightId = 1032;
    static constexpr int kHtml5BoxId = 1033;
    static constexpr int kCopyHtml5Id = 1118;
    static constexpr int kCloseId = 1011;

    // Custom choices: 4 from the width edit, 5 from the height edit; the mini viewer's is 3.
    static constexpr int kViewerCustomWidth = 4;
    static constexpr int kViewerCustomHeight = 5;
    static constexpr int kMiniCustom = 3;

    explicit CShareDlg(const ShareTarget &target, QWidget *parent = nullptr);

    // Choice 0 … 3 picks a preset size; 4 and 5 read the custom edits. A custom size that is
    // not a number of at least 1 changes nothing.
    void ShowViewerCode(int choice);
    // Choice 0 … 2 picks a preset size; 3 reads the custom edits.
    void ShowMiniViewerCode(int choice);

    int ViewerChoice() const { return m_viewerChoice; }
    int MiniViewerChoice() const { return m_miniChoice; }
    QSize ViewerSize() const { return m_viewerSize; }
    QSize MiniViewerSize() const { return m_miniSize; }

    QString UrlText() const;
    QString ViewerCodeText() const;
    QString MiniViewerCodeText() const;
    QString Html5CodeText() const;
    // The link button code of the chosen style; empty when none is chosen.
    QString LinkButtonCode() const;

    // The copy commands; each puts its text on the clipboard (nothing when it is empty).
    void CopyLinkButton();
    void CopyUrl();
    void CopyViewerCode();
    void CopyMiniViewerCode();
    void CopyHtml5Code();

    // The controls, for the owner's tests.
    QRadioButton *LinkStyleButton(int style) const; // 1 … 3
    QRadioButton *ViewerSizeButton(int choice) const; // 0 … 3
    QRadioButton *MiniSizeButton(int choice) const; // 0 … 2
    QLineEdit *UrlBox() const { return m_urlBox; }
    QPlainTextEdit *ViewerBox() const { return m_viewerBox; }
    QPlainTextEdit *MiniViewerBox() const { return m_miniBox; }
    QPlainTextEdit *Html5Box() const { return m_html5Box; }
    QLineEdit *ViewerWidthEdit() const { return m_viewerWidth; }
    QLineEdit *ViewerHeightEdit() const { return m_viewerHeight; }
    QLineEdit *MiniWidthEdit() const { return m_miniWidth; }
    QLineEdit *MiniHeightEdit() const { return m_miniHeight; }
    CUbImgButton *CopyLinkButtonButton() const { return m_copyLink; }
    CUbImgButton *CopyUrlButton() const { return m_copyUrl; }
    CUbImgButton *CopyViewerButton() const { return m_copyViewer; }
    CUbImgButton *CopyMiniButton() const { return m_copyMini; }
    CUbImgButton *CopyHtml5Button() const { return m_copyHtml5; }
    CUbImgButton *CloseCommandButton() const { return m_close; }

    bool IsCaptionPoint(const QPoint &clientPoint) const override;

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPlainTextEdit *AddCodeBox(int id, const QRect &rect);
    QLineEdit *AddSizeEdit(int id, const QPoint &at, int value);
    CUbImgButton *AddCopyButton(int id, int x, int y);
    QButtonGroup *AddRadios(int firstId, const QList<QPair<QPoint, QString>> &places);
    // Checks the button of the group whose index is choice; none for any other choice.
    static void CheckOnly(QButtonGroup *group, int choice);
    static void ShowCode(QPlainTextEdit *box, const QString &code);
    void UpdateCopyButtons();
    // Applies a custom size whose edit still has the focus, so a copy takes what was typed.
    void ApplyFocusedCustomSize();
    void Copy(const QString &text);

    CEmbedCodes m_codes;
    int m_viewerChoice = 0;
    int m_miniChoice = 0;
    QSize m_viewerSize;
    QSize m_miniSize;

    QButtonGroup *m_linkStyles = nullptr;
    QButtonGroup *m_viewerSizes = nullptr;
    QButtonGroup *m_miniSizes = nullptr;
    QLineEdit *m_urlBox = nullptr;
    QPlainTextEdit *m_viewerBox = nullptr;
    QPlainTextEdit *m_miniBox = nullptr;
    QPlainTextEdit *m_html5Box = nullptr;
    QLineEdit *m_viewerWidth = nullptr;
    QLineEdit *m_viewerHeight = nullptr;
    QLineEdit *m_miniWidth = nullptr;
    QLineEdit *m_miniHeight = nullptr;
    CUbImgButton *m_copyLink = nullptr;
    CUbImgButton *m_copyUrl = nullptr;
    CUbImgButton *m_copyViewer = nullptr;
    CUbImgButton *m_copyMini = nullptr;
    CUbImgButton *m_copyHtml5 = nullptr;
    CUbImgButton *m_close = nullptr;
};
