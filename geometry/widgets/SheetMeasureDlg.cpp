/*
 * Runs the measuring sheet: a tiled toolbar band with image buttons, a zoom slider and a zoom
 * label, and below it a CVmMeasureCtrl that shows the photograph and the line. The constructor
 * loads the photograph and builds every child at once. OnInitDialog wires the buttons and keeps
 * zoom in step both ways: the slider drives the control's zoom, and the control's zoomChanged
 * moves the thumb and repaints the label. OK checks the image, the line and that a length was
 * typed for this very line, asking for it through OnLength if not, and then calls Finish(true).
 * The length history is shared by reference with the owner and is only written on a confirmed
 * length.
 */
#include "SheetMeasureDlg.h"

#include "ImageFiles.h"
#include "MeasureSizeArray.h"
#include "MeasureSizeDlg.h"
#include "Skin.h"
#include "UbImgButton.h"
#include "VmMeasureCtrl.h"
#include "WindowPrompts.h"
#include "ZoomSliderCtrl.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

// Toolbar places in sheet pixels; the sheet's owner positions the sheet itself, so no main
// window margin is taken off here.
constexpr QRect kSliderRect(239, 11, 78, 15);
// Only this rectangle is repainted when the zoom changes, and Draw writes the percentage into it.
constexpr QRect kZoomLabelRect(327, 11, 42, 15);
// OK and Cancel are right-aligned by Layout: OK sits 10 px in from the right edge, Cancel sits 5
// px to its left, and both are 5 px from the top.
constexpr int kOkRightGap = 10;
constexpr int kCancelGap = 5;
constexpr int kEndButtonTop = 5;

} // namespace

CSheetMeasureDlg::CSheetMeasureDlg(const QString &photoPath, CMeasureSizeArray &history,
                                   QWidget *parent)
    : CVmSheetDlg(parent)
    , m_history(history)
{
    setObjectName(QStringLiteral("measureSheet"));
    CSkin::InstallFontSubstitutions();
    // The tile is repeated across the width by Draw, and its height sets where the control starts;
    // a null tile falls back to a 37 px band.
    LoadBitmapResource(m_toolbar, kToolbarTile);
    // The default runs the length dialog modally and counts only the Confirmed result as OK; tests
    // can swap it for a scripted answer.
    runLengthDialog = [](CMeasureSizeDlg &dialog) {
        return dialog.exec() == CMeasureSizeDlg::Confirmed;
    };
    // The control is a child of the sheet, so Qt deletes it with the sheet.
    m_ctrl = new CVmMeasureCtrl(this);
    m_ctrl->LoadImage(photoPath);
    // Everything exists from the start so the owner can preset the sheet before showing it.
    EnsureInitialised();
}

CSheetMeasureDlg::~CSheetMeasureDlg() = default;

// OK and Cancel are created at x 0 here; Layout moves them to the right edge.
bool CSheetMeasureDlg::OnInitDialog()
{
    CUbImgButton *horizontal = MakeButton(kHorizontalId, 203, 14, 3);
    CUbImgButton *vertical = MakeButton(kVerticalId, 205, 119, 3);
    CUbImgButton *fit = MakeButton(kFitId, 258, 372, 5);
    CUbImgButton *rotate = MakeButton(kRotateId, 204, 401, 5);
    CUbImgButton *itemInfo = MakeButton(kItemInfoId, 239, 490, 5);
    CUbImgButton *length = MakeButton(kLengthId, 240, 579, 5);
    CUbImgButton *cancel = MakeButton(kCancelId, 189, 0, kEndButtonTop);
    CUbImgButton *ok = MakeButton(kOkId, 190, 0, kEndButtonTop);
    // Exactly one of the two orientation buttons is latched, and it matches m_horizontal.
    horizontal->SetLatched(m_horizontal);
    vertical->SetLatched(!m_horizontal);

    connect(horizontal, &QAbstractButton::clicked, this, [this] { SetHorizontal(true); });
    connect(vertical, &QAbstractButton::clicked, this, [this] { SetHorizontal(false); });
    connect(fit, &QAbstractButton::clicked, this, &CSheetMeasureDlg::OnFit);
    connect(rotate, &QAbstractButton::clicked, this, &CSheetMeasureDlg::OnToggleRotate);
    // Item info is handed to the owner's callback with the sheet as parent; with no callback the
    // button does nothing.
    connect(itemInfo, &QAbstractButton::clicked, this, [this] {
        if (editItemInfo)
            editItemInfo(this);
    });
    connect(length, &QAbstractButton::clicked, this, [this] { OnLength(); });
    connect(cancel, &QAbstractButton::clicked, this, &CSheetMeasureDlg::OnCancel);
    connect(ok, &QAbstractButton::clicked, this, &CSheetMeasureDlg::OnOK);

    m_slider = new CZoomSliderCtrl(this);
    m_slider->setObjectName(QStringLiteral("zoomSlider"));
    m_slider->setGeometry(kSliderRect);
    m_slider->SetTrackBitmaps(261, 262, 263);
    m_slider->SetThumbBitmap(264);
    // The thumb starts at the control's current zoom, which is already the fitted one when the
    // control has a size.
    m_slider->SetPos(CZoomSliderCtrl::PositionForZoom(m_ctrl->Zoom()));
    // The slider's arguments are ignored; OnZoomSlider reads the zoom back from the slider.
    connect(m_slider, &CUbSliderCtrl::Notification, this, [this](int, int) { OnZoomSlider(); });
    connect(m_ctrl, &CVmMeasureCtrl::zoomChanged, this, &CSheetMeasureDlg::OnZoomChanged);
    // Focus goes to the control so arrow keys nudge the grabbed end; the control ignores Enter and
    // Escape, so those still reach keyPressEvent here.
    m_ctrl->setFocus();
    return true;
}

void CSheetMeasureDlg::Layout()
{
    // This is the same band height that Draw paints, so the control begins exactly below the
    // toolbar.
    const int top = m_toolbar.isNull() ? 37 : m_toolbar.height();
    // The max keeps a sheet shorter than the band from giving a negative height: with height 30
    // and top 37, the control gets height 0.
    m_ctrl->setGeometry(0, top, width(), std::max(0, height() - top));
    CUbImgButton *ok = Button(kOkId);
    CUbImgButton *cancel = Button(kCancelId);
    // This is skipped while either end button is missing.
    if (ok && cancel) {
        // Example: with width 800 and both buttons 60 wide, OK goes to x 730 and Cancel to 730 − 5
        // − 60 = 665.
        ok->move(width() - kOkRightGap - ok->width(), kEndButtonTop);
        cancel->move(ok->x() - kCancelGap - cancel->width(), kEndButtonTop);
    }
}

void CSheetMeasureDlg::Draw(QPainter &painter)
{
    const int top = m_toolbar.isNull() ? 37 : m_toolbar.height();
    if (m_toolbar.isNull()) {
        painter.fillRect(0, 0, width(), top, palette().color(QPalette::Window));
    } else {
        // Tiles are laid left to right from x 0, and the last one is cut off at the sheet's edge.
        for (int x = 0; x < width(); x += m_toolbar.width())
            painter.drawImage(x, 0, m_toolbar);
    }
    QFont font(QString::fromUtf8("굴림"));
    // This is a 10-point size in pixels at the vertical DPI, rounded: at 96 dpi, (960 + 36) / 72 =
    // 13.
    font.setPixelSize(std::max(1, (10 * logicalDpiY() + 36) / 72));
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(kZoomLabelRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                     ZoomLabelText());
}

CUbImgButton *CSheetMeasureDlg::Button(int id) const
{
    // A linear search over the sheet's buttons; the first button with the id wins.
    for (CUbImgButton *button : Buttons()) {
        if (button->ControlId() == id)
            return button;
    }
    return nullptr;
}

// The percentage is truncated, not rounded: a zoom of 0.337 shows "33 %".
QString CSheetMeasureDlg::ZoomLabelText() const
{
    // The slack keeps a factor that is a whole percent (0.58) from showing one less.
    return QStringLiteral("%1 %").arg(static_cast<int>(100 * m_ctrl->Zoom() + 1e-9));
}

// These return the line as the control projected it onto its middle row or column, not the raw
// dragged ends.
QPointF CSheetMeasureDlg::LineA() const
{
    return m_ctrl->LineA();
}

QPointF CSheetMeasureDlg::LineB() const
{
    return m_ctrl->LineB();
}

// The orientation comes from the dominant axis, and ties count as horizontal. From (10,10) to
// (40,50), |30| < |40|, so the line is vertical. SetHorizontal comes first because a change of
// orientation resets the control's line; ShowLine then replaces it.
void CSheetMeasureDlg::SetPreviousMeasurement(QPointF start, QPointF end, double length, int unit)
{
    const QPointF d = end - start;
    SetHorizontal(std::abs(d.x()) >= std::abs(d.y()));
    m_ctrl->ShowLine(start, end);
    // A non-positive length leaves the typed length untouched. Any unit other than Inch becomes
    // Millimetre. The stored pixel length is the given ends' distance, so OK does not ask again
    // while the shown line keeps that length.
    if (length > 0) {
        m_inputLength = length;
        m_inputUnit = unit == CMeasureSize::Inch ? CMeasureSize::Inch : CMeasureSize::Millimetre;
        m_ctrl->SetKnownLength(m_inputLength, m_inputUnit);
        m_lengthLinePixels = std::hypot(d.x(), d.y());
    }
}

// The buttons and the control are kept in step. The control only resets its line when the
// orientation actually changes.
void CSheetMeasureDlg::SetHorizontal(bool horizontal)
{
    m_horizontal = horizontal;
    if (CUbImgButton *button = Button(kHorizontalId))
        button->SetLatched(horizontal);
    if (CUbImgButton *button = Button(kVerticalId))
        button->SetLatched(!horizontal);
    m_ctrl->SetVertical(!horizontal);
}

void CSheetMeasureDlg::OnFit()
{
    m_ctrl->Fit();
}

// Toggles between rotate and measure mode, and the button's latch follows the new mode.
void CSheetMeasureDlg::OnToggleRotate()
{
    const bool rotate = m_ctrl->Mode() != CVmMeasureCtrl::ModeRotate;
    m_ctrl->SetMode(rotate ? CVmMeasureCtrl::ModeRotate : CVmMeasureCtrl::ModeMeasure);
    if (CUbImgButton *button = Button(kRotateId))
        button->SetLatched(rotate);
}

// SetZoom emits zoomChanged, which reaches OnZoomChanged; the dragging thumb is left where it is.
void CSheetMeasureDlg::OnZoomSlider()
{
    m_ctrl->SetZoom(m_slider->GetZoom());
    update(kZoomLabelRect);
}

void CSheetMeasureDlg::OnZoomChanged(double zoom)
{
    // A fit moves the thumb; a zoom from the thumb puts it back where it already is.
    if (!m_slider->IsDragging())
        m_slider->SetZoom(zoom);
    update(kZoomLabelRect);
}

bool CSheetMeasureDlg::OnLength()
{
    // On the heap and watched: should the sheet be taken away while the dialog runs its loop,
    // the dialog goes with it and nothing here is touched again.
    QPointer<CSheetMeasureDlg> alive(this);
    // The dialog opens with the current length and unit, a vertical flag that is the opposite of
    // m_horizontal, and the shared history.
    QPointer<CMeasureSizeDlg> dialog
        = new CMeasureSizeDlg(m_inputLength, m_inputUnit, !m_horizontal, m_history, this);
    dialog->SetLine(m_ctrl->LineLength(), m_ctrl->ImageSize());
    // With no runLengthDialog set, this counts as not confirmed.
    const bool confirmed = runLengthDialog && runLengthDialog(*dialog);
    // If the sheet or the dialog has been destroyed during the dialog's loop, nothing more
    // happens.
    if (!alive || !dialog)
        return false;
    // The answers are read before the dialog is deleted, and the dialog is deleted whether or not
    // it was confirmed.
    const double length = dialog->Length();
    const int unit = dialog->Unit();
    delete dialog.data();
    if (!confirmed)
        return false;
    m_inputLength = length;
    m_inputUnit = unit;
    // The history only hears of confirmed lengths.
    m_history.Remember(m_inputLength, m_inputUnit);
    m_ctrl->SetKnownLength(m_inputLength, m_inputUnit);
    // The line length the length now belongs to is recorded; OnOK compares it to catch ends moved
    // since.
    m_lengthLinePixels = m_ctrl->LineLength();
    return true;
}

void CSheetMeasureDlg::OnOK()
{
    // A second OK, such as a repeated Enter, after the sheet has finished is ignored.
    if (IsFinished())
        return;
    if (!m_ctrl->HasImage()) {
        CWindowPrompts(this, QString(), CWindowPrompts::Look::Warning)
            .Tell(QString::fromUtf8("사진을 열 수 없어 잴 수 없습니다."));
        return;
    }
    // A line under one image pixel gives no usable scale (or an infinite one); say so rather
    // than hand it on.
    if (m_ctrl->LineLength() < 1.0) {
        CWindowPrompts(this, QString(), CWindowPrompts::Look::Warning)
            .Tell(QString::fromUtf8("측정선이 너무 짧습니다. 두 끝을 벌려 다시 재세요."));
        return;
    }
    // A length typed (or shown from before) for another line would give a wrong scale without
    // a word: once the ends have moved, the length is asked again, filled in with the old one.
    const bool lengthFitsLine
        = m_inputLength > 0 && std::abs(m_ctrl->LineLength() - m_lengthLinePixels) < 0.01;
    // Example: a length typed for a 250.00 px line, after the line has grown to 250.50 px, differs
    // by 0.5, which is more than 0.01. The dialog reopens, and the sheet only finishes if it is
    // confirmed.
    if (!lengthFitsLine && !OnLength())
        return;
    Finish(true);
}

void CSheetMeasureDlg::OnCancel()
{
    Finish(false);
}

// Return, Enter and Escape act on the sheet; every other key goes to the base dialog.
void CSheetMeasureDlg::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnOK();
        return;
    case Qt::Key_Escape:
        OnCancel();
        return;
    default:
        CVmSheetDlg::keyPressEvent(event);
    }
}
