#include "UbHtmlEditView.h"

#include <QKeyEvent>
#include <QTextCharFormat>

CUbHtmlEditView::CUbHtmlEditView(QWidget *parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("htmlEditView"));
    setAcceptRichText(true);
    // The font is set on both the widget and the document's default, so loaded HTML without its
    // own font styles shows in 12-pixel Times New Roman. A pixel size keeps that independent of
    // screen resolution.
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    setFont(font);
    document()->setDefaultFont(font);
}

void CUbHtmlEditView::LoadHtml(const QString &html)
{
    setHtml(html);
    // The flag is cleared after loading, so IsEdited reports only changes made after this point.
    document()->setModified(false);
}

QString CUbHtmlEditView::SaveHtml() const
{
    return toHtml();
}

bool CUbHtmlEditView::IsEdited() const
{
    return document()->isModified();
}

void CUbHtmlEditView::ExecCommand(Command command)
{
    // The toggle direction comes from the one format at the cursor. A mixed selection therefore
    // becomes all on or all off, depending on that character.
    const QTextCharFormat current = textCursor().charFormat();
    QTextCharFormat format;
    switch (command) {
    case Bold:
        // Any weight above Normal, such as DemiBold (600), counts as bold and goes back to Normal
        // (400). Anything else becomes Bold (700).
        format.setFontWeight(current.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        // Merging changes only the property set in format, so italic or underline already there
        // survive a bold toggle.
        mergeCurrentCharFormat(format);
        break;
    case Italic:
        format.setFontItalic(!current.fontItalic());
        mergeCurrentCharFormat(format);
        break;
    case Underline:
        format.setFontUnderline(!current.fontUnderline());
        mergeCurrentCharFormat(format);
        break;
    case AlignLeft:
        setAlignment(Qt::AlignLeft);
        break;
    case AlignCentre:
        setAlignment(Qt::AlignHCenter);
        break;
    case AlignRight:
        setAlignment(Qt::AlignRight);
        break;
    }
}

void CUbHtmlEditView::keyPressEvent(QKeyEvent *event)
{
    // Equality with ControlModifier alone means Ctrl+Shift+B and similar combinations fall through
    // to the default handling.
    if (event->modifiers() == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_B:
            ExecCommand(Bold);
            event->accept();
            return;
        case Qt::Key_I:
            ExecCommand(Italic);
            event->accept();
            return;
        case Qt::Key_U:
            ExecCommand(Underline);
            event->accept();
            return;
        default:
            break;
        }
    }
    QTextEdit::keyPressEvent(event);
}
