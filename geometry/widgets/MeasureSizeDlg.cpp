/*
 * Asks for the real length of a measuring line in mm or inch, typed or taken from earlier lengths,
 * and shows live what that length means for the whole photograph. The constructor copies the
 * history into plain entries and builds the controls at once. OnInitDialog connects the edit field
 * and the unit combo to UpdateInfo, so every keystroke, unit change or SetLine call recomputes the
 * info label. OnOK is reached by the OK button or by Return/Enter. It parses the text again with
 * the current unit, and only then stores the length and unit and ends with Confirmed.
 */
#include "MeasureSizeDlg.h"

#include "LengthInput.h"
#include "MeasureSizeArray.h"
#include "UbImgButton.h"
#include "WindowPrompts.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>

namespace {

// The dialog's 173 x 142 dialog units at the popup font's base units.
constexpr int kWidth = 260;
constexpr int kHeight = 231;
constexpr int kTitleLeft = 25;

// Rounds points times dpi over 72 half up by adding 36 before the division: 9 pt at 96 dpi gives
// 900 / 72 = 12, and at 120 dpi gives 1116 / 72 = 15. The result is at least 1, so a zero dpi
// still yields a font size.
int PixelsForPoints(int points, int dpi)
{
    return std::max(1, (points * dpi + 36) / 72);
}

} // namespace

// Any unit other than Inch is stored as millimetres, so Unit() and the combo index only ever meet
// those two values.
CMeasureSizeDlg::CMeasureSizeDlg(double length, int unit, bool vertical,
                                 const CMeasureSizeArray &history, QWidget *parent)
    : CVmPopupDialog(parent)
    , m_header(vertical ? QString::fromUtf8("실물 세로크기 입력")
                        : QString::fromUtf8("실물 가로크기 입력"))
    , m_length(length)
    , m_unit(unit == CMeasureSize::Inch ? CMeasureSize::Inch : CMeasureSize::Millimetre)
{
    setObjectName(QStringLiteral("measureSizeDialog"));
    setModal(true);
    setFixedSize(kWidth, kHeight);
    setWindowTitle(m_header);
    // The history is copied into value entries, so the caller's array is not kept after
    // construction.
    for (const CMeasureSize *entry : history)
        m_history.append({entry->Length, entry->Unit});
    // The controls exist from the start so the owner can preset them before showing.
    EnsureInitialised();
}

bool CMeasureSizeDlg::OnInitDialog()
{
    CVmPopupDialog::OnInitDialog();
    m_edit = new QLineEdit(CLengthInput::FormatLength(m_length), this);
    m_edit->setObjectName(QStringLiteral("edit%1").arg(kEditId));
    // Selecting the preset length lets the first keystroke replace it instead of appending to it.
    m_edit->selectAll();

    m_unitCombo = new QComboBox(this);
    m_unitCombo->setObjectName(QStringLiteral("combo%1").arg(kUnitId));
    // The item data carries the unit value that Unit() reads back. Index 0 is mm and 1 is inch,
    // and the index choices here and in ChooseHistory depend on that order.
    m_unitCombo->addItem(QStringLiteral("mm"), CMeasureSize::Millimetre);
    m_unitCombo->addItem(QStringLiteral("inch"), CMeasureSize::Inch);
    m_unitCombo->setCurrentIndex(m_unit == CMeasureSize::Inch ? 1 : 0);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list%1").arg(kListId));
    // Rows are added in history order, so a list row number is also an index into m_history for
    // ChooseHistory.
    for (const Entry &entry : m_history) {
        CMeasureSize size;
        size.Length = entry.length;
        size.Unit = entry.unit;
        m_list->addItem(size.HistoryText());
    }

    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("info"));
    m_info->setWordWrap(true);
    m_info->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_okButton = new CUbImgButton(this);
    m_okButton->SetControlId(kOkId);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->SetDibBitmap(kOkStrip);
    m_cancelButton = new CUbImgButton(this);
    m_cancelButton->SetControlId(kCancelId);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->SetDibBitmap(kCancelStrip);
    // The buttons take no focus, so clicking one leaves the focus in the edit field. A button
    // without an image gets 56 x 22.
    for (CUbImgButton *button : {m_okButton, m_cancelButton}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->resize(button->ImageSize().isValid() ? button->ImageSize() : QSize(56, 22));
    }

    connect(m_okButton, &QAbstractButton::clicked, this, &CMeasureSizeDlg::OnOK);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &CMeasureSizeDlg::reject);
    // Only a deliberate choice takes a line: the list also makes its first row current when it
    // merely gets the focus, which must not replace a typed length.
    for (auto signal : {&QListWidget::itemClicked, &QListWidget::itemActivated})
        connect(m_list, signal, this,
                [this](QListWidgetItem *item) { ChooseHistory(m_list->row(item)); });
    connect(m_edit, &QLineEdit::textChanged, this, &CMeasureSizeDlg::UpdateInfo);
    connect(m_unitCombo, &QComboBox::currentIndexChanged, this, &CMeasureSizeDlg::UpdateInfo);
    m_edit->setFocus();
    // Fills the label once for the opening text, since no signal has fired yet.
    UpdateInfo();
    return true;
}

void CMeasureSizeDlg::Layout()
{
    CVmPopupDialog::Layout();
    // Layout can run before OnInitDialog has made the controls. All controls are made together, so
    // the edit field stands for all of them.
    if (!m_edit)
        return;
    m_edit->setGeometry(20, 38, 140, 22);
    m_unitCombo->setGeometry(168, 38, 72, 22);
    m_list->setGeometry(20, 68, 220, 66);
    m_info->setGeometry(20, 138, 220, 54);
    const int gap = 8;
    const int buttonsWidth = m_okButton->width() + gap + m_cancelButton->width();
    // With two 56-pixel buttons the pair is 56 + 8 + 56 = 120 wide, so OK starts at (260 - 120) /
    // 2 = 70 and Cancel at 70 + 56 + 8 = 134.
    const int left = (width() - buttonsWidth) / 2;
    m_okButton->move(left, 198);
    m_cancelButton->move(left + m_okButton->width() + gap, 198);
}

void CMeasureSizeDlg::Draw(QPainter &painter)
{
    CVmPopupDialog::Draw(painter);
    painter.save();
    QFont font(QString::fromUtf8("굴림"));
    font.setPixelSize(PixelsForPoints(9, logicalDpiY()));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.setBackgroundMode(Qt::TransparentMode);
    // The title is drawn left-aligned in the title band from kTitleLeft, stopping 30 pixels short
    // of the right edge.
    painter.drawText(QRect(kTitleLeft, 0, width() - kTitleLeft - 30, kTitleBandHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_header);
    painter.restore();
}

int CMeasureSizeDlg::Unit() const
{
    // Before the controls exist, the normalised opening unit is reported.
    if (!m_unitCombo)
        return m_unit;
    return m_unitCombo->currentData().toInt();
}

void CMeasureSizeDlg::SetLine(double linePixels, const QSize &imagePixels)
{
    m_linePixels = linePixels;
    m_imagePixels = imagePixels;
    UpdateInfo();
}

void CMeasureSizeDlg::ChooseHistory(int row)
{
    // A row outside the history is ignored.
    if (row < 0 || row >= m_history.size())
        return;
    const Entry &entry = m_history.at(row);
    // Both changes fire UpdateInfo, and the later one sees the new unit and the new text together.
    m_unitCombo->setCurrentIndex(entry.unit == CMeasureSize::Inch ? 1 : 0);
    m_edit->setText(CLengthInput::FormatLength(entry.length));
}

QString CMeasureSizeDlg::InfoText() const
{
    return m_info ? m_info->text() : QString();
}

void CMeasureSizeDlg::UpdateInfo()
{
    if (!m_info)
        return;
    // The negated test also treats NaN as no line and clears the label.
    if (!(m_linePixels > 0)) {
        m_info->clear();
        return;
    }
    QStringList lines;
    const int unit = Unit();
    const CLengthInput::Parsed parsed = CLengthInput::Parse(m_edit->text(), unit);
    // The photograph size appears only for a parsable length. The uncertainty line depends on the
    // line alone and stays while the text is invalid.
    if (parsed.status == CLengthInput::Status::Valid) {
        const QSizeF size = CLengthInput::PhotoSize(m_imagePixels, m_linePixels, parsed.value);
        // Inch sizes get two decimals and millimetres one, for example 4.00 × 6.00 inch against
        // 101.6 × 152.4 mm.
        const int decimals = unit == CMeasureSize::Inch ? 2 : 1;
        lines << QString::fromUtf8("사진 크기: %1 × %2 %3")
                     .arg(size.width(), 0, 'f', decimals)
                     .arg(size.height(), 0, 'f', decimals)
                     .arg(CLengthInput::UnitName(unit));
    }
    const double uncertainty = CLengthInput::Uncertainty(m_linePixels);
    lines << QString::fromUtf8("측정선 %1 px, 오차 ±%2 %")
                 .arg(static_cast<int>(m_linePixels))
                 .arg(uncertainty * 100, 0, 'f', 2);
    if (uncertainty > CLengthInput::kWarnUncertainty)
        lines << QString::fromUtf8("측정선이 짧아 오차가 1 %를 넘습니다. 확대해서 더 길게 재세요.");
    m_info->setText(lines.join(QLatin1Char('\n')));
}

void CMeasureSizeDlg::OnOK()
{
    const int unit = Unit();
    // The text is parsed again rather than read from the label, so OK also works without a
    // measuring line.
    const CLengthInput::Parsed parsed = CLengthInput::Parse(m_edit->text(), unit);
    if (parsed.status != CLengthInput::Status::Valid) {
        // Every refusal says why: a length that is silently not taken looks like a dead button.
        CWindowPrompts(this, m_header, CWindowPrompts::Look::Warning)
            .Tell(CLengthInput::Message(parsed.status));
        return;
    }
    // Length and unit change only here; a cancelled dialog keeps the opening values.
    m_length = parsed.value;
    m_unit = unit;
    done(Confirmed);
}

void CMeasureSizeDlg::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter go through OnOK's validation instead of the base class; every other key is
    // left to the base.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    CVmPopupDialog::keyPressEvent(event);
}
