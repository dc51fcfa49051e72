/*
 * Builds the share dialog over a skin picture: a read-only product address, link-button styles,
 * and viewer, mini-viewer and HTML5 codes that m_codes makes for the chosen size. Choosing a
 * preset radio, or typing in or leaving a custom width or height field, calls ShowViewerCode or
 * ShowMiniViewerCode. These store the size, check the matching radio, rewrite the code boxes and
 * enable each copy button by whether its text is empty. A copy button first applies a custom size
 * that is still being typed, then puts the box's text on the clipboard as plain text. The HTML5
 * code follows the viewer's size.
 */
#include "ShareDlg.h"

#include "UbImgButton.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace {

// The face when the skin has no share picture: the layout's own size.
const QSize kFallbackSize(540, 610);
// These sizes are used only when SetBitmap finds no strip for the button.
const QSize kCopySize(60, 22);
const QSize kCloseSize(72, 26);
const QSize kRadioSize(88, 16);
const QSize kSizeEditSize(55, 17);
// The code boxes share this width and the left edge 136 with the address box, so they line up
// under it.
const int kCodeBoxWidth = 285;
const int kCodeBoxHeight = 50;

QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// For example, QSize(320, 240) is shown as "320 × 240".
QString SizeCaption(QSize size)
{
    return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
}

} // namespace

CShareDlg::CShareDlg(const ShareTarget &target, QWidget *parent)
    : CVmPopupDialog(parent)
    , m_codes(target)
{
    setObjectName(QStringLiteral("shareDialog"));
    setModal(true);
    setWindowTitle(Text("퍼가기"));
    setFont(QFont(QStringLiteral("MS Shell Dlg"), 8));
    // The controls and codes exist from the start so the owner (and a test) can read them
    // before showing.
    EnsureInitialised();
}

bool CShareDlg::OnInitDialog()
{
    CVmPopupDialog::OnInitDialog();
    // The picture carries the title and the labels.
    LoadBackground(kBackgroundId);
    // The picture's own size fixes the dialog; without a picture the dialog is 540 × 610.
    setFixedSize(BackgroundImage().isNull() ? kFallbackSize : BackgroundImage().size());

    // Group ids run 0 to 2 while control ids start at kLinkStyle1Id; LinkButtonCode adds one to
    // the checked group id, so the styles it asks for are 1 to 3.
    m_linkStyles = AddRadios(kLinkStyle1Id,
                             {{QPoint(136, 56), Text("스타일 1")},
                              {QPoint(235, 56), Text("스타일 2")},
                              {QPoint(345, 56), Text("스타일 3")}});
    m_copyLink = AddCopyButton(kCopyLinkId, 433, 52);

    m_urlBox = new QLineEdit(this);
    m_urlBox->setObjectName(QStringLiteral("edit%1").arg(kUrlBoxId));
    m_urlBox->setProperty("controlId", kUrlBoxId);
    m_urlBox->setReadOnly(true);
    m_urlBox->setGeometry(136, 95, kCodeBoxWidth, 18);
    m_copyUrl = AddCopyButton(kCopyUrlId, 433, 91);

    m_viewerBox = AddCodeBox(kViewerBoxId, QRect(136, 127, kCodeBoxWidth, kCodeBoxHeight));
    m_copyViewer = AddCopyButton(kCopyViewerId, 433, 141);
    QList<QPair<QPoint, QString>> viewerPlaces;
    // The loops index these arrays by the preset counts, so kViewerPresets must stay at four or
    // fewer, and kMiniViewerPresets at three or fewer.
    const QPoint viewerAt[] = {{155, 230}, {245, 230}, {155, 260}, {245, 260}};
    for (int i = 0; i < CEmbedCodes::kViewerPresets; ++i)
        viewerPlaces.append({viewerAt[i], SizeCaption(CEmbedCodes::ViewerPreset(i))});
    // Each radio's group id is its preset index, and that index is the choice idClicked passes to
    // ShowViewerCode.
    m_viewerSizes = AddRadios(kViewerSize1Id, viewerPlaces);
    // Both custom fields start at 500; the mini fields start at 250.
    m_viewerWidth = AddSizeEdit(kViewerWidthId, QPoint(396, 241), 500);
    m_viewerHeight = AddSizeEdit(kViewerHeightId, QPoint(396, 264), 500);

    m_miniBox = AddCodeBox(kMiniBoxId, QRect(136, 313, kCodeBoxWidth, kCodeBoxHeight));
    m_copyMini = AddCopyButton(kCopyMiniId, 433, 326);
    QList<QPair<QPoint, QString>> miniPlaces;
    const QPoint miniAt[] = {{155, 416}, {244, 416}, {155, 446}};
    for (int i = 0; i < CEmbedCodes::kMiniViewerPresets; ++i)
        miniPlaces.append({miniAt[i], SizeCaption(CEmbedCodes::MiniViewerPreset(i))});
    m_miniSizes = AddRadios(kMiniSize1Id, miniPlaces);
    m_miniWidth = AddSizeEdit(kMiniWidthId, QPoint(396, 426), 250);
    m_miniHeight = AddSizeEdit(kMiniHeightId, QPoint(396, 451), 250);

    m_html5Box = AddCodeBox(kHtml5BoxId, QRect(136, 492, kCodeBoxWidth, kCodeBoxHeight));
    m_copyHtml5 = AddCopyButton(kCopyHtml5Id, 433, 506);

    m_close = new CUbImgButton(this);
    m_close->setObjectName(QStringLiteral("closeCommandButton"));
    m_close->SetControlId(kCloseId);
    m_close->setFocusPolicy(Qt::NoFocus);
    if (!m_close->SetBitmap(kCloseStrip, 234, 569))
        m_close->setGeometry(QRect(QPoint(234, 569), kCloseSize));
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);

    connect(m_copyLink, &QAbstractButton::clicked, this, &CShareDlg::CopyLinkButton);
    connect(m_copyUrl, &QAbstractButton::clicked, this, &CShareDlg::CopyUrl);
    connect(m_copyViewer, &QAbstractButton::clicked, this, &CShareDlg::CopyViewerCode);
    connect(m_copyMini, &QAbstractButton::clicked, this, &CShareDlg::CopyMiniViewerCode);
    connect(m_copyHtml5, &QAbstractButton::clicked, this, &CShareDlg::CopyHtml5Code);
    connect(m_viewerSizes, &QButtonGroup::idClicked, this, &CShareDlg::ShowViewerCode);
    connect(m_miniSizes, &QButtonGroup::idClicked, this, &CShareDlg::ShowMiniViewerCode);
    // A style change only re-enables the copy-link button; the link code is built when it is
    // copied.
    connect(m_linkStyles, &QButtonGroup::idClicked, this, &CShareDlg::UpdateCopyButtons);
    // Every keystroke counts, so a size typed and copied at once is the size copied.
    connect(m_viewerWidth, &QLineEdit::textEdited, this,
            [this] { ShowViewerCode(kViewerCustomWidth); });
    connect(m_viewerHeight, &QLineEdit::textEdited, this,
            [this] { ShowViewerCode(kViewerCustomHeight); });
    for (QLineEdit *edit : {m_miniWidth, m_miniHeight})
        connect(edit, &QLineEdit::textEdited, this, [this] { ShowMiniViewerCode(kMiniCustom); });

    // Set before the first UpdateCopyButtons runs, so the copy-address button starts enabled; the
    // cursor at 0 shows the start of a long address.
    m_urlBox->setText(m_codes.ProductPageUrl());
    m_urlBox->setCursorPosition(0);
    CheckOnly(m_linkStyles, 0);
    // Preset 0 of each viewer is chosen first; these calls also fill the code boxes and set every
    // copy button.
    ShowViewerCode(0);
    ShowMiniViewerCode(0);

    // Made while the dialog may already be showing, so they are shown here.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->show();
    return true;
}

QButtonGroup *CShareDlg::AddRadios(int firstId, const QList<QPair<QPoint, QString>> &places)
{
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < places.size(); ++i) {
        auto *radio = new QRadioButton(places.at(i).second, this);
        radio->setObjectName(QStringLiteral("radio%1").arg(firstId + i));
        radio->setProperty("controlId", firstId + i);
        radio->setGeometry(QRect(places.at(i).first, kRadioSize));
        // Group ids are 0-based and match the preset index, while object names and controlId use
        // firstId + i.
        group->addButton(radio, i);
    }
    return group;
}

QPlainTextEdit *CShareDlg::AddCodeBox(int id, const QRect &rect)
{
    auto *box = new QPlainTextEdit(this);
    box->setObjectName(QStringLiteral("edit%1").arg(id));
    box->setProperty("controlId", id);
    box->setReadOnly(true);
    // Codes are one long line; they wrap anywhere so the whole code shows in the box.
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAnywhere);
    box->setGeometry(rect);
    return box;
}

QLineEdit *CShareDlg::AddSizeEdit(int id, const QPoint &at, int value)
{
    auto *edit = new QLineEdit(QString::number(value), this);
    edit->setObjectName(QStringLiteral("edit%1").arg(id));
    edit->setProperty("controlId", id);
    // Five characters at most.
    edit->setMaxLength(5);
    edit->setGeometry(QRect(at, kSizeEditSize));
    // The dialog watches each size field, so eventFilter sees it lose focus and applies the size.
    edit->installEventFilter(this);
    return edit;
}

CUbImgButton *CShareDlg::AddCopyButton(int id, int x, int y)
{
    auto *button = new CUbImgButton(this);
    button->setObjectName(QStringLiteral("copyButton%1").arg(id));
    button->SetControlId(id);
    // A copy must not take the focus from a custom size being typed.
    button->setFocusPolicy(Qt::NoFocus);
    if (!button->SetBitmap(kCopyStrip, x, y))
        button->setGeometry(QRect(QPoint(x, y), kCopySize));
    return button;
}

void CShareDlg::CheckOnly(QButtonGroup *group, int choice)
{
    // An exclusive group keeps one button checked; clearing them all needs it open for a moment.
    group->setExclusive(false);
    // A choice that matches no button in the group leaves every button clear.
    for (QAbstractButton *button : group->buttons())
        button->setChecked(group->id(button) == choice);
    group->setExclusive(true);
}

void CShareDlg::ShowCode(QPlainTextEdit *box, const QString &code)
{
    // An unchanged code is not set again, so the box keeps its cursor and scroll position while
    // the user types.
    if (box->toPlainText() != code)
        box->setPlainText(code);
}

void CShareDlg::ShowViewerCode(int choice)
{
    // A choice that is not a preset gives an invalid size, which switches to the typed fields.
    QSize size = CEmbedCodes::ViewerPreset(choice);
    if (!size.isValid()) {
        const std::optional<int> width = CEmbedCodes::ParseSize(m_viewerWidth->text());
        const std::optional<int> height = CEmbedCodes::ParseSize(m_viewerHeight->text());
        // If either field does not parse, nothing changes: the earlier code, radio and size stay.
        if (!width || !height)
            return;
        size = QSize(*width, *height);
        // Any choice that is not a preset becomes one of the two custom ids; only
        // kViewerCustomHeight is kept as it is.
        choice = choice == kViewerCustomHeight ? kViewerCustomHeight : kViewerCustomWidth;
    }
    m_viewerChoice = choice;
    // The same size drives the viewer code and the HTML5 code.
    m_viewerSize = size;
    CheckOnly(m_viewerSizes, choice);
    ShowCode(m_viewerBox, m_codes.ViewerCode(size));
    ShowCode(m_html5Box, m_codes.Html5ViewerCode(size));
    UpdateCopyButtons();
}

void CShareDlg::ShowMiniViewerCode(int choice)
{
    QSize size = CEmbedCodes::MiniViewerPreset(choice);
    if (!size.isValid()) {
        const std::optional<int> width = CEmbedCodes::ParseSize(m_miniWidth->text());
        const std::optional<int> height = CEmbedCodes::ParseSize(m_miniHeight->text());
        if (!width || !height)
            return;
        size = QSize(*width, *height);
        // Both mini fields share one custom id.
        choice = kMiniCustom;
    }
    m_miniChoice = choice;
    m_miniSize = size;
    CheckOnly(m_miniSizes, choice);
    ShowCode(m_miniBox, m_codes.MiniViewerCode(size));
    UpdateCopyButtons();
}

void CShareDlg::UpdateCopyButtons()
{
    // The link code is rebuilt from the checked style each time.
    m_copyLink->setEnabled(!LinkButtonCode().isEmpty());
    m_copyUrl->setEnabled(!m_urlBox->text().isEmpty());
    m_copyViewer->setEnabled(!m_viewerBox->toPlainText().isEmpty());
    m_copyMini->setEnabled(!m_miniBox->toPlainText().isEmpty());
    m_copyHtml5->setEnabled(!m_html5Box->toPlainText().isEmpty());
}

QString CShareDlg::UrlText() const
{
    return m_urlBox->text();
}

QString CShareDlg::ViewerCodeText() const
{
    return m_viewerBox->toPlainText();
}

QString CShareDlg::MiniViewerCodeText() const
{
    return m_miniBox->toPlainText();
}

QString CShareDlg::Html5CodeText() const
{
    return m_html5Box->toPlainText();
}

QString CShareDlg::LinkButtonCode() const
{
    // Group id 0, 1 or 2 asks for style 1, 2 or 3.
    return m_codes.LinkButtonCode(m_linkStyles->checkedId() + 1);
}

QRadioButton *CShareDlg::LinkStyleButton(int style) const
{
    // This reverses LinkButtonCode's mapping: style 1 is group id 0.
    return qobject_cast<QRadioButton *>(m_linkStyles->button(style - 1));
}

QRadioButton *CShareDlg::ViewerSizeButton(int choice) const
{
    return qobject_cast<QRadioButton *>(m_viewerSizes->button(choice));
}

QRadioButton *CShareDlg::MiniSizeButton(int choice) const
{
    return qobject_cast<QRadioButton *>(m_miniSizes->button(choice));
}

void CShareDlg::ApplyFocusedCustomSize()
{
    // The copy buttons never take focus, so the field being typed still has focus when a copy is
    // clicked, and its size is applied before the copy.
    const QWidget *focused = focusWidget();
    if (focused == m_viewerWidth)
        ShowViewerCode(kViewerCustomWidth);
    else if (focused == m_viewerHeight)
        ShowViewerCode(kViewerCustomHeight);
    else if (focused == m_miniWidth || focused == m_miniHeight)
        ShowMiniViewerCode(kMiniCustom);
}

void CShareDlg::Copy(const QString &text)
{
    // Empty text leaves the clipboard as it was.
    if (text.isEmpty())
        return;
    // Plain text only: pages take the code as typed, never as formatted text.
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void CShareDlg::CopyLinkButton()
{
    Copy(LinkButtonCode());
}

void CShareDlg::CopyUrl()
{
    Copy(UrlText());
}

void CShareDlg::CopyViewerCode()
{
    // Applied first, so the size just typed is the one copied even without leaving the field.
    ApplyFocusedCustomSize();
    Copy(ViewerCodeText());
}

void CShareDlg::CopyMiniViewerCode()
{
    ApplyFocusedCustomSize();
    Copy(MiniViewerCodeText());
}

void CShareDlg::CopyHtml5Code()
{
    ApplyFocusedCustomSize();
    Copy(Html5CodeText());
}

bool CShareDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving a custom size picks it, as the layout has always done; switching to another
    // window or a menu is not leaving it.
    if (event->type() == QEvent::FocusOut) {
        // Focus lost to another window or to a popup menu leaves the typed size pending.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == m_viewerWidth)
                ShowViewerCode(kViewerCustomWidth);
            else if (watched == m_viewerHeight)
                ShowViewerCode(kViewerCustomHeight);
            else if (watched == m_miniWidth || watched == m_miniHeight)
                ShowMiniViewerCode(kMiniCustom);
            // A size past the bound was taken as the bound; the field says so once left.
            if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
                // The field is rewritten only when its trimmed text differs from the parsed
                // number, so surrounding spaces alone change nothing; text that does not parse is
                // left as typed.
                const std::optional<int> size = CEmbedCodes::ParseSize(edit->text());
                if (size && edit->text().trimmed() != QString::number(*size))
                    edit->setText(QString::number(*size));
            }
        }
    }
    // The focus event is never consumed here; the base filter still sees it and decides the
    // result.
    return CVmPopupDialog::eventFilter(watched, event);
}

bool CShareDlg::IsCaptionPoint(const QPoint &clientPoint) const
{
    // Only the top band, kDragBandHeight pixels high, counts as caption; points above the dialog
    // (y below 0) do not.
    return clientPoint.y() >= 0 && clientPoint.y() < kDragBandHeight;
}
