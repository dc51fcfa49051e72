/*
 * Prompts the user through message boxes parented to a window, held by QPointer so it turns null
 * once destroyed.
 */
#pragma once

#include "Prompts.h"

#include <QPointer>
#include <QWidget>

// Message boxes over a window.
class CWindowPrompts : public CPrompts
{
public:
    explicit CWindowPrompts(QWidget *window);

    void Tell(const QString &text) override;
    bool Ask(const QString &question) override;

private:
    QPointer<QWidget> m_window;
};
