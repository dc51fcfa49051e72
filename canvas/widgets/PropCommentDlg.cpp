/*
 * Implements the comment panel. AttachComment copies the comment's record into m_record and shows
 * its text. OnApply and OnDelete emit only for a comment that LiveComment still finds on the
 * canvas. Every close passes through done, which asks for an empty selected comment to be deleted.
 * SetCanvas connects the canvas's removal and selection signals, so a removed comment is dropped
 * and a new selection either re-attaches or closes. Edit is the entry point: it initialises on
 * demand, attaches, and positions and shows a hidden panel.
 */
#include "PropCommentDlg.h"

#include "DrComment.h"
#include "PropTables.h"
#include "UbImgButton.h"
#include "VmEditCtrl.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextEdit>

#include <algorithm>

namespace {

constexpr QRect kEditRect(10, 32, 220, 92);
constexpr QPoint kApplyPos(47, 136);
constexpr QPoint kDeletePos(127, 136);

} // namespace

CPropCommentDlg::CPropCommentDlg(QWidget *parent)
    : CVmPopupDialog(parent)
{
    setObjectName(QStringLiteral("commentPanel"));
    // The main window may connect the signals queued, which needs the pointer type known.
    qRegisterMetaType<CDrComment *>();
}

bool CPropCommentDlg::OnInitDialog()
{
    CVmPopupDialog::OnInitDialog();
    LoadBackground(kBackgroundId);
    SizeToBackground();

    m_edit = new QTextEdit(this);
    m_edit->setObjectName(QStringLiteral("text"));
    m_edit->setProperty("controlId", kEditId);
    // Comments are plain text: pasted formatting would be lost on saving anyway.
    m_edit->setAcceptRichText(false);
    m_edit->setGeometry(kEditRect);
    m_applyButton = new CUbImgButton(this);
    m_applyButton->setObjectName(QStringLiteral("apply"));
    m_applyButton->SetControlId(kApplyId);
    m_applyButton->SetBitmap(kApplyImage, kApplyPos.x(), kApplyPos.y());
    m_deleteButton = new CUbImgButton(this);
    m_deleteButton->setObjectName(QStringLiteral("delete"));
    m_deleteButton->SetControlId(kDeleteId);
    m_deleteButton->SetBitmap(kDeleteImage, kDeletePos.x(), kDeletePos.y());
    connect(m_applyButton, &QAbstractButton::clicked, this, &CPropCommentDlg::OnApply);
    connect(m_deleteButton, &QAbstractButton::clicked, this, &CPropCommentDlg::OnDelete);
    for (QWidget *child : {static_cast<QWidget *>(m_edit), static_cast<QWidget *>(m_applyButton),
                           static_cast<QWidget *>(m_deleteButton)})
        child->show();
    // A comment attached before the widgets existed only filled m_record; this call fills the
    // field and sets the button states.
    AttachComment(m_comment);
    return true;
}

void CPropCommentDlg::SetCanvas(CVmEditCtrl *canvas)
{
    // Every connection from the old canvas to the panel is dropped, so a replaced canvas no longer
    // drives it.
    if (m_canvas)
        disconnect(m_canvas, nullptr, this, nullptr);
    m_canvas = canvas;
    if (!canvas)
        return;
    connect(canvas, &CVmEditCtrl::objectAboutToBeRemoved, this, [this](CDrObject *object) {
        if (object == m_comment)
            AttachComment(nullptr);
    });
    connect(canvas, &CVmEditCtrl::selectionChanged, this, &CPropCommentDlg::CloseFor);
}

CDrComment *CPropCommentDlg::LiveComment() const
{
    if (!m_comment)
        return nullptr;
    // Find gives a negative index when the comment is no longer in the canvas's list. Without a
    // canvas, the pointer is returned unchecked.
    if (m_canvas && m_canvas->GetAnnotations().Find(m_comment) < 0)
        return nullptr;
    return m_comment;
}

void CPropCommentDlg::AttachComment(CDrComment *comment)
{
    m_comment = comment;
    m_applied = false;
    if (comment)
        m_record.CopyFrom(comment->Properties);
    else
        m_record.Reset();
    // Before OnInitDialog only the record is updated.
    if (!m_edit)
        return;
    // The field works with bare line feeds; Text() gives CR LF back.
    QString shown = CPropTables::NormaliseLineBreaks(m_record.Text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_edit->setPlainText(shown);
    m_applyButton->setEnabled(comment != nullptr);
    m_deleteButton->setEnabled(comment != nullptr);
}

QPoint CPropCommentDlg::Placement(const QRect &balloon, const QSize &panel, const QRect &bounds)
{
    // Example: a balloon at (100, 500), 40 high, a 240 x 170 panel and bounds of 800 x 600 give y
    // = 550, clamped to 600 - 170 = 430. The max is applied last, so when the panel is larger than
    // the bounds, the top-left edge wins.
    QPoint at(balloon.x(), balloon.y() + balloon.height() + kBalloonGap);
    at.setX(std::max(bounds.x(), std::min(at.x(), bounds.x() + bounds.width() - panel.width())));
    at.setY(std::max(bounds.y(), std::min(at.y(), bounds.y() + bounds.height() - panel.height())));
    return at;
}

void CPropCommentDlg::Edit(CDrComment *comment, const QRect &balloonScreenRect)
{
    EnsureInitialised();
    AttachComment(comment);
    // An open panel stays where it is and only takes the new comment.
    if (isVisible())
        return;
    // With no parent and no screen, the empty rectangle clamps the panel to (0, 0).
    QRect bounds;
    if (parentWidget())
        bounds = parentWidget()->window()->frameGeometry();
    else if (const QScreen *screen = QGuiApplication::screenAt(balloonScreenRect.center()))
        bounds = screen->availableGeometry();
    else if (const QScreen *primary = QGuiApplication::primaryScreen())
        bounds = primary->availableGeometry();
    move(Placement(balloonScreenRect, size(), bounds));
    show();
    m_edit->setFocus(Qt::OtherFocusReason);
    m_edit->moveCursor(QTextCursor::End);
}

void CPropCommentDlg::CloseFor(CDrObject *selected)
{
    if (!isVisible())
        return;
    if (selected && selected->Kind() == DrawKind::Comment) {
        // Re-selecting the attached comment does not re-attach, which would replace the text being
        // typed with the record's.
        if (selected != m_comment)
            AttachComment(static_cast<CDrComment *>(selected));
        return;
    }
    // Any other selection, including none, closes through reject and so through done.
    reject();
}

QString CPropCommentDlg::Text() const
{
    return m_edit ? CPropTables::NormaliseLineBreaks(m_edit->toPlainText()) : m_record.Text;
}

void CPropCommentDlg::OnApply()
{
    // The record takes the text even when the comment is gone. m_applied lets done judge emptiness
    // by this text, which the receiver may not have stored yet.
    m_record.Text = Text();
    if (CDrComment *comment = LiveComment()) {
        m_applied = true;
        emit textApplied(comment, m_record.Text);
    }
    if (isVisible())
        accept();
}

void CPropCommentDlg::OnDelete()
{
    if (CDrComment *comment = LiveComment()) {
        // Let go first: the comment is gone once the receiver has run.
        AttachComment(nullptr);
        emit deleteRequested(comment);
    }
    // Deleting the selection may have closed the panel already.
    if (isVisible())
        reject();
}

void CPropCommentDlg::done(int result)
{
    // deleteRequested can change the selection, and CloseFor would then call reject and come back
    // here while the panel is closing.
    if (m_closing)
        return;
    m_closing = true;
    CDrComment *comment = LiveComment();
    if (comment && m_canvas && m_canvas->GetSelection() == comment) {
        // Example: the user cleared the text and pressed Apply; the record is empty, so deletion
        // is requested even if the comment still holds its old text.
        const bool empty = m_applied ? m_record.Text.isEmpty() : comment->Text().isEmpty();
        if (empty) {
            AttachComment(nullptr);
            emit deleteRequested(comment);
        }
    }
    // The comment is always let go, so a closed panel keeps no pointer to it.
    AttachComment(nullptr);
    CVmPopupDialog::done(result);
    m_closing = false;
}
