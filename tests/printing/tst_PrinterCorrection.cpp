// The per-printer correction factors: what the measured bars give, what is stored, and what is
// refused as a slip.
#include "PrinterCorrection.h"
#include "VmReg.h"

#include <gtest/gtest.h>

namespace {

// Each row gives the factors the bars were printed with and the lengths measured on paper; a valid
// result is the used factor times 100 over the measured length, so the second round gives 1.005 ×
// 100 / 100.2 ≈ 1.003 across.
TEST(PrinterCorrection, FactorsFromTheMeasuredBars)
{
    struct Row
    {
        const char *name;
        PrinterCorrection used;
        double acrossMm;
        double downMm;
        double x;
        double y;
        bool valid;
    } rows[] = {
        {"true printer", {1, 1}, 100, 100, 1, 1, true},
        {"short across, long down", {1, 1}, 99.5, 100.5, 100 / 99.5, 100 / 100.5, true},
        // Bars printed with a correction already in use build on it.
        {"second round", {1.005, 1}, 100.2, 100, 1.005 * 100 / 100.2, 1, true},
        {"typing slip", {1, 1}, 10, 100, 10, 1, false},
        {"nothing measured", {1, 1}, 0, 100, 0, 0, false},
    };
    for (const Row &row : rows) {
        const PrinterCorrection made
            = PrinterCorrection::FromMeasuredBars(row.used, row.acrossMm, row.downMm);
        EXPECT_EQ(made.IsValid(), row.valid) << row.name;
        // Factors are compared only for valid rows; a refused result has no expected value.
        if (row.valid) {
            EXPECT_DOUBLE_EQ(made.x, row.x) << row.name;
            EXPECT_DOUBLE_EQ(made.y, row.y) << row.name;
        }
    }
}

TEST(PrinterCorrection, KeptPerPrinter)
{
    ASSERT_TRUE(PrinterCorrection::Save(QStringLiteral("Office"), {1.005, 0.998}));
    ASSERT_TRUE(PrinterCorrection::Save(QStringLiteral("Lab"), {0.99, 1.01}));
    const PrinterCorrection office = PrinterCorrection::Load(QStringLiteral("Office"));
    EXPECT_NEAR(office.x, 1.005, 1e-6);
    EXPECT_NEAR(office.y, 0.998, 1e-6);
    EXPECT_NEAR(PrinterCorrection::Load(QStringLiteral("Lab")).x, 0.99, 1e-6);
    // A printer with no stored entry loads the identity factors 1 and 1.
    const PrinterCorrection unknown = PrinterCorrection::Load(QStringLiteral("Other"));
    EXPECT_EQ(unknown.x, 1);
    EXPECT_EQ(unknown.y, 1);
    // Out of range is never stored.
    EXPECT_FALSE(PrinterCorrection::Save(QStringLiteral("Office"), {1.5, 1}));
    // The refused save leaves the earlier Office value in place.
    EXPECT_NEAR(PrinterCorrection::Load(QStringLiteral("Office")).x, 1.005, 1e-6);
    EXPECT_FALSE(PrinterCorrection::Save(QString(), {1, 1}));
    // Bars with no record of their factors were printed with the stored ones; a record wins.
    EXPECT_NEAR(PrinterCorrection::LoadBarsPrintedWith(QStringLiteral("Lab")).x, 0.99, 1e-6);
    // Recording factors of 1 and 1 for the bars overrides the stored 0.99 that the bars otherwise
    // fall back to.
    ASSERT_TRUE(PrinterCorrection::SaveBarsPrintedWith(QStringLiteral("Lab"), {1, 1}));
    EXPECT_EQ(PrinterCorrection::LoadBarsPrintedWith(QStringLiteral("Lab")).x, 1);
}

TEST(PrinterCorrection, StoredValuesThatMakeNoSenseAreIgnored)
{
    for (const char *stored : {"abc", "1.5 1.0", "1.0", "1.0 1.0 1.0", "0 1", "nan 1", ""}) {
        // Each string is written straight under the printer name, bypassing Save, so Load has to
        // reject any text that is not two factors within range.
        CUbRegConfig settings;
        ASSERT_TRUE(
            settings.Open(CVmReg::ProgramKeyPath() + QStringLiteral("\\PrintCorrection"), true));
        ASSERT_TRUE(settings.WriteString(QStringLiteral("Odd"), QString::fromUtf8(stored)));
        const PrinterCorrection loaded = PrinterCorrection::Load(QStringLiteral("Odd"));
        EXPECT_EQ(loaded.x, 1) << stored;
        EXPECT_EQ(loaded.y, 1) << stored;
    }
}

} // namespace
