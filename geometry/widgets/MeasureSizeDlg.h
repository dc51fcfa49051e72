#pragma once

#include "VmPopupDialog.h"

#include <QList>
#include <QSize>

#include <functional>

class CMeasureSizeArray;
class CUbImgButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

// The length dialog of the measuring sheet: the real length of the measuring line, in mm or
// inch, typed or picked from the lengths typed earlier in this run. Result 1 with Length() and
// Unit() on OK, 2 when cancelled.
//
// Given the line's length in image pixels and the photograph's size, it also shows while the
// user types what the length means: the whole photograph's size in the chosen unit and how
// uncertain the scale is when each end may be half an image pixel off.
class CMeasureSizeDlg : public CVmPopupDialog
{
    Q_OBJECT
public:
    static constexpr int kEditId = 1026;
    static constexpr int kListId = 1036;
    static constexpr int kUnitId = 1088;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;
    static constexpr int kOkStrip = 226;
    static constexpr int kCancelStrip = 225;
    enum Result { Confirmed = 1, Cancelled = 2 };

    CMeasureSizeDlg(double length, int unit, bool vertical, const CMeasureSizeArray &history,
                    QWidget *parent = nullptr);

    // The measuring line in image pixels and the photograph's size in image pixels.
    void SetLine(double linePixels, const QSize &imagePixels);

    // The confirmed length and unit (the opening ones before OK).
    double Length() const { return m_length; }
    int Unit() const;
    QString HeaderText() const { return m_header; }
    // The lines under the history: photograph size, uncertainty and, for a short line, the
    // warning. Empty without a measuring line.
    QString InfoText() const;

    QLineEdit *LengthEdit() const { return m_edit; }
    QListWidget *HistoryList() const { return m_list; }
    QComboBox *UnitCombo() const { return m_unitCombo; }
    CUbImgButton *OkButton() const { return m_okButton; }
    CUbImgButton *CancelButton() const { return m_cancelButton; }

    void OnOK();
    void reject() override { done(Cancelled); }

protected:
    bool OnInitDialog() override;
    void Layout() override;
    void Draw(QPainter &painter) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Entry
    {
        double length;
        int unit;
    };

    void ChooseHistory(int row);
    void UpdateInfo();

    QString m_header;
    double m_length = 0;
    int m_unit = 1;
    QList<Entry> m_history;
    double m_linePixels = 0;
    QSize m_imagePixels;

    QLineEdit *m_edit = nullptr;
    QListWidget *m_list = nullptr;
    QComboBox *m_unitCombo = nullptr;
    QLabel *m_info = nullptr;
    CUbImgButton *m_okButton = nullptr;
    CUbImgButton *m_cancelButton = nullptr;
};
