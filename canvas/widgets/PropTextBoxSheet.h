#pragma once

#include "PropSheetDlg.h"
#include "TextBoxPropInfo.h"

class QComboBox;

// The text box style sheet: font face and size lists, a text colour and a border colour row in
// palette order, three alignment buttons and the add button that places a new text box. The
// border width and the fill are never changed here.
class CPropTextBoxSheet : public CPropSheetDlg
{
    Q_OBJECT
public:
    static constexpr int kFaceId = 1047;
    static constexpr int kSizeId = 1048;
    static constexpr int kFirstColourImage = 206;
    static constexpr int kFirstAlignImage = 219;

    explicit CPropTextBoxSheet(QWidget *parent = nullptr);

    int GetType() const override { return KindTextBox; }
    void Bind(const CBasePropInfo &record) override;
    bool Exchange(int direction, CBasePropInfo &record) override;
    const CBasePropInfo &Record() const override { return m_record; }

    QComboBox *FaceBox() const { return m_faces; }
    QComboBox *SizeBox() const { return m_sizes; }
    const QList<CUbImgButton *> &TextColourButtons() const { return m_textColours; }
    const QList<CUbImgButton *> &BorderColourButtons() const { return m_borderColours; }
    const QList<CUbImgButton *> &AlignButtons() const { return m_aligns; }

protected:
    CBasePropInfo &OwnRecord() override { return m_record; }

private:
    void AddLabel(int id, const QString &text, int y);

    CTextBoxPropInfo m_record;
    QComboBox *m_faces = nullptr;
    QComboBox *m_sizes = nullptr;
    QList<CUbImgButton *> m_textColours;
    QList<CUbImgButton *> m_borderColours;
    QList<CUbImgButton *> m_aligns;
    // What the button rows stand for; a value they cannot show (no border, a colour outside
    // the palette) is kept until the user picks a button of that row.
    int m_textColour = 0;
    int m_borderColour = 0;
    int m_align = 1;
};
