/*
 * The base popup dialog. It keeps a process-wide store of frame pieces shared by every popup,
 * creates the close button lazily on first show, and paints the face, the frame or a background
 * picture, an overlay and the title. Subclasses hook in through OnInitDialog, Layout, Draw,
 * AdjustClip and IsCaptionPoint. Layout does nothing until EnsureInitialised has run, which
 * showEvent ensures. Presses on the caption band go to the CFramelessMover member, which then
 * takes the following move and release events while it runs a gesture of its own.
 */
#include "VmPopupDialog.h"

#include "Skin.h"
#include "SkinArt.h"
#include "UbImgButton.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

// Defined here, not in the header, because a QColor cannot be a constexpr class member.
const QColor CVmPopupDialog::kFaceColour(244, 244, 246);

namespace {

struct FrameStore
{
    // Guards the pieces because the static setter and getter may be called from any thread.
    QMutex lock;
    bool set = false;
    std::array<QImage, 8> pieces;
};

FrameStore &Frames()
{
    static FrameStore store;
    return store;
}

// Rounds like the platform's MulDiv: a × b / c to the nearest integer.
int MulDiv(int a, int b, int c)
{
    // The platform's MulDiv returns −1 for a zero divisor as well.
    if (c == 0)
        return -1;
    const long long n = static_cast<long long>(a) * b;
    const long long half = (c > 0 ? c : -c) / 2;
    // Half the divisor is added away from zero, then the division truncates. For example 10 × 96 /
    // 72: (960 + 36) / 72 = 13, and 10 × 120 / 72: (1200 + 36) / 72 = 17 (16.67 rounded).
    return static_cast<int>(((n >= 0) == (c > 0)) ? (n + (n >= 0 ? half : -half)) / c
                                                  : (n - (n >= 0 ? half : -half)) / c);
}

} // namespace

CVmPopupDialog::CVmPopupDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    CSkin::InstallFontSubstitutions(); // the title asks for 굴림
    // The popup paints its whole face; no erase in between.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void CVmPopupDialog::SetFramePieces(const std::array<QImage, 8> &pieces)
{
    FrameStore &store = Frames();
    QMutexLocker locker(&store.lock);
    store.pieces = pieces;
    store.set = true;
}

std::array<QImage, 8> CVmPopupDialog::FramePieces()
{
    FrameStore &store = Frames();
    QMutexLocker locker(&store.lock);
    // First use without an application-set frame loads the skin's pieces once; a later
    // SetFramePieces replaces them for every popup.
    if (!store.set) {
        store.pieces = CSkin::PopupFramePieces();
        store.set = true;
    }
    // The caller gets its own copy, made while the lock is held.
    return store.pieces;
}

bool CVmPopupDialog::EnsureInitialised()
{
    if (!m_initialised) {
        m_initResult = OnInitDialog();
        // The flag must be set before Layout, which returns early while m_initialised is false.
        // OnInitDialog runs only once, and its result is kept for every later call.
        m_initialised = true;
        Layout();
    }
    return m_initResult;
}

bool CVmPopupDialog::OnInitDialog()
{
    m_closeButton = new CUbImgButton(this);
    m_closeButton->SetControlId(kCloseButtonId);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->SetBitmap(kCloseCrossBitmap, 0, 0);
    m_closeButton->show();
    // The cross closes the popup as a cancel, so exec() returns Rejected.
    connect(m_closeButton, &QAbstractButton::clicked, this, &QDialog::reject);
    return true;
}

void CVmPopupDialog::SetTitle(const QString &title)
{
    m_title = title;
    // Repaints only the title band; one extra row is included below its 24 pixels.
    update(QRect(0, 0, width(), kTitleBandHeight + 1));
}

void CVmPopupDialog::SetBackgroundImage(const QImage &image)
{
    m_background = image;
    update();
}

bool CVmPopupDialog::LoadBackground(int skinNumber)
{
    const QImage image = CSkin::Picture(skinNumber);
    if (image.isNull())
        return false;
    SetBackgroundImage(image);
    return true;
}

void CVmPopupDialog::SizeToBackground()
{
    // Makes the window exactly the picture's size, so Draw needs no face fill around it.
    if (!m_background.isNull())
        resize(m_background.size());
}

void CVmPopupDialog::SetOverlayImage(const QImage &image)
{
    m_overlay = image;
    update();
}

bool CVmPopupDialog::LoadOverlay(int skinNumber)
{
    const QImage image = CSkin::Picture(skinNumber);
    if (image.isNull())
        return false;
    SetOverlayImage(image);
    return true;
}

void CVmPopupDialog::Layout()
{
    if (!m_initialised || !m_closeButton)
        return;
    const QSize size = m_closeButton->size();
    // The button sits at the right border and is centred in the band: a 400-wide window and a
    // 16×16 button give (377, 4).
    m_closeButton->move(width() - size.width() - kBorder, (kTitleBandHeight - size.height()) / 2);
}

void CVmPopupDialog::Draw(QPainter &painter)
{
    if (!m_background.isNull()) {
        // Nothing erases under the popup: a picture smaller than the window gets the face
        // around it rather than whatever was there before.
        if (m_background.width() < width() || m_background.height() < height())
            painter.fillRect(rect(), kFaceColour);
        painter.drawImage(0, 0, m_background);
    } else {
        painter.fillRect(rect(), kFaceColour);
        // The frame is drawn only without a background picture, which is expected to show its own
        // frame.
        CSkinArt::DrawFrame(painter, rect(), FramePieces());
    }
    if (!m_overlay.isNull())
        painter.drawImage(0, 0, m_overlay);
    if (!m_title.isEmpty())
        DrawTitle(painter);
}

void CVmPopupDialog::DrawTitle(QPainter &painter)
{
    painter.save();
    QFont font(QString::fromUtf8("굴림"));
    // Ten points at the screen's logical DPI, rounded: 13 pixels at 96 DPI.
    font.setPixelSize(MulDiv(10, logicalDpiY(), 72));
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.setBackgroundMode(Qt::TransparentMode);
    // QRect built from two corner points includes both corners, so the text box is 265×25 pixels
    // from x 35, to the left of the close cross.
    painter.drawText(QRect(QPoint(35, 0), QPoint(299, 24)),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    // Restoring keeps the title's font and pen out of any drawing a subclass does after Draw.
    painter.restore();
}

bool CVmPopupDialog::IsCaptionPoint(const QPoint &clientPoint) const
{
    return clientPoint.y() >= 0 && clientPoint.y() < kTitleBandHeight;
}

bool CVmPopupDialog::event(QEvent *event)
{
    if (event->type() == QEvent::ChildPolished) {
        // Runs once Qt has polished a new child, after its style set the palette, so the colours
        // set here are not overwritten by the style.
        auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child());
        if (child)
            ApplyChildColours(child);
    }
    return QDialog::event(event);
}

void CVmPopupDialog::ApplyChildColours(QWidget *child)
{
    // Labels and plain buttons sit on the face with a transparent background; the image
    // buttons draw themselves and every other control keeps its own colours.
    if (qobject_cast<CUbImgButton *>(child))
        return;
    // The CUbImgButton test must come first: it is a QAbstractButton too, and without that test it
    // would get the face palette.
    if (!qobject_cast<QLabel *>(child) && !qobject_cast<QAbstractButton *>(child))
        return;
    QPalette palette = child->palette();
    palette.setColor(QPalette::Window, kFaceColour);
    palette.setColor(QPalette::Button, kFaceColour);
    child->setPalette(palette);
    child->setAutoFillBackground(false);
}

void CVmPopupDialog::showEvent(QShowEvent *event)
{
    EnsureInitialised();
    QDialog::showEvent(event);
}

void CVmPopupDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_initialised)
        Layout();
}

void CVmPopupDialog::paintEvent(QPaintEvent *event)
{
    QRegion clip = event->region();
    // Subclasses may widen or cut the repaint region before anything is drawn.
    AdjustClip(clip);
    QPainter painter(this);
    painter.setClipRegion(clip);
    Draw(painter);
}

void CVmPopupDialog::mousePressEvent(QMouseEvent *event)
{
    // A press outside the band, or with another button, goes on to QDialog.
    if (IsCaptionPoint(event->position().toPoint())
        && m_mover.Press(event, CFramelessMover::Gesture::Move))
        return;
    QDialog::mousePressEvent(event);
}

void CVmPopupDialog::mouseMoveEvent(QMouseEvent *event)
{
    // The mover takes the event only while it runs its own fallback gesture.
    if (!m_mover.Move(event))
        QDialog::mouseMoveEvent(event);
}

void CVmPopupDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_mover.Release(event))
        QDialog::mouseReleaseEvent(event);
}
