/*
 * Builds and runs the item information popup over a private copy of a CItemInfo header.
 * OnInitDialog creates the controls and fills them from that copy, then loads the category combos
 * from the service. LoadLevel reloads a combo and each level below it whenever a selection above
 * changes. Add and Delete keep the table rows and m_chosen index-aligned. OK checks the title and
 * the categories before writing the boxes back into the header copy and accepting.
 */
#include "ItemInfoDlg.h"

#include "HtmlDlg.h"
#include "ItemInfoRules.h"
#include "ServiceApi.h"
#include "UbImgButton.h"
#include "WindowPrompts.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTableWidget>

#include <memory>

namespace {

// The dialog's 340 x 315 dialog units at the popup font's base units (3/2 across, 13/8 down),
// rounded half up.
constexpr int X(int units)
{
    // Rounds half up: X(1) = (3 + 1) / 2 = 2, and X(340) = 1021 / 2 = 510.
    return (units * 3 + 1) / 2;
}
constexpr int Y(int units)
{
    // Y(14) = (182 + 4) / 8 = 23 (22.75 rounded up), and Y(315) = 4099 / 8 = 512.
    return (units * 13 + 4) / 8;
}

constexpr int kWidth = X(340);
constexpr int kHeight = Y(315);
constexpr int kBoxLeft = X(55);
constexpr int kBoxWidth = X(265);
constexpr int kRowHeight = Y(14);
constexpr int kLabelLeft = X(8);
constexpr int kComboWidth = X(77);
constexpr int kComboLeft[] = {X(55), X(133), X(211)};
constexpr int kColumnWidth = 135;
constexpr int kHtmlGap = 5; // between the content box and the HTML button
constexpr int kButtonGap = 4; // between OK and Cancel

const char *const kReadFailed = "카테고리 정보를 읽어 오지 못했습니다.";
const char *const kAlreadyChosen = "이미 등록 되었습니다.";
const char *const kEnterTitle = "제목을 입력하세요.";
const char *const kNoCategory = "하나이상의 카테고리를 등록 하셔야 합니다.";

QLabel *MakeLabel(QWidget *parent, const char *text, const QRect &rect)
{
    auto *label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

CUbImgButton *MakeButton(QWidget *parent, const char *name, int controlId, int bitmap)
{
    auto *button = new CUbImgButton(parent);
    button->setObjectName(QLatin1String(name));
    button->SetControlId(controlId);
    button->SetBitmap(bitmap, 0, 0);
    return button;
}

} // namespace

CItemInfoDlg::CItemInfoDlg(const CItemInfo &header, const ItemInfoSession &session, QWidget *parent)
    : CVmPopupDialog(parent)
    , m_header(header)
    , m_session(session)
{
    setObjectName(QStringLiteral("itemInfoDialog"));
    setModal(true);
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QStringLiteral("상세정보"));
    // html is written only when the editor is accepted, so on cancel the caller's string stays as
    // it was, and OnHtml leaves the header alone.
    editHtml = [this](QString &html) {
        CHtmlDlg dialog(html, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        html = dialog.Html();
        return true;
    };
}

CItemInfoDlg::~CItemInfoDlg() = default;

const CItemInfo &CItemInfoDlg::Header() const
{
    return m_header;
}

QString CItemInfoDlg::LinkHint()
{
    return QStringLiteral("(링크하실 웹페이지 URL을 입력하세요. 현재는 무료 서비스 중입니다.)");
}

void CItemInfoDlg::CreateControls()
{
    MakeLabel(this, "제목", QRect(kLabelLeft, Y(24), kBoxLeft - kLabelLeft, kRowHeight));
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("edit1016"));
    m_title->setGeometry(kBoxLeft, Y(24), kBoxWidth, kRowHeight);

    MakeLabel(this, "카테고리", QRect(kLabelLeft, Y(44), kBoxLeft - kLabelLeft, kRowHeight));
    // Matched to the levels by index; the ids only go into the object names.
    const int comboIds[] = {1090, 1094, 1095};
    for (int level = 0; level < kLevels; ++level) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("combo%1").arg(comboIds[level]));
        combo->setGeometry(kComboLeft[level], Y(44), kComboWidth, kRowHeight);
        m_combos[static_cast<size_t>(level)] = combo;
    }
    // Only the upper two levels cascade: a change in level 0 reloads levels 1 and 2, and a change
    // in level 1 reloads level 2. LoadLevel blocks these signals while it fills, so its own
    // changes do not re-enter it.
    connect(m_combos[0], &QComboBox::currentIndexChanged, this, [this] { LoadLevel(1); });
    connect(m_combos[1], &QComboBox::currentIndexChanged, this, [this] { LoadLevel(2); });
    m_addButton = MakeButton(this, "addButton", 1019, 237);
    m_addButton->move(X(298), Y(44));
    connect(m_addButton, &QAbstractButton::clicked, this, &CItemInfoDlg::OnAdd);

    m_list = new QTableWidget(0, kLevels, this);
    m_list->setObjectName(QStringLiteral("list1091"));
    m_list->setGeometry(kBoxLeft, Y(62), X(243), Y(66));
    m_list->setHorizontalHeaderLabels(
        {QStringLiteral("카테고리1"), QStringLiteral("카테고리2"), QStringLiteral("카테고리3")});
    for (int column = 0; column < kLevels; ++column)
        m_list->setColumnWidth(column, kColumnWidth);
    m_list->verticalHeader()->hide();
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows stay in the order of the chosen categories.
    m_list->setSortingEnabled(false);
    m_deleteButton = MakeButton(this, "deleteButton", 1028, 238);
    m_deleteButton->move(X(298), Y(114));
    connect(m_deleteButton, &QAbstractButton::clicked, this, &CItemInfoDlg::OnDelete);

    MakeLabel(this, "바로가기", QRect(kLabelLeft, Y(135), kBoxLeft - kLabelLeft, kRowHeight));
    m_link = new QLineEdit(this);
    m_link->setObjectName(QStringLiteral("edit1018"));
    m_link->setGeometry(kBoxLeft, Y(135), kBoxWidth, kRowHeight);
    // Shown while the box is empty, never part of its text.
    m_link->setPlaceholderText(LinkHint());

    MakeLabel(this, "검색태그", QRect(kLabelLeft, Y(154), kBoxLeft - kLabelLeft, kRowHeight));
    m_tags = new QLineEdit(this);
    m_tags->setObjectName(QStringLiteral("edit1017"));
    m_tags->setGeometry(kBoxLeft, Y(154), kBoxWidth, kRowHeight);
    MakeLabel(this, "(,) 쉼표로 구분됩니다.", QRect(kBoxLeft, Y(170), kBoxWidth, Y(12)));

    MakeLabel(this, "내용", QRect(kLabelLeft, Y(190), kBoxLeft - kLabelLeft, kRowHeight));
    // Plain text: the explanation carries no formatting, so pasted rich text must not add any.
    m_content = new QPlainTextEdit(this);
    m_content->setObjectName(QStringLiteral("edit1020"));
    m_content->setGeometry(kBoxLeft, Y(190), kBoxWidth, Y(77));

    m_htmlButton = MakeButton(this, "htmlButton", 1025, 311);
    const QRect content = m_content->geometry();
    // right() and bottom() are the last pixel inside the box, hence the + 1. The button's right
    // edge lines up with the content box and its top sits 5 pixels below it.
    m_htmlButton->move(content.right() + 1 - m_htmlButton->width(),
                       content.bottom() + 1 + kHtmlGap);
    connect(m_htmlButton, &QAbstractButton::clicked, this, &CItemInfoDlg::OnHtml);

    m_okButton = MakeButton(this, "okButton", 1023, 226);
    m_cancelButton = MakeButton(this, "cancelButton", 1024, 225);
    // The pictures are wider than the template's buttons, so the pair is centred side by side.
    const int pairWidth = m_okButton->width() + kButtonGap + m_cancelButton->width();
    // Centred across the 510-pixel face: the left edge is (510 - pairWidth) / 2, and Cancel
    // follows 4 pixels after OK.
    m_okButton->move((kWidth - pairWidth) / 2, Y(289));
    m_cancelButton->move(m_okButton->x() + m_okButton->width() + kButtonGap, Y(289));
    connect(m_okButton, &QAbstractButton::clicked, this, &CItemInfoDlg::OnOk);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);
}

bool CItemInfoDlg::OnInitDialog()
{
    CVmPopupDialog::OnInitDialog();
    LoadBackground(kBackgroundId);
    SetTitle(QStringLiteral("상세정보"));
    CreateControls();

    m_title->setText(m_header.title);
    m_tags->setText(m_header.tag);
    m_content->setPlainText(CItemInfoRules::WithCrLf(m_header.explanation));
    m_link->setText(m_header.link);
    // m_chosen is a separate copy, so Cancel leaves m_header.categories untouched. Each stored
    // category's pathName is split back into the row's columns.
    m_chosen.CopyFrom(m_header.categories);
    for (const CCategory *category : m_chosen)
        AddRow(CItemInfoRules::SplitPath(category->pathName));

    // Made while the dialog is being shown, so they are not shown with it.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->show();
    // With no level above, this fills level 0 and then cascades down through the first entry of
    // each level.
    LoadLevel(0);
    m_title->setFocus();
    return true;
}

const CCategory *CItemInfoDlg::Selected(int level) const
{
    const int index = m_combos[static_cast<size_t>(level)]->currentIndex();
    const CCategoryArray &categories = m_levels[static_cast<size_t>(level)];
    // An empty combo reports -1 and an index past the stored array also gives null, so callers
    // treat null as nothing selected.
    return index >= 0 && index < categories.Count() ? categories[index] : nullptr;
}

void CItemInfoDlg::LoadLevel(int level)
{
    // Clears this level and every one below before loading. If the parent level has no selection,
    // the lower levels are left empty.
    for (int below = level; below < kLevels; ++below) {
        QComboBox *combo = m_combos[static_cast<size_t>(below)];
        const QSignalBlocker blocker(combo);
        combo->clear();
        m_levels[static_cast<size_t>(below)].RemoveAll();
    }
    // The top level is requested with parent id "0" and an empty parent path.
    QString parentId = QStringLiteral("0");
    QString parentPath;
    if (level > 0) {
        const CCategory *parent = Selected(level - 1);
        if (!parent)
            return;
        parentId = parent->id;
        parentPath = parent->pathName;
    }

    CCategoryArray loaded;
    // Only the first level's failure is worth a word; a lower level just stays empty.
    if (!GetCategories(m_session.serviceHost, parentId, m_session.pnsCd, loaded) && level == 0)
        Refuse(QString::fromUtf8(kReadFailed));
    // Each category gets the full display path: the parent's path joined with its own name piece.
    // A level-2 category therefore carries all three names.
    for (CCategory *category : loaded)
        category->pathName
            = CCategory::JoinPathName(parentPath, CItemInfoRules::PathPiece(category->name));

    QComboBox *combo = m_combos[static_cast<size_t>(level)];
    {
        const QSignalBlocker blocker(combo);
        for (const CCategory *category : loaded)
            combo->addItem(category->name);
        // Choosing index 0 under the blocker emits nothing; the recursion below does the cascade
        // instead, so each level loads only once.
        if (combo->count() > 0)
            combo->setCurrentIndex(0);
    }
    // Must be stored before the recursive call, because LoadLevel(level + 1) reads this level's
    // choice through Selected, which indexes m_levels.
    m_levels[static_cast<size_t>(level)] = std::move(loaded);
    // Stops after level 2 or at an empty level, whose lower levels then stay cleared.
    if (level + 1 < kLevels && combo->count() > 0)
        LoadLevel(level + 1);
}

void CItemInfoDlg::AddRow(const QStringList &columns)
{
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    // Names beyond those given leave their cells empty; a top-level category fills one column
    // only.
    for (int column = 0; column < kLevels && column < columns.size(); ++column)
        m_list->setItem(row, column, new QTableWidgetItem(columns.at(column)));
}

void CItemInfoDlg::OnAdd()
{
    const CCategory *top = Selected(0);
    if (!top)
        return;
    const CCategory *middle = Selected(1);
    // Level 2 counts only when level 1 has a selection. The deepest non-null choice is added, so
    // top plus middle with an empty bottom level adds middle.
    const CCategory *bottom = middle ? Selected(2) : nullptr;
    const CCategory *category = bottom ? bottom : middle ? middle : top;
    for (const CCategory *chosen : m_chosen) {
        // Duplicates are found by id, ignoring case, among every chosen category, including those
        // that came with the header.
        if (chosen->id.compare(category->id, Qt::CaseInsensitive) == 0) {
            Refuse(QString::fromUtf8(kAlreadyChosen));
            return;
        }
    }
    QStringList columns {top->name};
    if (middle)
        columns << middle->name;
    if (bottom)
        columns << bottom->name;
    AddRow(columns);
    // Appended after the row so the row index and the m_chosen index stay equal. The heap copy
    // keeps the pathName LoadLevel gave it and is released by OnDelete.
    m_chosen.Append(new CCategory(*category));
}

void CItemInfoDlg::OnDelete()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // SingleSelection leaves at most one selected row; a row with no matching chosen entry is
    // ignored.
    const int row = rows.first().row();
    if (row < 0 || row >= m_chosen.Count())
        return;
    m_list->removeRow(row);
    // RemoveAt hands back the pointer it removed, which is freed here.
    delete m_chosen.RemoveAt(row);
}

void CItemInfoDlg::OnHtml()
{
    // The HTML description is not held in any box, so it goes into m_header at once rather than at
    // OK. It stays in the dialog's copy even if the dialog is later cancelled.
    QString html = m_header.htmlDescription;
    if (editHtml && editHtml(html))
        m_header.htmlDescription = html;
}

void CItemInfoDlg::OnOk()
{
    const QString link = CItemInfoRules::LinkFromBox(m_link->text(), LinkHint());
    if (CItemInfoRules::IsBlankTitle(m_title->text())) {
        Refuse(QString::fromUtf8(kEnterTitle));
        m_title->setFocus();
        return;
    }
    // Each refusal shows a warning and puts focus on the control at fault; the dialog stays open.
    if (m_chosen.IsEmpty()) {
        Refuse(QString::fromUtf8(kNoCategory));
        m_combos[0]->setFocus();
        return;
    }
    // Written only after both checks pass, so a refused OK leaves m_header as it was.
    m_header.title = m_title->text();
    m_header.tag = m_tags->text();
    m_header.explanation = CItemInfoRules::WithCrLf(m_content->toPlainText());
    m_header.categories.CopyFrom(m_chosen);
    m_header.link = link;
    accept();
}

void CItemInfoDlg::Refuse(const QString &text)
{
    CWindowPrompts(this, QStringLiteral("VmEditor"), CWindowPrompts::Look::Warning).Tell(text);
}
