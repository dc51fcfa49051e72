#pragma once

#include "EditStep.h"

#include <QObject>

#include <deque>
#include <memory>

// The undo history of the open product: a line of steps with a current position. Undo goes
// back one step, Redo forward; a new step drops whatever could still be redone. The clean
// position is where the product was last saved (or opened); the product is modified exactly
// when the position differs from it.
//
// What the steps keep is bounded: when their bytes pass the budget, the oldest steps go first
// (the newest one always stays). A step that is dropped takes what it alone owned with it.
class CEditHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 DefaultBudget = qint64(256) << 20;

    explicit CEditHistory(QObject *parent = nullptr);
    ~CEditHistory() override;

    void Push(std::unique_ptr<CEditStep> step);
    // False when there is nothing to take back or the step could not be carried out.
    bool Undo();
    bool Redo();
    bool CanUndo() const { return m_position > 0; }
    bool CanRedo() const { return m_position < Count(); }
    QString UndoText() const;
    QString RedoText() const;

    int Count() const { return static_cast<int>(m_steps.size()); }
    // How many steps are applied: 0 … Count().
    int Position() const { return m_position; }
    const CEditStep &StepAt(int index) const { return *m_steps.at(static_cast<size_t>(index)); }

    bool IsClean() const { return m_clean == m_position; }
    void SetClean();
    // The product differs from every state the history can reach (an edit that was not
    // recorded): it stays modified until the next SetClean.
    void SetUnreachablyClean();
    // Forgets every step; the present state is the clean one.
    void Clear();
    // Forgets the steps above `position` without taking them back: their effect stays (or was
    // already taken back by the caller). The clean position is kept when it is still reachable.
    void DiscardAbove(int position);

    // What the steps keep now (a step's cost may grow after it was pushed).
    qint64 Bytes() const;
    qint64 Budget() const { return m_budget; }
    void SetBudget(qint64 bytes);
    // Drops the oldest steps while the steps keep more than the budget (the newest applied
    // one always stays). Push does it; call it too when what steps keep has grown.
    void TrimToBudget();

signals:
    // After every change of the steps, the position or the clean position.
    void changed();

private:
    void DropOldest();
    int IndexOf(const CEditStep *step) const;

    std::deque<std::unique_ptr<CEditStep>> m_steps;
    int m_position = 0;
    int m_clean = 0; // -1: no reachable position is clean
    qint64 m_budget = DefaultBudget;
};
