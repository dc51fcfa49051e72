#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// One undoable edit of the product: how to take it back, how to make it again, what it is
// called in the menu and what it keeps. The two actions return false when they could not be
// carried out (a photograph that no longer loads); the history then stays where it was.
class CEditStep
{
public:
    using Action = std::function<bool()>;
    using Size = std::function<qint64()>;

    CEditStep(QString text, Action undo, Action redo, qint64 bytes = 0, int kind = 0);
    // For a step whose cost changes after it was made (a file version it needs is moved aside
    // only when the working copy is next overwritten).
    CEditStep(QString text, Action undo, Action redo, Size bytes, int kind = 0);

    const QString &Text() const { return m_text; }
    bool Undo() const { return m_undo(); }
    bool Redo() const { return m_redo(); }
    // What the step keeps alive (memory, and files it alone holds on to), in bytes.
    qint64 Bytes() const { return m_bytes ? m_bytes() : 0; }
    // The caller's own tag, to recognise steps of one sort (the colour popup's, for example).
    int Kind() const { return m_kind; }

private:
    QString m_text;
    Action m_undo;
    Action m_redo;
    Size m_bytes;
    int m_kind;
};
