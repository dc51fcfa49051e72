// The HTML description editor on real widgets: what comes back after OK and Cancel.
#include "HtmlDlg.h"
#include "UbImgButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

// Lets gtest print QString parameters and failed comparisons as quoted text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Types text the way an input method hands it over; QTest's key clicks know ASCII only.
void Type(QWidget *widget, const QString &text)
{
    // Key code 0 with the whole text in one event, so only the text carries the input.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
}

void Click(QAbstractButton *button)
{
    // (5, 5) lies inside the button, so both press and release land on it.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

// Text no Korean 8-bit code page holds.
const QString kOutside949 = QStringLiteral("\U0001F600 \u20AC \u00F1");

class UnchangedRoundTrip : public ::testing::TestWithParam<QString>
{
};

TEST_P(UnchangedRoundTrip, ReturnsTheInputByteForByte)
{
    CHtmlDlg dialog(GetParam());
    dialog.show();
    ASSERT_NE(dialog.EditView(), nullptr);
    // Moving around and selecting is no edit.
    QTest::keyClick(dialog.EditView(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(dialog.EditView(), Qt::Key_A, Qt::ControlModifier);
    Click(dialog.OkButton());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // OK without an edit must hand back the input exactly, including markup the editor would write
    // differently.
    EXPECT_EQ(dialog.Html(), GetParam());
}

// The inputs are empty, simple markup, legacy uppercase tags with a Korean font face and CRLF, and
// text outside the Korean code page.
INSTANTIATE_TEST_SUITE_P(
    Inputs, UnchangedRoundTrip,
    ::testing::Values(QString(), QStringLiteral("<p>plain</p>"),
                      QStringLiteral("<P ALIGN=center><FONT face=굴림>옛 문서</FONT>\r\n<BR>"),
                      QStringLiteral("<html><body><p>") + kOutside949
                          + QStringLiteral("</p></body></html>")));

// One formatting case: the action runs after select-all, and markup is searched for in the HTML
// returned after OK.
struct FormatRow
{
    const char *name;
    QString input;
    std::function<void(CHtmlDlg &)> action;
    QString markup;
    bool present; // false: the markup must be gone
};

void PrintTo(const FormatRow &row, std::ostream *out)
{
    *out << row.name;
}

// Wraps a click on the button for command, so rows can give buttons and keys in the same form.
std::function<void(CHtmlDlg &)> Button(CUbHtmlEditView::Command command)
{
    return [command](CHtmlDlg &dialog) {
        Click(dialog.FormatButton(command));
    };
}

std::function<void(CHtmlDlg &)> CtrlKey(Qt::Key key)
{
    return [key](CHtmlDlg &dialog) {
        QTest::keyClick(dialog.EditView(), key, Qt::ControlModifier);
    };
}

class Formatting : public ::testing::TestWithParam<FormatRow>
{
};

TEST_P(Formatting, AppliesToTheSelectionAndShowsInTheHtml)
{
    const FormatRow &row = GetParam();
    CHtmlDlg dialog(row.input);
    dialog.show();
    // Select all first so the action applies to the whole text.
    QTest::keyClick(dialog.EditView(), Qt::Key_A, Qt::ControlModifier);
    row.action(dialog);
    Click(dialog.OkButton());
    const QString html = dialog.Html();
    // Besides the markup, the edited HTML must keep the text outside the code page and declare a
    // utf-8 charset.
    EXPECT_EQ(html.contains(row.markup), row.present) << html.toStdString();
    EXPECT_TRUE(html.contains(kOutside949)) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("charset=\"utf-8\""))) << html.toStdString();
}

const QString kText = QStringLiteral("<p>text ") + kOutside949 + QStringLiteral("</p>");
const QString kCentred
    = QStringLiteral("<p align=\"center\">text ") + kOutside949 + QStringLiteral("</p>");

// Rows with present false check removal: bold on bold text drops font-weight, and left alignment
// drops the centring.
INSTANTIATE_TEST_SUITE_P(
    Rows, Formatting,
    ::testing::Values(
        FormatRow {"BoldButton", kText, Button(CUbHtmlEditView::Bold),
                   QStringLiteral("font-weight:700"), true},
        FormatRow {"BoldKey", kText, CtrlKey(Qt::Key_B), QStringLiteral("font-weight:700"), true},
        FormatRow {"BoldButtonOnBoldUnbolds",
                   QStringLiteral("<p><b>text ") + kOutside949 + QStringLiteral("</b></p>"),
                   Button(CUbHtmlEditView::Bold), QStringLiteral("font-weight:700"), false},
        FormatRow {"ItalicButton", kText, Button(CUbHtmlEditView::Italic),
                   QStringLiteral("font-style:italic"), true},
        FormatRow {"ItalicKey", kText, CtrlKey(Qt::Key_I), QStringLiteral("font-style:italic"),
                   true},
        FormatRow {"UnderlineButton", kText, Button(CUbHtmlEditView::Underline),
                   QStringLiteral("text-decoration: underline"), true},
        FormatRow {"UnderlineKey", kText, CtrlKey(Qt::Key_U),
                   QStringLiteral("text-decoration: underline"), true},
        FormatRow {"CentreButton", kText, Button(CUbHtmlEditView::AlignCentre),
                   QStringLiteral("align=\"center\""), true},
        FormatRow {"RightButton", kText, Button(CUbHtmlEditView::AlignRight),
                   QStringLiteral("align=\"right\""), true},
        FormatRow {"LeftButtonUndoesCentre", kCentred, Button(CUbHtmlEditView::AlignLeft),
                   QStringLiteral("align=\"center\""), false}),
    [](const ::testing::TestParamInfo<FormatRow> &info) { return std::string(info.param.name); });

TEST(HtmlDlg, ButtonsSitInOneRowWithAGapBeforeTheAlignments)
{
    CHtmlDlg dialog {QString()};
    dialog.show();
    const CUbHtmlEditView::Command order[]
        = {CUbHtmlEditView::Bold,      CUbHtmlEditView::Italic,      CUbHtmlEditView::Underline,
           CUbHtmlEditView::AlignLeft, CUbHtmlEditView::AlignCentre, CUbHtmlEditView::AlignRight};
    // Each adjacent pair shares a top. QRect::right is left + width - 1, so right() + 1 means
    // touching, and the pair ending at AlignLeft must leave a 10-pixel gap.
    for (size_t i = 1; i < std::size(order); ++i) {
        const QRect before = dialog.FormatButton(order[i - 1])->geometry();
        const QRect here = dialog.FormatButton(order[i])->geometry();
        EXPECT_EQ(here.top(), before.top());
        EXPECT_EQ(here.left(),
                  before.right() + 1 + (order[i] == CUbHtmlEditView::AlignLeft ? 10 : 0));
    }
}

TEST(HtmlDlg, CancelLeavesTheTextAndTypingIntoAnEmptyDocumentKeepsIt)
{
    CHtmlDlg cancelled(QStringLiteral("<p>mine</p>"));
    cancelled.show();
    // Typing changes the editor, but Cancel must return the text given to the constructor.
    Type(cancelled.EditView(), QStringLiteral("xyz"));
    Click(cancelled.CancelButton());
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_EQ(cancelled.Html(), QStringLiteral("<p>mine</p>"));

    CHtmlDlg typed {QString()};
    typed.show();
    EXPECT_TRUE(typed.EditView()->toPlainText().isEmpty()); // the default document is empty
    // Text typed into an initially empty document, including text outside the code page, must
    // survive OK.
    Type(typed.EditView(), QStringLiteral("가 \u20AC \u00F1"));
    Click(typed.OkButton());
    EXPECT_TRUE(typed.Html().contains(QStringLiteral("가 \u20AC \u00F1")))
        << typed.Html().toStdString();
}

} // namespace
