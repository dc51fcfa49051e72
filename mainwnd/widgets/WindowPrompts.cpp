#include "WindowPrompts.h"

#include <QMessageBox>

CWindowPrompts::CWindowPrompts(QWidget *window)
    : m_window(window)
{ }

void CWindowPrompts::Tell(const QString &text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("VmEditor"), text, QMessageBox::Ok,
                    m_window);
    // A message may carry an address or a file name the user wants to copy.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

bool CWindowPrompts::Ask(const QString &question)
{
    return QMessageBox::question(m_window, QStringLiteral("VmEditor"), question,
                                 QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}
