#pragma once

#include "CommentPropInfo.h"
#include "VmPopupDialog.h"

#include <QPointer>

class CDrComment;
class CDrObject;
class CUbImgButton;
class CVmEditCtrl;
class QTextEdit;

// The comment panel: edits the text of one comment in a plain-text field, placed below the
// comment's balloon. It never changes the comment itself: Apply emits textApplied and Delete
// deleteRequested, and the main window routes them through the canvas.
//
// The panel holds a bare pointer to the comment, so it must learn when the comment goes: with
// a canvas set (SetCanvas) it lets go of a comment the canvas is about to remove, and it checks
// that the canvas still holds the comment before every signal. Without a canvas the receiver
// has to check (CVmEditCtrl::SetCommentText does).
//
// Closing (Apply, Delete, Escape, the close cross, or a selection that is no comment) leaves
// no empty comment behind: when the attached comment is still the canvas's selection and its
// text is empty, deleteRequested comes for it.
class CPropCommentDlg : public CVmPopupDialog
{
    Q_OBJECT
public:
    static constexpr int kBackgroundId = 265;
    static constexpr int kEditId = 1026;
    static constexpr int kApplyId = 1092;
    static constexpr int kDeleteId = 1093;
    static constexpr int kApplyImage = 245;
    static constexpr int kDeleteImage = 270;
    static constexpr int kBalloonGap = 10; // pixels between the balloon and the panel

    explicit CPropCommentDlg(QWidget *parent = nullptr);

    // The canvas holding the comments (not owned; may go away). The panel follows its
    // selection from then on, as CloseFor describes.
    void SetCanvas(CVmEditCtrl *canvas);

    // Opens the panel on the comment, below its balloon (screen coordinates) and inside the
    // main window; an open panel only takes the comment.
    void Edit(CDrComment *comment, const QRect &balloonScreenRect);
    // Shows the comment's text (none: empty, buttons disabled).
    void AttachComment(CDrComment *comment);
    CDrComment *Comment() const { return m_comment; }
    // The canvas selection changed: another comment is attached, anything else closes an open
    // panel.
    void CloseFor(CDrObject *selected);

    // The field's text with CR LF line breaks.
    QString Text() const;
    void OnApply();
    void OnDelete();

    // Where the panel goes: its top-left at the balloon's left edge, kBalloonGap below it,
    // moved left and up (and not past the left and top edges) to lie inside bounds.
    static QPoint Placement(const QRect &balloon, const QSize &panel, const QRect &bounds);

    QTextEdit *Editor() const { return m_edit; }
    CUbImgButton *ApplyButton() const { return m_applyButton; }
    CUbImgButton *DeleteButton() const { return m_deleteButton; }

signals:
    void textApplied(CDrComment *comment, const QString &text);
    void deleteRequested(CDrComment *comment);

public slots:
    void done(int result) override;

protected:
    bool OnInitDialog() override;

private:
    // The attached comment when it still exists; nullptr otherwise.
    CDrComment *LiveComment() const;

    QPointer<CVmEditCtrl> m_canvas;
    CDrComment *m_comment = nullptr;
    CCommentPropInfo m_record;
    // The text Apply handed out, which the receiver may not have stored yet when closing.
    bool m_applied = false;
    // Set while closing: the signals sent then may change the selection, which closes again.
    bool m_closing = false;
    QTextEdit *m_edit = nullptr;
    CUbImgButton *m_applyButton = nullptr;
    CUbImgButton *m_deleteButton = nullptr;
};
