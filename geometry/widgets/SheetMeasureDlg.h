#pragma once

#include "VmSheetDlg.h"

#include <QImage>
#include <QPointF>

#include <functional>

class CMeasureSizeArray;
class CMeasureSizeDlg;
class CUbImgButton;
class CVmMeasureCtrl;
class CZoomSliderCtrl;

// The measuring sheet laid over the main window's work area: a toolbar and the measuring
// control. The user lays the line over a feature, types its real length and confirms; the
// owner then reads the line's ends in image pixels of the photograph file, the length and its
// unit, and removes the sheet.
//
// OK confirms only a line at least one image pixel long and a positive length (asking for the
// length first when none was typed); it emits closed(true). Cancel emits closed(false).
class CSheetMeasureDlg : public CVmSheetDlg
{
    Q_OBJECT
public:
    static constexpr int kHorizontalId = 1024;
    static constexpr int kVerticalId = 1025;
    static constexpr int kFitId = 1007;
    static constexpr int kRotateId = 1009;
    static constexpr int kItemInfoId = 1012;
    static constexpr int kLengthId = 1013;
    static constexpr int kCancelId = 1010;
    static constexpr int kOkId = 1011;
    static constexpr int kToolbarTile = 160;

    // photoPath: the current photograph's working file; history: the run's length history
    // (kept by the main window, which outlives the sheet).
    CSheetMeasureDlg(const QString &photoPath, CMeasureSizeArray &history,
                     QWidget *parent = nullptr);
    ~CSheetMeasureDlg() override;

    // Shows an earlier measurement on opening (line ends in image pixels, typed length and
    // unit); call before show.
    void SetPreviousMeasurement(QPointF start, QPointF end, double length, int unit);

    QPointF LineA() const;
    QPointF LineB() const;
    double InputLength() const { return m_inputLength; }
    int InputUnit() const { return m_inputUnit; }
    bool IsHorizontal() const { return m_horizontal; }
    CVmMeasureCtrl *MeasureCtrl() const { return m_ctrl; }
    CZoomSliderCtrl *ZoomSlider() const { return m_slider; }
    QString ZoomLabelText() const;
    int ToolbarHeight() const { return m_toolbar.height(); }
    // A toolbar button by control id; null for an unknown one.
    CUbImgButton *Button(int id) const;

    void SetHorizontal(bool horizontal);
    void OnFit();
    void OnToggleRotate();
    // Opens the length dialog; true when it was confirmed (the length is then kept).
    bool OnLength();
    void OnOK();
    void OnCancel();

    // Toolbar 1012; empty = button does nothing.
    std::function<void(QWidget *)> editItemInfo;
    // Runs the length dialog; true on OK. Default exec() == 1; tests answer it.
    std::function<bool(CMeasureSizeDlg &)> runLengthDialog;

protected:
    bool OnInitDialog() override;
    void Layout() override;
    void Draw(QPainter &painter) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void OnZoomSlider();
    void OnZoomChanged(double zoom);

    CMeasureSizeArray &m_history;
    CVmMeasureCtrl *m_ctrl = nullptr;
    CZoomSliderCtrl *m_slider = nullptr;
    QImage m_toolbar;
    bool m_horizontal = true;
    double m_inputLength = 0;
    // The line, in image pixels, the length was typed for: a line moved since then asks again.
    double m_lengthLinePixels = 0.0;
    int m_inputUnit = 1;
};
