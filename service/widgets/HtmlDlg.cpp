/*
 * Builds the HTML editor popup: a fixed-size modal face with a CUbHtmlEditView filling the middle,
 * six image buttons laid out from kFormatButtons, and OK / Cancel. OnInitDialog creates every
 * control after the base initialisation and the background load. Each format button sends its
 * command to the view. OK copies the view's markup into m_html only when the view reports an edit.
 */
#include "HtmlDlg.h"

#include "UbImgButton.h"

namespace {

// The dialog's 420 x 317 dialog units at the popup font's base units.
constexpr int kWidth = 630;
constexpr int kHeight = 515;
constexpr QPoint kFirstButton(11, 33); // dialog units (7, 20)
constexpr int kAlignGap = 10; // between the character buttons and the alignment buttons
constexpr QPoint kOkPos(255, 479); // dialog units (170, 295)
constexpr QPoint kCancelPos(315, 479); // dialog units (210, 295)
// The view fills the face below the buttons and above OK / Cancel.
constexpr int kViewLeft = 8;
constexpr int kViewTop = 65;
constexpr int kViewBottom = 40;

// m_formatButtons[i] is built from kFormatButtons[i], so the table order is both the layout order
// and the index FormatButton looks up.
struct FormatButtonPlace
{
    CUbHtmlEditView::Command command;
    int bitmap;
    int controlId;
    const char *name;
};

// In the order they are laid out.
constexpr FormatButtonPlace kFormatButtons[] = {
    {CUbHtmlEditView::Bold, 317, 1092, "bold"},
    {CUbHtmlEditView::Italic, 318, 1094, "italic"},
    {CUbHtmlEditView::Underline, 322, 1093, "underline"},
    {CUbHtmlEditView::AlignLeft, 320, 1095, "alignLeft"},
    {CUbHtmlEditView::AlignCentre, 319, 1096, "alignCentre"},
    {CUbHtmlEditView::AlignRight, 321, 1097, "alignRight"},
};

} // namespace

CHtmlDlg::CHtmlDlg(const QString &html, QWidget *parent)
    : CVmPopupDialog(parent)
    , m_html(html)
{
    setObjectName(QStringLiteral("htmlDialog"));
    setModal(true);
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QStringLiteral("HTML Editor"));
}

QString CHtmlDlg::DefaultDocument()
{
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
                          "<HTML><HEAD>\r\n"
                          "<META content=\"text/html; charset=utf-8\" http-equiv=Content-Type>\r\n"
                          "<META name=GENERATOR content=\"MSHTML 8.00.7600.16968\"></HEAD>\r\n"
                          "<BODY>\r\n"
                          "</BODY></HTML>\r\n");
}

QString CHtmlDlg::Html() const
{
    return m_html;
}

CUbImgButton *CHtmlDlg::FormatButton(CUbHtmlEditView::Command command) const
{
    // Relies on both arrays sharing indices; before OnInitDialog every slot is null, so any
    // command gives null.
    for (size_t i = 0; i < m_formatButtons.size(); ++i) {
        if (kFormatButtons[i].command == command)
            return m_formatButtons[i];
    }
    return nullptr;
}

bool CHtmlDlg::OnInitDialog()
{
    CVmPopupDialog::OnInitDialog();
    LoadBackground(kBackgroundId);
    SetTitle(QStringLiteral("HTML Editor"));

    m_view = new CUbHtmlEditView(this);
    // width() is kWidth after setFixedSize, so the view is 630 - 16 = 614 wide and 515 - 65 - 40 =
    // 410 high.
    m_view->setGeometry(kViewLeft, kViewTop, width() - 2 * kViewLeft,
                        height() - kViewTop - kViewBottom);
    // m_html itself stays empty here, and that empty text is what OnOk keeps when the view is left
    // unedited.
    m_view->LoadHtml(m_html.isEmpty() ? DefaultDocument() : m_html);

    int x = kFirstButton.x();
    for (size_t i = 0; i < m_formatButtons.size(); ++i) {
        const FormatButtonPlace &entry = kFormatButtons[i];
        // The gap is added once, before the first alignment button. Bold, italic and underline sit
        // flush from x = 11, and the alignment group starts 10 pixels after underline's right
        // edge.
        if (entry.command == CUbHtmlEditView::AlignLeft)
            x += kAlignGap;
        auto *button = new CUbImgButton(this);
        button->setObjectName(QLatin1String(entry.name));
        button->SetControlId(entry.controlId);
        // The view keeps the focus and with it the selection the button works on.
        button->setFocusPolicy(Qt::NoFocus);
        button->SetBitmap(entry.bitmap, x, kFirstButton.y());
        x += button->width();
        const CUbHtmlEditView::Command command = entry.command;
        connect(button, &QAbstractButton::clicked, this, [this, command] {
            m_view->ExecCommand(command);
            // Focus returns to the view after each command, so typing carries on in the document.
            m_view->setFocus();
        });
        m_formatButtons[i] = button;
        button->show();
    }

    m_okButton = new CUbImgButton(this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->SetControlId(kOkId);
    m_okButton->SetBitmap(kOkBitmap, kOkPos.x(), kOkPos.y());
    m_cancelButton = new CUbImgButton(this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->SetControlId(kCancelId);
    m_cancelButton->SetBitmap(kCancelBitmap, kCancelPos.x(), kCancelPos.y());
    connect(m_okButton, &QAbstractButton::clicked, this, &CHtmlDlg::OnOk);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);

    m_view->show();
    m_okButton->show();
    m_cancelButton->show();
    m_view->setFocus();
    return true;
}

void CHtmlDlg::OnOk()
{
    // m_view is still null if OnOk runs before OnInitDialog; the given text is then kept.
    if (m_view && m_view->IsEdited())
        m_html = m_view->SaveHtml();
    accept();
}
