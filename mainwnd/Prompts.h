#pragma once

#include <QString>

// What the document and the flows say to the user and ask of them. The main window answers
// with message boxes; a test answers in code.
class CPrompts
{
public:
    virtual ~CPrompts() = default;
    // A message with an OK button.
    virtual void Tell(const QString &text) = 0;
    // A Yes/No question; true only for Yes.
    virtual bool Ask(const QString &question) = 0;
};
