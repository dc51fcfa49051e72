/*
 * Builds the line sheet from a row of eight colour buttons and a row of five width buttons that
 * share x positions. A click stores a palette colour or a width in the member fields, and the
 * base's Changed then copies them into the line record. Exchange moves colour and thickness
 * between the buttons and a line record, in either direction.
 */
#include "PropLineSheet.h"

#include "PropTables.h"
#include "UbImgButton.h"

CPropLineSheet::CPropLineSheet(QWidget *parent)
    : CPropSheetDlg(parent)
{
    setObjectName(QStringLiteral("lineSheet"));
    // The width row takes only the first five positions, so its buttons line up under the first
    // five colour buttons.
    const QList<int> xs {58, 80, 101, 122, 143, 164, 185, 206};
    m_colours = MakeRow({1072, 1073, 1074, 1075, 1076, 1077, 1054, 1056}, kFirstColourImage, xs, 17,
                        QStringLiteral("colour"));
    m_widths = MakeRow({1055, 1061, 1063, 1065, 1067}, kFirstWidthImage, xs.mid(0, 5), 52,
                       QStringLiteral("width"));
    ConnectRow(m_colours, [this](int i) { m_colour = CPropTables::kPalette.at(i); });
    ConnectRow(m_widths, [this](int i) { m_thickness = CPropTables::kWidths.at(i); });
    MakeAddButton(58, 87);
    // Shows the record the sheet starts with, so each row starts latched to match it.
    Exchange(ToControls, m_record);
}

void CPropLineSheet::Bind(const CBasePropInfo &record)
{
    m_record.CopyFrom(record);
}

bool CPropLineSheet::Exchange(int direction, CBasePropInfo &record)
{
    if (record.GetType() != GetType())
        return false;
    auto &line = static_cast<CLinePropInfo &>(record);
    if (direction == ToControls) {
        m_colour = line.Color;
        m_thickness = line.Thickness;
        // A colour outside the palette shows the first (white) button.
        Latch(m_colours, std::max(0, CPropTables::PaletteIndex(line.Color)));
        // Thickness 3 latches index 2. A thickness outside 1 to 5 gives an index outside the row,
        // so no width button is latched.
        Latch(m_widths, line.Thickness - 1);
    } else {
        line.Color = m_colour;
        // A line is never drawn 0 pixels wide, whatever an older description stored.
        line.Thickness = std::max(1, m_thickness);
    }
    return true;
}
