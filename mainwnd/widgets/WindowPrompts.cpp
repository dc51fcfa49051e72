#include "WindowPrompts.h"

#include <QMessageBox>

CWindowPrompts::CWindowPrompts(QWidget *window, TellFunction tell, AskFunction ask)
    : m_window(window)
    , m_tell(std::move(tell))
    , m_ask(std::move(ask))
{ }

void CWindowPrompts::Tell(const QString &text)
{
    if (m_tell) {
        m_tell(m_window, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("VmEditor"), text, QMessageBox::Ok,
                    m_window);
    // A message may carry an address or a file name the user wants to copy.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

bool CWindowPrompts::Ask(const QString &question)
{
    if (m_ask)
        return m_ask(m_window, question);
    return QMessageBox::question(m_window, QStringLiteral("VmEditor"), question,
                                 QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}
