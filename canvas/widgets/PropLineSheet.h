#pragma once

#include "LinePropInfo.h"
#include "PropSheetDlg.h"

// The line style sheet: eight colour buttons in palette order and five width buttons (1 to 5
// pixels), plus the add button that arms a new line.
class CPropLineSheet : public CPropSheetDlg
{
    Q_OBJECT
public:
    static constexpr int kFirstColourImage = 206;
    static constexpr int kFirstWidthImage = 214;

    explicit CPropLineSheet(QWidget *parent = nullptr);

    int GetType() const override { return KindLine; }
    void Bind(const CBasePropInfo &record) override;
    bool Exchange(int direction, CBasePropInfo &record) override;
    const CBasePropInfo &Record() const override { return m_record; }

    const QList<CUbImgButton *> &ColourButtons() const { return m_colours; }
    const QList<CUbImgButton *> &WidthButtons() const { return m_widths; }

protected:
    CBasePropInfo &OwnRecord() override { return m_record; }

private:
    CLinePropInfo m_record;
    QList<CUbImgButton *> m_colours;
    QList<CUbImgButton *> m_widths;
    // The values the rows stand for. A colour or width the buttons cannot show (not in the
    // palette, outside 1 … 5) is kept until the user picks one, so touching another row does
    // not turn it into the fallback button's value.
    int m_colour = 0;
    int m_thickness = 1;
};
