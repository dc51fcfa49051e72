#pragma once

#include "LinePropInfo.h"
#include "PropSheetDlg.h"
#include "TextBoxPropInfo.h"
#include "VmPopupDialog.h"

#include <QPointer>

class CDrObject;
class CUbImgButton;
class CUbSliderCtrl;
class CVmEditCtrl;

// The properties window: a brightness and a contrast slider over one of two style sheets
// (text box or line), switched by two tabs. A style change restyles the canvas's selection of
// that kind and becomes the canvas's style for new objects of that kind; the sheets' add
// buttons arm a line or place a text box.
//
// The sliders never touch the canvas: colourPreview while a thumb is dragged, colourChanged
// once a change is finished, and the main window routes them as it does the effect dialog's.
// They show the canvas's values (read on show and after every colour edit of the canvas, and
// set by SetColourValues), so they always agree with the effect dialog.
class CProperityDlg : public CVmPopupDialog
{
    Q_OBJECT
public:
    static constexpr int kBackgroundId = 172;
    static constexpr int kCaptionHeight = 23;
    static constexpr int kTextTabId = 1043;
    static constexpr int kLineTabId = 1044;
    static constexpr int kTextTabImage = 193;
    static constexpr int kLineTabImage = 192;
    static constexpr int kBrightnessId = 4098;
    static constexpr int kContrastId = 4097;

    explicit CProperityDlg(QWidget *parent = nullptr);

    // The canvas whose selection and styles the window changes (not owned; may go away). The
    // window follows its selection and colour values from then on.
    void SetCanvas(CVmEditCtrl *canvas);
    CVmEditCtrl *Canvas() const { return m_canvas; }

    // Shows the object's current style in the sheet of its kind; for none (or a comment) the
    // shown sheet gets the canvas's style for new objects.
    void ShowSelection(CDrObject *selected);
    // The tabs: 1 text box sheet, 2 line sheet, showing the selection's style when it is of
    // that kind, else the style for new objects.
    void ShowSheet(int kind);
    void SetColourValues(int brightness, int contrast);
    int Brightness() const;
    int Contrast() const;

    CPropSheetDlg *Sheet() const { return m_sheet; }
    CUbImgButton *TextTab() const { return m_textTab; }
    CUbImgButton *LineTab() const { return m_lineTab; }
    CUbSliderCtrl *BrightnessSlider() const { return m_brightnessSlider; }
    CUbSliderCtrl *ContrastSlider() const { return m_contrastSlider; }

    bool IsCaptionPoint(const QPoint &clientPoint) const override;

signals:
    // The style changed the canvas's selection: one edit of the product.
    void styleApplied();
    void colourPreview(int brightness, int contrast);
    void colourChanged(int brightness, int contrast);

protected:
    bool OnInitDialog() override;
    void showEvent(QShowEvent *event) override;

private:
    void ShowSheet(int kind, const CBasePropInfo &record);
    // The style for new objects of the kind: the canvas's, or the window's own without one.
    const CBasePropInfo &NewObjectStyle(int kind) const;
    CUbSliderCtrl *MakeSlider(int id, const QRect &rect, int minimum, int maximum, int position);
    void OnSlider(int code);
    void FollowCanvasColour();
    void ApplyStyle();
    void OnAdd();

    QPointer<CVmEditCtrl> m_canvas;
    QPointer<CPropSheetDlg> m_sheet;
    CUbImgButton *m_textTab = nullptr;
    CUbImgButton *m_lineTab = nullptr;
    CUbSliderCtrl *m_brightnessSlider = nullptr;
    CUbSliderCtrl *m_contrastSlider = nullptr;
    CLinePropInfo m_lineStyle;
    CTextBoxPropInfo m_textBoxStyle;
    int m_brightness = 0;
    int m_contrast = 0;
};
