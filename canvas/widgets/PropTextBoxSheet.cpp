/*
 * Builds the text box sheet: five labels, face and size lists filled from the shared tables, two
 * colour rows that share images and x positions, and three alignment buttons. A list choice or a
 * button click always ends in Changed, which reads every control into the sheet's text box record.
 * Exchange fills the controls from a record and keeps any value the buttons cannot show in the
 * member fields.
 */
#include "PropTextBoxSheet.h"

#include "PropTables.h"
#include "UbImgButton.h"

#include <QComboBox>
#include <QLabel>

CPropTextBoxSheet::CPropTextBoxSheet(QWidget *parent)
    : CPropSheetDlg(parent)
{
    setObjectName(QStringLiteral("textBoxSheet"));
    AddLabel(1082, QString::fromUtf8("글꼴"), 17);
    AddLabel(1083, QString::fromUtf8("크기"), 52);
    AddLabel(1084, QString::fromUtf8("글자색"), 87);
    // The box's frame: named as the properties window's "선" tab names a line.
    AddLabel(1085, QString::fromUtf8("선"), 122);
    AddLabel(1086, QString::fromUtf8("정렬"), 157);

    m_faces = new QComboBox(this);
    m_faces->setObjectName(QStringLiteral("face"));
    m_faces->setProperty("controlId", kFaceId);
    m_faces->addItems(CPropTables::FontFaces());
    m_faces->setGeometry(58, 17, 166, 22);
    m_sizes = new QComboBox(this);
    m_sizes->setObjectName(QStringLiteral("size"));
    m_sizes->setProperty("controlId", kSizeId);
    for (int size : CPropTables::kFontSizes)
        m_sizes->addItem(QString::number(size), size);
    m_sizes->setGeometry(58, 52, 166, 22);
    // activated comes from the user only, never from Exchange setting the lists.
    connect(m_faces, &QComboBox::activated, this, &CPropTextBoxSheet::Changed);
    connect(m_sizes, &QComboBox::activated, this, &CPropTextBoxSheet::Changed);

    const QList<int> xs {58, 80, 101, 122, 143, 164, 185, 206};
    m_textColours = MakeRow({1072, 1073, 1074, 1075, 1076, 1077, 1054, 1056}, kFirstColourImage, xs,
                            87, QStringLiteral("textColour"));
    // Both colour rows use the same images and x positions; only their heights (87 and 122) and
    // control ids differ.
    m_borderColours = MakeRow({1057, 1058, 1059, 1060, 1061, 1062, 1066, 1068}, kFirstColourImage,
                              xs, 122, QStringLiteral("borderColour"));
    m_aligns = MakeRow({1069, 1070, 1071}, kFirstAlignImage, {58, 83, 108}, 157,
                       QStringLiteral("align"));
    ConnectRow(m_textColours, [this](int i) { m_textColour = CPropTables::kPalette.at(i); });
    ConnectRow(m_borderColours, [this](int i) { m_borderColour = CPropTables::kPalette.at(i); });
    // Alignment is stored from 1: the first button gives 1 and the third gives 3.
    ConnectRow(m_aligns, [this](int i) { m_align = i + 1; });
    MakeAddButton(58, 192);
    Exchange(ToControls, m_record);
}

void CPropTextBoxSheet::AddLabel(int id, const QString &text, int y)
{
    auto *label = new QLabel(text, this);
    label->setProperty("controlId", id);
    label->setGeometry(8, y, 48, 20);
}

void CPropTextBoxSheet::Bind(const CBasePropInfo &record)
{
    m_record.CopyFrom(record);
}

bool CPropTextBoxSheet::Exchange(int direction, CBasePropInfo &record)
{
    if (record.GetType() != GetType())
        return false;
    auto &box = static_cast<CTextBoxPropInfo &>(record);
    if (direction == ToControls) {
        // A face not in the list gives -1, which leaves the list with no current entry.
        // FromControls then keeps the record's stored name instead of writing blank text.
        m_faces->setCurrentIndex(CPropTables::FaceIndex(box.FontName));
        // A size missing from the list shows the first entry.
        m_sizes->setCurrentIndex(std::max(0, m_sizes->findData(box.FontSize)));
        m_textColour = box.TextColor;
        m_borderColour = box.LineColor;
        m_align = box.Align;
        Latch(m_textColours, std::max(0, CPropTables::PaletteIndex(box.TextColor)));
        Latch(m_borderColours, std::max(0, CPropTables::PaletteIndex(box.LineColor)));
        // Align 1 latches the first button; 0, or anything above 3, latches none.
        Latch(m_aligns, box.Align - 1);
    } else {
        if (m_faces->currentIndex() >= 0)
            box.FontName = m_faces->currentText();
        if (m_sizes->currentIndex() >= 0)
            box.FontSize = m_sizes->currentData().toInt();
        box.TextColor = m_textColour;
        box.LineColor = m_borderColour;
        box.Align = m_align;
    }
    return true;
}
