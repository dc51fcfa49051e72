/*
 * Builds the export dialog's controls from an initial choice and reads them back into an
 * ExportChoice. Each question is a form row. Radio buttons sit in button groups whose ids carry
 * the answer. A check box enables a unit combo whose item data holds the ScaleBar value. A folder
 * field has a browse button, and the export button is re-checked against that field on every edit.
 */
#include "ExportDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Every label in this file goes through here, so the UTF-8 literals become QString the same way.
QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Puts one radio button per choice in a margin-free row and registers each under its id, so
// checkedId() later yields that id rather than a position. The button whose id equals checked
// starts selected: allPhotos true passes 1 and selects the second button. The stretch keeps the
// buttons packed to the left.
QWidget *Row(QWidget *parent, QButtonGroup *group, const QList<QPair<QString, int>> &choices,
             int checked)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto &[text, id] : choices) {
        auto *button = new QRadioButton(text, row);
        group->addButton(button, id);
        button->setChecked(id == checked);
        layout->addWidget(button);
    }
    layout->addStretch();
    return row;
}

} // namespace

CExportDlg::CExportDlg(const ExportChoice &initial, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("exportDialog"));
    setWindowTitle(Text("내보내기"));
    auto *form = new QFormLayout;

    m_photos = new QButtonGroup(this);
    form->addRow(Text("사진"),
                 Row(this, m_photos, {{Text("현재 사진"), 0}, {Text("모든 사진"), 1}},
                     initial.allPhotos ? 1 : 0));
    m_format = new QButtonGroup(this);
    // The format ids are the Format values themselves, so Choice casts checkedId straight back and
    // the initial format selects its own button.
    form->addRow(Text("형식"),
                 Row(this, m_format,
                     {{QStringLiteral("JPEG"), int(CPhotoExport::Format::Jpeg)},
                      {QStringLiteral("PNG"), int(CPhotoExport::Format::Png)}},
                     int(initial.options.format)));

    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    m_scaleBar = new QCheckBox(Text("눈금자 넣기"), bar);
    m_barUnit = new QComboBox(bar);
    m_barUnit->addItem(QStringLiteral("10 cm"), int(CPhotoExport::ScaleBar::Metric));
    m_barUnit->addItem(QStringLiteral("4 in"), int(CPhotoExport::ScaleBar::Imperial));
    // Any value other than None counts as chosen. The combo starts on the metric item and moves to
    // index 1 only for Imperial.
    const bool barChosen = initial.options.scaleBar != CPhotoExport::ScaleBar::None;
    m_scaleBar->setChecked(barChosen);
    if (initial.options.scaleBar == CPhotoExport::ScaleBar::Imperial)
        m_barUnit->setCurrentIndex(1);
    // The unit only matters with the bar on, so the combo starts disabled without it and follows
    // later toggles through the connection below.
    m_barUnit->setEnabled(barChosen);
    connect(m_scaleBar, &QCheckBox::toggled, m_barUnit, &QWidget::setEnabled);
    barLayout->addWidget(m_scaleBar);
    barLayout->addWidget(m_barUnit);
    barLayout->addStretch();
    form->addRow(Text("눈금자"), bar);

    auto *where = new QWidget(this);
    auto *whereLayout = new QHBoxLayout(where);
    whereLayout->setContentsMargins(0, 0, 0, 0);
    m_folder = new QLineEdit(initial.options.folder, where);
    m_folder->setMinimumWidth(320);
    auto *browse = new QPushButton(Text("찾아보기..."), where);
    connect(browse, &QPushButton::clicked, this, &CExportDlg::ChooseFolder);
    whereLayout->addWidget(m_folder);
    whereLayout->addWidget(browse);
    form->addRow(Text("폴더"), where);

    auto *note = new QLabel(Text("실측한 사진은 실제 크기(해상도)가 파일에 기록됩니다. 눈금자는 "
                                 "사진의 축척으로 그려집니다."),
                            this);
    note->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(Text("내보내기"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Text("취소"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This is connected after the field already holds the initial folder, so UpdateOk is also
    // called once at the end to set the button's first state.
    connect(m_folder, &QLineEdit::textChanged, this, &CExportDlg::UpdateOk);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
    UpdateOk();
}

ExportChoice CExportDlg::Choice() const
{
    ExportChoice choice;
    choice.allPhotos = m_photos->checkedId() == 1;
    choice.options.format = static_cast<CPhotoExport::Format>(m_format->checkedId());
    // Unticked gives None whatever the combo shows; ticked takes the ScaleBar stored as the
    // selected item's data.
    choice.options.scaleBar = m_scaleBar->isChecked()
        ? static_cast<CPhotoExport::ScaleBar>(m_barUnit->currentData().toInt())
        : CPhotoExport::ScaleBar::None;
    // Trimmed the same way UpdateOk checks it, so the returned folder is the one that was found to
    // exist.
    choice.options.folder = m_folder->text().trimmed();
    return choice;
}

void CExportDlg::ChooseFolder()
{
    const QString folder
        = QFileDialog::getExistingDirectory(this, Text("내보낼 폴더"), m_folder->text());
    if (!folder.isEmpty())
        m_folder->setText(folder);
}

void CExportDlg::UpdateOk()
{
    // Enabled only when the trimmed text names an existing directory. An empty field or a path to
    // a file keeps it disabled.
    m_ok->setEnabled(QFileInfo(m_folder->text().trimmed()).isDir());
}
