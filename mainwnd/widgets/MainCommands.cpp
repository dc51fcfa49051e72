/*
 * Maps each command id to its scope, callback and QAction, and sends every trigger through Run so
 * the busy and sheet checks apply however the command was started.
 */
#include "MainCommands.h"

#include "MainWndLog.h"

#include <QAction>
#include <QWidget>

CMainCommands::CMainCommands(Window window, QObject *parent)
    : QObject(parent)
    , m_window(std::move(window))
{ }

QAction *CMainCommands::Add(int id, Scope scope, std::function<void()> run,
                            const QList<QKeySequence> &keys)
{
    // The window widget owns the action, and with WindowShortcut its keys work anywhere in that
    // window.
    auto *action = new QAction(m_window.widget);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    m_window.widget->addAction(action);
    connect(action, &QAction::triggered, this, [this, id] { Run(id); });
    m_commands.insert(id, Command {scope, std::move(run), action});
    return action;
}

void CMainCommands::Run(int id)
{
    const auto found = m_commands.constFind(id);
    if (found == m_commands.constEnd()) {
        qCDebug(lcMainWnd) << "unknown command" << id;
        return;
    }
    if (m_window.busy())
        return;
    // Window-scoped commands pass this block untouched and run with the sheet still open.
    if (m_window.sheetOpen()) {
        // Under a sheet the work area is hidden: its commands wait until the sheet closes.
        if (found->scope == Scope::WorkArea)
            return;
        if (found->scope == Scope::Product)
            m_window.closeSheet();
    }
    found->run();
    m_window.ran();
}

QAction *CMainCommands::Action(int id) const
{
    const auto found = m_commands.constFind(id);
    return found == m_commands.constEnd() ? nullptr : found->action;
}
