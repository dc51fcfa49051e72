#pragma once

#include "Prompts.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// Message boxes over a window. A caller that answers in code instead (a test, a scripted run)
// sets the two functions.
class CWindowPrompts : public CPrompts
{
public:
    using TellFunction = std::function<void(QWidget *window, const QString &text)>;
    using AskFunction = std::function<bool(QWidget *window, const QString &question)>;

    explicit CWindowPrompts(QWidget *window, TellFunction tell = {}, AskFunction ask = {});

    void Tell(const QString &text) override;
    bool Ask(const QString &question) override;

private:
    QPointer<QWidget> m_window;
    TellFunction m_tell;
    AskFunction m_ask;
};
