/*
 * Two ways to build a step: the fixed-cost form wraps its byte count in a lambda that returns that
 * constant and delegates, so every step stores its cost as a callable.
 */
#include "EditStep.h"

#include <utility>

CEditStep::CEditStep(QString text, Action undo, Action redo, qint64 bytes, int kind)
    : CEditStep(std::move(text), std::move(undo), std::move(redo), Size([bytes] { return bytes; }),
                kind)
{ }

CEditStep::CEditStep(QString text, Action undo, Action redo, Size bytes, int kind)
    : m_text(std::move(text))
    , m_undo(std::move(undo))
    , m_redo(std::move(redo))
    , m_bytes(std::move(bytes))
    , m_kind(kind)
{ }
