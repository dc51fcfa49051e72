#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QWidget;

// The main window's commands: one QAction per command id, its keys as the action's shortcuts
// (active while the window is), triggered by the skin's buttons, the keys and the canvas menu
// alike. A command runs unless the window is busy; one that works on the work area waits while
// a sheet covers it, and one that works on the whole product ends a sheet first, as if it was
// cancelled.
class CMainCommands : public QObject
{
    Q_OBJECT
public:
    enum class Scope {
        Window, // always (minimise, settings, undo, which guards itself)
        WorkArea, // not while a sheet covers the work area
        Product, // ends a sheet first
    };
    // What the table asks of the window.
    struct Window
    {
        QWidget *widget = nullptr; // the actions' owner
        std::function<bool()> busy;
        std::function<bool()> sheetOpen;
        std::function<void()> closeSheet;
        // After every command (buttons and the frame follow the state).
        std::function<void()> ran;
    };

    explicit CMainCommands(Window window, QObject *parent = nullptr);

    QAction *Add(int id, Scope scope, std::function<void()> run,
                 const QList<QKeySequence> &keys = {});
    // Runs the command as its action would; unknown ids do nothing.
    void Run(int id);
    QAction *Action(int id) const;

private:
    struct Command
    {
        Scope scope;
        std::function<void()> run;
        QAction *action;
    };

    Window m_window;
    QHash<int, Command> m_commands;
};
