#include "WindowPrompts.h"

#include <QMessageBox>

CWindowPrompts::CWindowPrompts(QWidget *window, QString caption, Look look)
    : m_window(window)
    , m_caption(std::move(caption))
    , m_look(look)
{ }

void CWindowPrompts::Tell(const QString &text)
{
    QMessageBox box(m_look == Look::Warning ? QMessageBox::Warning : QMessageBox::Information,
                    m_caption, text, QMessageBox::Ok, m_window);
    // A message may carry an address or a file name the user wants to copy.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

bool CWindowPrompts::Ask(const QString &question)
{
    return QMessageBox::question(m_window, m_caption, question, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}
