// The undo history on its own: positions, the clean position the modified flag follows, the
// redo tail a new step drops, and the byte budget that drops the oldest steps first.
#include "EditHistory.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A step that adds `amount` to a counter, so every position of the history has its own value.
std::unique_ptr<CEditStep> AddStep(int &counter, int amount, qint64 bytes = 0,
                                   std::shared_ptr<int> alive = nullptr)
{
    return std::make_unique<CEditStep>(
        QStringLiteral("+%1").arg(amount),
        [&counter, amount, alive] {
            counter -= amount;
            return true;
        },
        [&counter, amount, alive] {
            counter += amount;
            return true;
        },
        bytes);
}

TEST(EditHistory, UndoRedoAndTheCleanPosition)
{
    int counter = 0;
    CEditHistory history;
    QSignalSpy changes(&history, &CEditHistory::changed);
    EXPECT_TRUE(history.IsClean());
    EXPECT_FALSE(history.Undo());
    EXPECT_FALSE(history.Redo());

    for (int amount : {1, 10, 100}) {
        counter += amount;
        history.Push(AddStep(counter, amount));
    }
    EXPECT_FALSE(history.IsClean());
    history.SetClean(); // saved at 111
    EXPECT_EQ(history.UndoText(), QStringLiteral("+100"));

    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(counter, 11);
    EXPECT_FALSE(history.IsClean());
    EXPECT_EQ(history.RedoText(), QStringLiteral("+100"));
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(counter, 111);
    EXPECT_TRUE(history.IsClean());

    // A new step after an undo drops what could be redone; the saved state is gone for good.
    ASSERT_TRUE(history.Undo());
    counter += 5;
    history.Push(AddStep(counter, 5));
    EXPECT_EQ(history.Count(), 3);
    EXPECT_FALSE(history.CanRedo());
    EXPECT_FALSE(history.IsClean());
    ASSERT_TRUE(history.Undo());
    EXPECT_FALSE(history.IsClean()) << "16 was never saved, 11 neither";
    EXPECT_EQ(counter, 11);
    EXPECT_GT(changes.count(), 0);
}

TEST(EditHistory, AStepThatFailsLeavesThePositionAlone)
{
    int counter = 0;
    CEditHistory history;
    history.Push(std::make_unique<CEditStep>(
        QStringLiteral("fails"), [] { return false; }, [] { return true; }));
    history.Push(AddStep(counter, 1));
    ASSERT_TRUE(history.Undo());
    EXPECT_FALSE(history.Undo());
    EXPECT_EQ(history.Position(), 1);
    EXPECT_TRUE(history.Redo());
    EXPECT_EQ(history.Position(), 2);
}

TEST(EditHistory, DiscardAboveForgetsWithoutTakingBack)
{
    int counter = 0;
    CEditHistory history;
    history.Push(AddStep(counter, 1));
    history.SetClean();
    history.Push(AddStep(counter, 2));
    history.Push(AddStep(counter, 3));
    history.DiscardAbove(1);
    EXPECT_EQ(history.Count(), 1);
    EXPECT_EQ(counter, 0) << "no step was carried out";
    EXPECT_TRUE(history.IsClean());

    // A clean position among the discarded steps can no longer be reached.
    history.Push(AddStep(counter, 4));
    history.SetClean();
    history.DiscardAbove(1);
    EXPECT_FALSE(history.IsClean());
    history.SetUnreachablyClean();
    EXPECT_FALSE(history.IsClean());
    history.Clear();
    EXPECT_TRUE(history.IsClean());
    EXPECT_EQ(history.Count(), 0);
}

TEST(EditHistory, AStepThatMakesOlderStepsGoKeepsItsPlace)
{
    // Undoing the newest step keeps a file version that pushes the history over its budget:
    // the oldest step goes while the step runs.
    int counter = 0;
    CEditHistory history;
    qint64 grown = 0;
    history.Push(AddStep(counter, 1, 100));
    history.Push(AddStep(counter, 2, 100));
    history.Push(std::make_unique<CEditStep>(
        QStringLiteral("grows"),
        [&] {
            grown = 10'000;
            history.SetBudget(10'250);
            return true;
        },
        [] { return true; }, CEditStep::Size([&grown] { return 100 + grown; })));
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(history.Count(), 2);
    EXPECT_EQ(history.Position(), 1) << "just below the step that ran";
    EXPECT_EQ(history.RedoText(), QStringLiteral("grows"));
    EXPECT_TRUE(history.Undo());
    EXPECT_FALSE(history.CanUndo());
}

struct BudgetCase
{
    const char *name;
    qint64 budget;
    std::vector<qint64> steps; // bytes of each pushed step
    int kept;
};

class EditHistoryBudget : public ::testing::TestWithParam<BudgetCase>
{
};

TEST_P(EditHistoryBudget, DropsTheOldestStepsFirst)
{
    const BudgetCase &c = GetParam();
    int counter = 0;
    CEditHistory history;
    history.SetBudget(c.budget);
    std::vector<std::weak_ptr<int>> owned;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        auto alive = std::make_shared<int>(int(i));
        owned.push_back(alive);
        counter += int(i) + 1;
        history.Push(AddStep(counter, int(i) + 1, c.steps[i], alive));
    }
    EXPECT_EQ(history.Count(), c.kept);
    EXPECT_TRUE(history.Bytes() <= c.budget || history.Count() == 1);
    // The dropped ones are the oldest, and what they owned went with them.
    for (size_t i = 0; i < owned.size(); ++i)
        EXPECT_EQ(owned[i].expired(), int(i) < int(c.steps.size()) - c.kept) << "step " << i;
    // Undoing everything that is left ends at the state after the dropped steps.
    while (history.Undo()) { }
    int dropped = 0;
    for (int i = 0; i < int(c.steps.size()) - c.kept; ++i)
        dropped += i + 1;
    EXPECT_EQ(counter, dropped);
    // The empty product is reachable only when nothing was dropped.
    EXPECT_EQ(history.IsClean(), c.kept == int(c.steps.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditHistoryBudget,
    ::testing::Values(
        BudgetCase {"AllFit", 256LL << 20, {100LL << 20, 100LL << 20}, 2},
        BudgetCase {"ThirdOverflows", 256LL << 20, {100LL << 20, 100LL << 20, 100LL << 20}, 2},
        BudgetCase {"OneHugeStepStays", 256LL << 20, {10, 300LL << 20}, 1},
        BudgetCase {
            "ManySmall", 1000, {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}, 10}),
    [](const ::testing::TestParamInfo<BudgetCase> &info) { return info.param.name; });

} // namespace
