/*
 * Lets the user rearrange the product's photographs: a grid on the right holds the thumbnails in
 * their new order, and a preview on the left shows the photograph last pressed, decoded from its
 * working file. OK or Enter end the sheet confirmed, and Cancel or Escape end it unconfirmed, both
 * through Finish. Restore hands the grid the thumbnails in the order they arrived. The preview's
 * index is the one the grid reports on a press, so the arrows step through the photographs in that
 * order, not in the order the grid now shows.
 */
#include "SheetThumbOrderDlg.h"

#include "ImageFiles.h"
#include "Skin.h"
#include "UbImgButton.h"
#include "VmThumbOrderCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kMainLeftInset = 7; // the main window's left inset, which the sheet sits inside
// The corners are shifted left by the main window's inset. For example, the left edge is 7 - 7 = 0
// and the right edge is 104 - 7 - 1 = 96, since a QRect built from two points includes the
// bottom-right one.
constexpr QRect kCountRect(QPoint(7 - kMainLeftInset, 5), QPoint(104 - kMainLeftInset - 1, 29));
const QColor kCountGrey(183, 183, 183);
// Centres a 26-pixel-high button in the header band, rounding down: (header height - 26) / 2.
constexpr int kButtonTop = (CSheetThumbOrderDlg::kHeaderHeight - 26) / 2;
constexpr int kOkRightGap = 7;
constexpr int kButtonGap = 3;
constexpr int kArrowInset = 15;
constexpr QSize kArrowSize(28, 48);

int PointPixels(const QWidget *widget, int points)
{
    // Rounds to the nearest pixel (36 is half of 72) and never returns less than 1. For example, 9
    // points at 96 dpi gives (864 + 36) / 72 = 12 pixels.
    return std::max(1, (points * widget->logicalDpiY() + 36) / 72);
}

} // namespace

CSheetThumbOrderDlg::CSheetThumbOrderDlg(std::vector<CThumb> thumbs, QStringList photoPaths,
                                         QWidget *parent)
    : CVmSheetDlg(parent)
    , m_original(std::move(thumbs))
    , m_paths(std::move(photoPaths))
{
    setObjectName(QStringLiteral("imageOrderSheet"));
    CSkin::InstallFontSubstitutions();
    LoadBitmapResource(m_headerTile, kHeaderTile);
    LoadBitmapResource(m_hint, kHintBitmap);
    LoadPngResource(m_previousArrow, kPreviousArrow);
    LoadPngResource(m_nextArrow, kNextArrow);
    m_grid = new CVmThumbOrderCtrl(this);
    // The grid gets its own copy, so m_original keeps the arrival order for Restore.
    m_grid->SetThumbs(m_original);
    connect(m_grid, &CVmThumbOrderCtrl::thumbPressed, this,
            [this](int photoIndex) { ShowPreview(photoIndex); });
    EnsureInitialised();
}

CSheetThumbOrderDlg::~CSheetThumbOrderDlg() = default;

bool CSheetThumbOrderDlg::OnInitDialog()
{
    // Each button is made at x 0; Layout moves them against the right edge once the width is
    // known.
    connect(MakeButton(kCancelId, 189, 0, kButtonTop), &QAbstractButton::clicked, this,
            &CSheetThumbOrderDlg::OnCancel);
    connect(MakeButton(kOkId, 190, 0, kButtonTop), &QAbstractButton::clicked, this,
            &CSheetThumbOrderDlg::OnOK);
    connect(MakeButton(kRestoreId, 301, 0, kButtonTop), &QAbstractButton::clicked, this,
            &CSheetThumbOrderDlg::OnRestore);
    m_grid->setFocus();
    return true;
}

CUbImgButton *CSheetThumbOrderDlg::Button(int id) const
{
    // Searches the sheet's buttons by control id and returns null when none has it, which Layout
    // checks before moving anything.
    for (CUbImgButton *button : Buttons()) {
        if (button->ControlId() == id)
            return button;
    }
    return nullptr;
}

void CSheetThumbOrderDlg::Layout()
{
    // The grid takes everything right of the preview and its gap, and below the header. Both sizes
    // are clamped at 0 for a sheet smaller than that.
    const int left = kPreviewRect.right() + 1 + kGridGap;
    m_grid->setGeometry(left, kHeaderHeight, std::max(0, width() - left),
                        std::max(0, height() - kHeaderHeight));
    CUbImgButton *ok = Button(kOkId);
    CUbImgButton *cancel = Button(kCancelId);
    CUbImgButton *restore = Button(kRestoreId);
    if (ok && cancel && restore) {
        // OK sits against the right edge, then Cancel and then Restore to its left, each
        // kButtonGap apart.
        ok->move(width() - kOkRightGap - ok->width(), kButtonTop);
        cancel->move(ok->x() - kButtonGap - cancel->width(), kButtonTop);
        restore->move(cancel->x() - kButtonGap - restore->width(), kButtonTop);
    }
    update();
}

QString CSheetThumbOrderDlg::CountText() const
{
    return QString::fromUtf8("갯수: %1 개").arg(m_grid->Count());
}

std::vector<int> CSheetThumbOrderDlg::Order() const
{
    return m_grid->Order();
}

QRect CSheetThumbOrderDlg::ImagePart() const
{
    // Leaves a 5-pixel frame on three sides and the number band at the bottom.
    return kPreviewRect.adjusted(5, 5, -5, -kNumberBand);
}

QRect CSheetThumbOrderDlg::PreviousArrowRect() const
{
    const int top = kPreviewRect.top() + (kPreviewRect.height() - kArrowSize.height() - 37) / 2;
    return QRect(QPoint(kPreviewRect.left() + kArrowInset, top), kArrowSize);
}

QRect CSheetThumbOrderDlg::NextArrowRect() const
{
    // Mirrors the previous arrow: its right edge is kArrowInset inside the preview's right edge,
    // at the same top.
    const int right = kPreviewRect.left() + kPreviewRect.width() - kArrowInset;
    return QRect(QPoint(right - kArrowSize.width(), PreviousArrowRect().top()), kArrowSize);
}

bool CSheetThumbOrderDlg::ShowPreview(int photoIndex)
{
    // Refuses an index outside the photographs. The same index again returns true without decoding
    // anything.
    if (photoIndex < 0 || photoIndex >= m_paths.size())
        return false;
    if (photoIndex == m_previewIndex)
        return true;
    // Decoded at about the size it is shown: a full-size decode of a large photograph on every
    // press would make the grid stall.
    const QRect part = ImagePart();
    const qreal ratio = devicePixelRatioF();
    // The target is in device pixels: a 200×150 part at ratio 2 decodes to 400×300. Setting the
    // ratio on the image afterwards makes it draw at 200×150 again.
    QImage picture = ScaleImageToFit(m_paths.at(photoIndex), qRound(part.width() * ratio),
                                     qRound(part.height() * ratio));
    picture.setDevicePixelRatio(ratio);
    m_preview = picture;
    m_previewIndex = photoIndex;
    update(kPreviewRect);
    return true;
}

void CSheetThumbOrderDlg::OnOK()
{
    Finish(true);
}

void CSheetThumbOrderDlg::OnCancel()
{
    Finish(false);
}

void CSheetThumbOrderDlg::OnRestore()
{
    // Only the grid is reset; the preview keeps the photograph it shows.
    m_grid->SetThumbs(m_original);
    update();
}

void CSheetThumbOrderDlg::keyPressEvent(QKeyEvent *event)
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

CSheetThumbOrderDlg::Arrow CSheetThumbOrderDlg::ArrowAt(QPoint point) const
{
    // Without a photograph previewed there is nothing to step from.
    if (m_previewIndex < 0)
        return Arrow::None;
    if (PreviousArrowRect().contains(point))
        return Arrow::Previous;
    if (NextArrowRect().contains(point))
        return Arrow::Next;
    return Arrow::None;
}

void CSheetThumbOrderDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // A press only records the arrow under the cursor. The step happens on release, and only
        // when the cursor is still over that same arrow.
        m_pressedArrow = ArrowAt(event->position().toPoint());
        if (m_pressedArrow != Arrow::None)
            update(kPreviewRect);
    }
    event->accept();
}

void CSheetThumbOrderDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressedArrow == Arrow::None)
        return;
    const Arrow pressed = m_pressedArrow;
    m_pressedArrow = Arrow::None;
    // The arrows step in product order, whatever the grid shows.
    if (ArrowAt(event->position().toPoint()) == pressed && m_previewIndex >= 0) {
        // There is no wrap: Previous does nothing on the first photograph, and Next does nothing
        // on the last.
        if (pressed == Arrow::Previous && m_previewIndex > 0)
            ShowPreview(m_previewIndex - 1);
        else if (pressed == Arrow::Next && m_previewIndex < m_paths.size() - 1)
            ShowPreview(m_previewIndex + 1);
    }
    update(kPreviewRect);
    event->accept();
}

void CSheetThumbOrderDlg::Draw(QPainter &painter)
{
    painter.fillRect(rect(), Qt::white);
    if (!m_headerTile.isNull()) {
        // Tiles the header image across the full width.
        for (int x = 0; x < width(); x += m_headerTile.width())
            painter.drawImage(x, 0, m_headerTile);
    }
    if (!m_hint.isNull())
        painter.drawImage(0, 0, m_hint);

    QFont countFont(QString::fromUtf8("굴림"));
    countFont.setPixelSize(PointPixels(this, 9));
    painter.setFont(countFont);
    painter.setPen(kCountGrey);
    painter.drawText(kCountRect, Qt::AlignCenter | Qt::TextSingleLine, CountText());

    painter.fillRect(kPreviewRect, Qt::black);
    const QRect part = ImagePart();
    painter.fillRect(part, Qt::white);
    // Covers the bottom 35 pixels of the preview, inset 5 on three sides, so it is 30 pixels tall.
    // The photograph's number is drawn there.
    const QRect band = kPreviewRect.adjusted(5, kPreviewRect.height() - 35, -5, -5);
    painter.fillRect(band, Qt::white);
    if (!m_preview.isNull()) {
        // Centring uses the logical size, so a 400×300 decode at ratio 2 is placed as 200×150.
        const QSize shown = m_preview.deviceIndependentSize().toSize();
        const QRect target(part.left() + (part.width() - shown.width()) / 2,
                           part.top() + (part.height() - shown.height()) / 2, shown.width(),
                           shown.height());
        painter.drawImage(target, m_preview);
    }
    if (m_previewIndex >= 0) {
        // Also over a photograph that could not be decoded, so the user can step past it.
        painter.drawImage(PreviousArrowRect().topLeft(), m_previousArrow);
        painter.drawImage(NextArrowRect().topLeft(), m_nextArrow);
        QFont numberFont(QStringLiteral("Verdana"));
        numberFont.setPixelSize(PointPixels(this, 12));
        numberFont.setWeight(QFont::Bold);
        painter.setFont(numberFont);
        painter.setPen(Qt::black);
        // Shown 1-based: the first photograph reads 1.
        painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine,
                         QString::number(m_previewIndex + 1));
    }
}
