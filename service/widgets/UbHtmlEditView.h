#pragma once

#include <QTextEdit>

// The rich-text editing view of the HTML description editor. It loads an HTML document, lets the
// user edit it in place and hands the document back as HTML. Text stays UTF-16 all the way, so
// every character the user typed or loaded comes back.
class CUbHtmlEditView : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr int kControlId = 4096;

    enum Command { Bold, Italic, Underline, AlignLeft, AlignCentre, AlignRight };

    explicit CUbHtmlEditView(QWidget *parent = nullptr);

    // Replaces the document; afterwards it counts as not edited.
    void LoadHtml(const QString &html);
    QString SaveHtml() const;
    // True once the user changed the document since it was loaded.
    bool IsEdited() const;

    // Bold, italic and underline toggle on the selection (or for what is typed next without
    // one); the alignments apply to the paragraphs of the selection.
    void ExecCommand(Command command);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
