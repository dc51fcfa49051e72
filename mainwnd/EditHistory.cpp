#include "EditHistory.h"

#include <algorithm>

CEditHistory::CEditHistory(QObject *parent)
    : QObject(parent)
{ }

CEditHistory::~CEditHistory()
{
    // Newest first: a step may own what an older one refers to.
    while (!m_steps.empty())
        m_steps.pop_back();
}

void CEditHistory::Push(std::unique_ptr<CEditStep> step)
{
    if (!step)
        return;
    DiscardAbove(m_position);
    m_steps.push_back(std::move(step));
    ++m_position;
    TrimToBudget();
    emit changed();
}

bool CEditHistory::Undo()
{
    if (!CanUndo())
        return false;
    const CEditStep *step = m_steps.at(static_cast<size_t>(m_position - 1)).get();
    if (!step->Undo())
        return false;
    // Found again by address: the budget may have dropped older steps while it ran.
    const int at = IndexOf(step);
    if (at < 0)
        return false;
    m_position = at;
    emit changed();
    return true;
}

bool CEditHistory::Redo()
{
    if (!CanRedo())
        return false;
    const CEditStep *step = m_steps.at(static_cast<size_t>(m_position)).get();
    if (!step->Redo())
        return false;
    const int at = IndexOf(step);
    if (at < 0)
        return false;
    m_position = at + 1;
    emit changed();
    return true;
}

int CEditHistory::IndexOf(const CEditStep *step) const
{
    for (size_t i = 0; i < m_steps.size(); ++i) {
        if (m_steps[i].get() == step)
            return static_cast<int>(i);
    }
    return -1;
}

QString CEditHistory::UndoText() const
{
    return CanUndo() ? StepAt(m_position - 1).Text() : QString();
}

QString CEditHistory::RedoText() const
{
    return CanRedo() ? StepAt(m_position).Text() : QString();
}

void CEditHistory::SetClean()
{
    m_clean = m_position;
    emit changed();
}

void CEditHistory::SetUnreachablyClean()
{
    m_clean = -1;
    emit changed();
}

void CEditHistory::Clear()
{
    while (!m_steps.empty())
        m_steps.pop_back();
    m_position = 0;
    m_clean = 0;
    emit changed();
}

void CEditHistory::DiscardAbove(int position)
{
    position = std::max(position, 0);
    bool dropped = false;
    while (Count() > position) {
        m_steps.pop_back();
        dropped = true;
    }
    if (m_position > Count())
        m_position = Count();
    if (m_clean > Count())
        m_clean = -1;
    if (dropped)
        emit changed();
}

void CEditHistory::SetBudget(qint64 bytes)
{
    m_budget = std::max<qint64>(bytes, 0);
    TrimToBudget();
    emit changed();
}

qint64 CEditHistory::Bytes() const
{
    qint64 bytes = 0;
    for (const auto &step : m_steps)
        bytes += step->Bytes();
    return bytes;
}

void CEditHistory::DropOldest()
{
    m_steps.pop_front();
    --m_position;
    // The saved state lay before the dropped step: no position reaches it any more.
    m_clean = m_clean > 0 ? m_clean - 1 : -1;
}

void CEditHistory::TrimToBudget()
{
    // Only applied steps go: dropping a step that can still be redone would leave a gap.
    bool dropped = false;
    while (Count() > 1 && m_position > 1 && Bytes() > m_budget) {
        DropOldest();
        dropped = true;
    }
    if (dropped)
        emit changed();
}
