/*
 * Runs the properties window. It keeps the canvas's selection and colour values in view, builds
 * the sheet for the kind being shown and replaces it when the kind changes, and passes sheet
 * changes back to the canvas. Data moves as follows: selection or tab, then ShowSheet binds a
 * record into the sheet; a sheet change emits styleChanged, and ApplyStyle writes the record to
 * the canvas or, without one, to the window's own styles. The sliders only emit preview and
 * finished values; they are never applied here.
 */
#include "ProperityDlg.h"

#include "PropLineSheet.h"
#include "PropTextBoxSheet.h"
#include "UbImgButton.h"
#include "UbSliderCtrl.h"
#include "VmEditCtrl.h"

#include <algorithm>

namespace {

// A QRect built from two points includes both corners, so each rectangle ends one pixel before the
// corner named in its comment.
constexpr QRect kBrightnessRect(QPoint(17, 52), QPoint(252, 67)); // (17, 52)-(253, 68)
constexpr QRect kContrastRect(QPoint(17, 92), QPoint(252, 107)); // (17, 92)-(253, 108)
constexpr QRect kSheetArea(QPoint(11, 151), QPoint(257, 402)); // (11, 151)-(258, 403)

} // namespace

CProperityDlg::CProperityDlg(QWidget *parent)
    : CVmPopupDialog(parent)
{
    setObjectName(QStringLiteral("propertiesWindow"));
    // A tool window of the main window: it stays over it and does not take the focus away
    // from the canvas for long.
    setWindowFlag(Qt::Tool);
}

bool CProperityDlg::OnInitDialog()
{
    // The base class initialises first; the background then fixes the window size before any child
    // is placed on it.
    CVmPopupDialog::OnInitDialog();
    LoadBackground(kBackgroundId);
    SizeToBackground();

    m_textTab = new CUbImgButton(this);
    m_textTab->setObjectName(QStringLiteral("textTab"));
    m_textTab->SetControlId(kTextTabId);
    m_textTab->SetBitmap(kTextTabImage, 10, 125);
    m_lineTab = new CUbImgButton(this);
    m_lineTab->setObjectName(QStringLiteral("lineTab"));
    m_lineTab->SetControlId(kLineTabId);
    m_lineTab->SetBitmap(kLineTabImage, 70, 125);
    connect(m_textTab, &QAbstractButton::clicked, this,
            [this] { ShowSheet(CPropSheetDlg::KindTextBox); });
    connect(m_lineTab, &QAbstractButton::clicked, this,
            [this] { ShowSheet(CPropSheetDlg::KindLine); });

    // The slider starts at m_brightness, which SetCanvas may already have taken from the canvas
    // before the window was initialised.
    m_brightnessSlider = MakeSlider(kBrightnessId, kBrightnessRect, -255, 255, m_brightness);
    m_brightnessSlider->setObjectName(QStringLiteral("brightness"));
    m_contrastSlider = MakeSlider(kContrastId, kContrastRect, -100, 100, m_contrast);
    m_contrastSlider->setObjectName(QStringLiteral("contrast"));

    // Child widgets created after their parent is shown stay hidden until they are shown
    // explicitly.
    for (QWidget *child :
         {static_cast<QWidget *>(m_textTab), static_cast<QWidget *>(m_lineTab),
          static_cast<QWidget *>(m_brightnessSlider), static_cast<QWidget *>(m_contrastSlider)})
        child->show();
    // The window opens on the text box sheet (not through ShowSheet(kind), which initialises).
    ShowSheet(CPropSheetDlg::KindTextBox, NewObjectStyle(CPropSheetDlg::KindTextBox));
    return true;
}

// Only the top 23 rows count as caption: y 22 is inside it, y 23 is not.
bool CProperityDlg::IsCaptionPoint(const QPoint &clientPoint) const
{
    return clientPoint.y() >= 0 && clientPoint.y() < kCaptionHeight;
}

void CProperityDlg::SetCanvas(CVmEditCtrl *canvas)
{
    // Drops every connection from the old canvas to this window, so its signals stop reaching it.
    if (m_canvas)
        disconnect(m_canvas, nullptr, this, nullptr);
    m_canvas = canvas;
    if (!canvas)
        return;
    connect(canvas, &CVmEditCtrl::selectionChanged, this, &CProperityDlg::ShowSelection);
    connect(canvas, &CVmEditCtrl::contentEdited, this, [this](CanvasEdit kind) {
        if (kind == CanvasEdit::Colour)
            FollowCanvasColour();
    });
    // A new photograph comes with its own colour values (0 for a file just loaded).
    connect(canvas, &CVmEditCtrl::viewChanged, this, &CProperityDlg::FollowCanvasColour);
    // Takes the new canvas's values and selection at once rather than waiting for its next signal.
    FollowCanvasColour();
    ShowSelection(canvas->GetSelection());
}

// The canvas may have changed while the window was hidden, so its values and selection are read
// again.
void CProperityDlg::showEvent(QShowEvent *event)
{
    CVmPopupDialog::showEvent(event);
    FollowCanvasColour();
    if (m_canvas)
        ShowSelection(m_canvas->GetSelection());
}

// m_canvas is a QPointer, so a canvas that has been deleted reads as null here and the window's
// own styles are used.
const CBasePropInfo &CProperityDlg::NewObjectStyle(int kind) const
{
    if (kind == CPropSheetDlg::KindLine)
        return m_canvas ? static_cast<const CBasePropInfo &>(m_canvas->LineStyle()) : m_lineStyle;
    return m_canvas ? static_cast<const CBasePropInfo &>(m_canvas->TextBoxStyle()) : m_textBoxStyle;
}

void CProperityDlg::ShowSelection(CDrObject *selected)
{
    EnsureInitialised();
    // A dimension line shows the line sheet: the sheet follows the record the object keeps.
    const int kind = selected ? selected->GetProperties().GetType() : 0;
    if (kind == CPropSheetDlg::KindTextBox || kind == CPropSheetDlg::KindLine) {
        ShowSheet(kind, selected->GetProperties());
        return;
    }
    // The sheet already shown keeps its kind; before any sheet exists, this is the text box sheet.
    const int shown = m_sheet ? m_sheet->GetType() : CPropSheetDlg::KindTextBox;
    ShowSheet(shown, NewObjectStyle(shown));
}

void CProperityDlg::ShowSheet(int kind)
{
    EnsureInitialised();
    // The selection's own record is shown only when it matches the tab; otherwise the style for
    // new objects is shown.
    CDrObject *selected = m_canvas ? m_canvas->GetSelection() : nullptr;
    if (selected && selected->GetProperties().GetType() == kind)
        ShowSheet(kind, selected->GetProperties());
    else
        ShowSheet(kind, NewObjectStyle(kind));
}

void CProperityDlg::ShowSheet(int kind, const CBasePropInfo &record)
{
    // Any kind other than line, 0 for example, shows the text box sheet.
    if (kind != CPropSheetDlg::KindLine)
        kind = CPropSheetDlg::KindTextBox;
    // A sheet of the same kind is reused, so only the record and the tabs change.
    if (!m_sheet || m_sheet->GetType() != kind) {
        CPropSheetDlg *sheet = nullptr;
        if (kind == CPropSheetDlg::KindLine)
            sheet = new CPropLineSheet(this);
        else
            sheet = new CPropTextBoxSheet(this);
        sheet->setGeometry(kSheetArea);
        connect(sheet, &CPropSheetDlg::styleChanged, this, &CProperityDlg::ApplyStyle);
        connect(sheet, &CPropSheetDlg::addRequested, this, &CProperityDlg::OnAdd);
        sheet->show();
        // The old sheet may be the sender of what led here; it goes once that has returned.
        if (m_sheet) {
            m_sheet->hide();
            m_sheet->deleteLater();
        }
        m_sheet = sheet;
    }
    // The record may be the object's own; copy it before anything can change it.
    m_sheet->Bind(record);
    // Shown from the sheet's own copy, which Bind has just filled.
    m_sheet->ShowRecord();
    // Latches the tab that matches the sheet actually shown, which may differ from the kind that
    // was asked for.
    m_textTab->SetLatched(kind == CPropSheetDlg::KindTextBox);
    m_lineTab->SetLatched(kind == CPropSheetDlg::KindLine);
}

void CProperityDlg::ApplyStyle()
{
    if (!m_sheet)
        return;
    // The sheet's record already holds the controls' values, because Changed read them in before
    // styleChanged was emitted.
    const CBasePropInfo &style = m_sheet->Record();
    bool restyled = false;
    if (style.GetType() == CPropSheetDlg::KindLine) {
        const auto &line = static_cast<const CLinePropInfo &>(style);
        if (m_canvas)
            restyled = m_canvas->ApplyLineStyle(line);
        else
            m_lineStyle.CopyFrom(line);
    } else {
        const auto &box = static_cast<const CTextBoxPropInfo &>(style);
        if (m_canvas)
            restyled = m_canvas->ApplyTextBoxStyle(box);
        else
            m_textBoxStyle.CopyFrom(box);
    }
    // styleApplied is emitted only when the selection itself was restyled. A change to the style
    // for new objects alone is not reported as an edit.
    if (restyled)
        emit styleApplied();
}

void CProperityDlg::OnAdd()
{
    // Adding needs a canvas that has a photograph and a sheet to say which kind to add.
    if (!m_canvas || !m_canvas->HasImage() || !m_sheet)
        return;
    // The canvas already holds the current styles: every sheet change is applied to them.
    if (m_sheet->GetType() == CPropSheetDlg::KindLine)
        m_canvas->ArmLine();
    else
        m_canvas->AddTextBox(m_canvas->TextBoxStyle());
}

CUbSliderCtrl *CProperityDlg::MakeSlider(int id, const QRect &rect, int minimum, int maximum,
                                         int position)
{
    CUbSliderCtrl *slider
        = CUbSliderCtrl::MakeColourSlider(this, id, rect, minimum, maximum, position);
    // Only the notification code is used; the second argument is ignored.
    connect(slider, &CUbSliderCtrl::Notification, this, [this](int code, int) { OnSlider(code); });
    return slider;
}

void CProperityDlg::OnSlider(int code)
{
    // Without a photograph there is nothing to adjust: the thumbs go back to the canvas's.
    if (m_canvas && !m_canvas->HasImage()) {
        if (code == CUbSliderCtrl::kNotifyFinished)
            FollowCanvasColour();
        return;
    }
    // Dragging previews the values; finishing commits them. Any other code does nothing.
    if (code == CUbSliderCtrl::kNotifyDragging)
        emit colourPreview(Brightness(), Contrast());
    else if (code == CUbSliderCtrl::kNotifyFinished)
        emit colourChanged(Brightness(), Contrast());
}

void CProperityDlg::FollowCanvasColour()
{
    if (!m_canvas)
        return;
    // A thumb being dragged keeps its place; the finished change brings the values back.
    if ((m_brightnessSlider && m_brightnessSlider->IsDragging())
        || (m_contrastSlider && m_contrastSlider->IsDragging()))
        return;
    // Also works before the sliders exist: the values are stored and become the sliders' starting
    // positions.
    SetColourValues(m_canvas->GetBrightness(), m_canvas->GetContrast());
}

void CProperityDlg::SetColourValues(int brightness, int contrast)
{
    // Uses the same ranges as the canvas, so 300 becomes 255 and -150 becomes -100.
    m_brightness = std::clamp(brightness, -255, 255);
    m_contrast = std::clamp(contrast, -100, 100);
    if (m_brightnessSlider) {
        m_brightnessSlider->SetPos(m_brightness);
        m_contrastSlider->SetPos(m_contrast);
    }
}

int CProperityDlg::Brightness() const
{
    // Reads the thumb's position once the slider exists, so a value being dragged is reported as
    // it is.
    return m_brightnessSlider ? m_brightnessSlider->GetPos() : m_brightness;
}

int CProperityDlg::Contrast() const
{
    return m_contrastSlider ? m_contrastSlider->GetPos() : m_contrast;
}
