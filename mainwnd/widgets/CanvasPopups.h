#pragma once

#include <QPoint>

#include <functional>

class CDrComment;
class CEffectDlg;
class CMainCommands;
class CProductEditor;
class CPropCommentDlg;
class CProperityDlg;
class CVmEditCtrl;
class QString;
class QWidget;

// What opens around the canvas: its right-click menu, the colour popup, the properties window
// and the comment panel. Each hands what the user chose to the document (a colour, a style, a
// comment's text), so the popups change the product only through its operations.
class CCanvasPopups
{
public:
    struct Parts
    {
        QWidget *window = nullptr; // the popups' parent
        CVmEditCtrl *canvas = nullptr;
        CProductEditor *editor = nullptr;
        CMainCommands *commands = nullptr; // the view and export entries of the menu
        // The text of a comment; true on OK. Empty: the comment panel.
        std::function<bool(QWidget *window, QString &text)> editCommentText;
        std::function<void()> undo;
        std::function<void()> redo;
        std::function<void(QPoint at)> newComment; // at a point of the canvas
    };

    explicit CCanvasPopups(Parts parts);
    ~CCanvasPopups();
    CCanvasPopups(const CCanvasPopups &) = delete;
    CCanvasPopups &operator=(const CCanvasPopups &) = delete;

    void ShowMenu(const QPoint &globalPos);
    void ToggleColour();
    bool ColourShown() const;
    void HideColour();
    // A new photograph starts unadjusted; an undo step puts colour values back.
    void ResetColour();
    void ShowColourValues(int brightness, int contrast);
    void ShowProperties();
    // Asks for the text of the selected comment (queued from a double click: it must still be
    // the selected one).
    void EditComment(CDrComment *comment);
    CEffectDlg *ColourPopup() const { return m_colour; }

private:
    void ShowCommentPanel(CDrComment *comment);
    void PreviewColour(int brightness, int contrast);

    Parts m_parts;
    CEffectDlg *m_colour = nullptr;
    CProperityDlg *m_properties = nullptr;
    CPropCommentDlg *m_commentPanel = nullptr;
};
