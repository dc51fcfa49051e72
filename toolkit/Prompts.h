#pragma once

#include <QString>

// What the program says to the user and asks of them, for code that must not know how: the
// document and the flows speak through it, the windows answer with message boxes
// (CWindowPrompts) and a test of the document answers in code.
class CPrompts
{
public:
    virtual ~CPrompts() = default;
    // A message with an OK button.
    virtual void Tell(const QString &text) = 0;
    // A Yes/No question; true only for Yes.
    virtual bool Ask(const QString &question) = 0;
};
