/*
 * Builds and runs the windows around the canvas. These are the right-click menu, the colour popup,
 * the properties window and the comment panel. The three dialogs are made lazily on first use,
 * wired once to the product editor, and reused afterwards. Edits flow through the editor's
 * operations (SetColour, RecordStyleChange, SetCommentText), while previews go straight to the
 * canvas. The destructor deletes the dialogs explicitly.
 */
#include "CanvasPopups.h"

#include "DrComment.h"
#include "EffectDlg.h"
#include "MainCommands.h"
#include "MainLayout.h"
#include "ProductEditor.h"
#include "PropCommentDlg.h"
#include "ProperityDlg.h"
#include "VmEditCtrl.h"

#include <QMenu>

using namespace MainLayout;

CCanvasPopups::CCanvasPopups(Parts parts)
    : m_parts(std::move(parts))
{ }

CCanvasPopups::~CCanvasPopups()
{
    // The panels watch the canvas; they go before it does.
    delete m_commentPanel;
    delete m_properties;
    delete m_colour;
}

void CCanvasPopups::ShowMenu(const QPoint &globalPos)
{
    CVmEditCtrl *canvas = m_parts.canvas;
    // No menu without a picture or during a crop.
    if (!canvas->HasImage() || canvas->GetTool() == CVmEditCtrl::ToolCrop)
        return;
    // A stack menu: exec below blocks until it closes, so the lambdas capturing this and canvas
    // run while both exist.
    QMenu menu(m_parts.window);
    // New annotations go where the user clicked.
    const QPoint at = canvas->mapFromGlobal(globalPos);
    menu.addAction(QString::fromUtf8("선 그리기"), [canvas] {
        canvas->SetTool(CVmEditCtrl::ToolSelect);
        canvas->ArmLine();
    });
    menu.addAction(QString::fromUtf8("치수선"), [canvas] {
        canvas->SetTool(CVmEditCtrl::ToolSelect);
        canvas->ArmDimension();
    });
    menu.addAction(QString::fromUtf8("텍스트 상자"), [canvas, at] {
        canvas->SetTool(CVmEditCtrl::ToolSelect);
        canvas->AddTextBox(canvas->TextBoxStyle(), at);
    });
    menu.addAction(QString::fromUtf8("코멘트"), [this, at] { m_parts.newComment(at); });
    menu.addAction(QString::fromUtf8("속성"), [this] { ShowProperties(); });
    QMenu *view = menu.addMenu(QString::fromUtf8("보기"));
    // The view entries are the registered command actions themselves, so their keys and texts
    // match the main commands.
    for (int id : {CmdRealSizeHalf, CmdRealSize, CmdRealSizeDouble, CmdActualPixels, CmdFitButton})
        view->addAction(m_parts.commands->Action(id));
    menu.addAction(m_parts.commands->Action(CmdExport));
    QAction *remove
        = menu.addAction(QString::fromUtf8("삭제"), [canvas] { canvas->DeleteSelection(); });
    // Deletion is offered only with something selected.
    remove->setEnabled(canvas->GetSelection() != nullptr);
    menu.addSeparator();
    // Their own entries: the commands' keys stay on while these show the step's name.
    const CEditHistory &history = m_parts.editor->History();
    // The entries get their own actions so the text can carry the step name; the history's state
    // decides whether each is enabled.
    QAction *undo
        = menu.addAction(QString::fromUtf8("실행 취소 %1").arg(history.UndoText()), m_parts.undo);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    undo->setEnabled(history.CanUndo());
    QAction *redo
        = menu.addAction(QString::fromUtf8("다시 실행 %1").arg(history.RedoText()), m_parts.redo);
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    redo->setEnabled(history.CanRedo());
    menu.exec(globalPos);
}

void CCanvasPopups::PreviewColour(int brightness, int contrast)
{
    if (m_parts.canvas->HasImage())
        m_parts.canvas->PreviewColour(brightness, contrast);
}

void CCanvasPopups::ToggleColour()
{
    // A second request closes the popup instead of reopening it.
    if (ColourShown()) {
        m_colour->hide();
        return;
    }
    CVmEditCtrl *canvas = m_parts.canvas;
    CProductEditor *editor = m_parts.editor;
    if (!m_colour) {
        // The popup is first made only when there is a picture.
        if (!canvas->HasImage())
            return;
        m_colour = new CEffectDlg(m_parts.window);
        QObject::connect(
            m_colour, &CEffectDlg::colourPreview, m_colour,
            [this](int brightness, int contrast) { PreviewColour(brightness, contrast); });
        // Previews go to the canvas only; a confirmed change goes through the editor. Apply hides
        // the popup, and cancel ends the editor's colour session.
        QObject::connect(m_colour, &CEffectDlg::colourChanged, editor, &CProductEditor::SetColour);
        QObject::connect(m_colour, &CEffectDlg::applied, m_colour, &QWidget::hide);
        QObject::connect(m_colour, &CEffectDlg::cancelled, editor,
                         &CProductEditor::CancelColourSession);
    }
    // Each opening starts a session and loads the canvas's current values before storing them as
    // the opening ones.
    editor->BeginColourSession();
    m_colour->SetValues(canvas->GetBrightness(), canvas->GetContrast());
    m_colour->RememberOpeningValues();
    m_colour->EnsureInitialised();
    QWidget *window = m_parts.window;
    QRect frame = m_colour->geometry();
    // Centred on the main window in global coordinates.
    frame.moveCenter(window->mapToGlobal(window->rect().center()));
    m_colour->move(frame.topLeft());
    m_colour->show();
    m_colour->raise();
}

bool CCanvasPopups::ColourShown() const
{
    return m_colour && m_colour->isVisible();
}

void CCanvasPopups::HideColour()
{
    if (m_colour)
        m_colour->hide();
}

void CCanvasPopups::ResetColour()
{
    if (m_colour)
        m_colour->ResetSliders();
}

void CCanvasPopups::ShowColourValues(int brightness, int contrast)
{
    // Both dialogs are updated when present, so they show the same values after an undo or a new
    // photograph.
    if (m_colour)
        m_colour->SetValues(brightness, contrast);
    if (m_properties)
        m_properties->SetColourValues(brightness, contrast);
}

void CCanvasPopups::ShowProperties()
{
    CVmEditCtrl *canvas = m_parts.canvas;
    // Made once and wired once. Later calls only refresh the values and the selection.
    if (!m_properties) {
        m_properties = new CProperityDlg(m_parts.window);
        m_properties->SetCanvas(canvas);
        // Restyling an annotation is an edit of the product like any other.
        QObject::connect(m_properties, &CProperityDlg::styleApplied, m_parts.editor,
                         &CProductEditor::RecordStyleChange);
        QObject::connect(
            m_properties, &CProperityDlg::colourPreview, m_properties,
            [this](int brightness, int contrast) { PreviewColour(brightness, contrast); });
        QObject::connect(m_properties, &CProperityDlg::colourChanged, m_parts.editor,
                         &CProductEditor::SetColour);
    }
    m_properties->SetColourValues(canvas->GetBrightness(), canvas->GetContrast());
    m_properties->ShowSelection(canvas->GetSelection());
    m_properties->EnsureInitialised();
    // Placed only when hidden, so a window the user moved stays where it is.
    if (!m_properties->isVisible()) {
        // Beside the work area's right edge, where it covers the least of the photograph.
        const QRect area = canvas->geometry();
        // Ten pixels in from the work area's top right: with area.right() at 800 and a width of
        // 200, its left edge is at x 590.
        m_properties->move(m_parts.window->mapToGlobal(
            QPoint(area.right() - m_properties->width() - 10, area.top() + 10)));
    }
    m_properties->show();
    m_properties->raise();
}

void CCanvasPopups::EditComment(CDrComment *comment)
{
    // A stale request, for a comment no longer selected, is dropped.
    if (!comment || comment != m_parts.canvas->GetSelection())
        return;
    if (!m_parts.editCommentText) {
        ShowCommentPanel(comment);
        return;
    }
    QString text = comment->Text();
    // The text changes only on OK, and only through the editor.
    if (m_parts.editCommentText(m_parts.window, text))
        m_parts.editor->SetCommentText(comment, text);
}

void CCanvasPopups::ShowCommentPanel(CDrComment *comment)
{
    CVmEditCtrl *canvas = m_parts.canvas;
    if (!m_commentPanel) {
        m_commentPanel = new CPropCommentDlg(m_parts.window);
        m_commentPanel->SetCanvas(canvas);
        // The panel checks the comment is still on the canvas before it says anything.
        QObject::connect(
            m_commentPanel, &CPropCommentDlg::textApplied, m_parts.editor,
            [editor = m_parts.editor](CDrComment *target, const QString &text) {
                editor->SetCommentText(target, text);
            },
            Qt::QueuedConnection);
        QObject::connect(
            m_commentPanel, &CPropCommentDlg::deleteRequested, canvas,
            [canvas](CDrComment *target) {
                // Deleted only if still selected when the queued call runs.
                if (target && target == canvas->GetSelection())
                    canvas->DeleteSelection();
            },
            Qt::QueuedConnection);
    }
    // The balloon rectangle is in canvas coordinates; only its corner is mapped to global, keeping
    // its size.
    const QRect balloon = comment->GetBalloonRect(canvas->GetView()).ToQRect();
    m_commentPanel->Edit(comment, QRect(canvas->mapToGlobal(balloon.topLeft()), balloon.size()));
}
