// The share dialog driven as a user would: size radios and custom sizes change the codes, the
// copy buttons put exactly the code shown (as plain text) on the clipboard, and values from the
// service that cannot go into a page leave the boxes empty.
#include "ShareDlg.h"
#include "UbImgButton.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The dialog is built from a host with its port, an item id and three keys. The tests expect the
// host and item id in the product URL and "key2x" in the mini viewer code.
const ShareTarget kTarget {QStringLiteral("127.0.0.1:18250"), QStringLiteral("100042"),
                           QStringLiteral("key1x"), QStringLiteral("key2x"),
                           QStringLiteral("key3x")};

void Click(QWidget *widget)
{
    // Clicks the centre of the widget in the widget's own coordinates, so the press lands on the
    // control wherever it sits.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Width and height of the object element, "WxH".
QString ObjectSize(const QString &code)
{
    // The pattern is anchored at the start, so only a code that begins with the object element
    // yields a size. Any other code yields an empty string and fails the comparison rather than
    // matching a later element. For example, '<object width="560" height="315"' gives "560x315".
    // The expression is static, so it is built once.
    static const QRegularExpression size(
        QStringLiteral("^<object width=\"(\\d+)\" height=\"(\\d+)\""));
    const QRegularExpressionMatch m = size.match(code);
    return m.hasMatch() ? m.captured(1) + u'x' + m.captured(2) : QString();
}

QString ClipboardText()
{
    // SetUp and the hostile test first put "before" here, so reading back "before" means no copy
    // happened.
    return QGuiApplication::clipboard()->text();
}

// Replaces the text of a size edit by typing, as the user would after selecting it.
void Type(QLineEdit *edit, const QString &text)
{
    // Focus comes first so the key clicks reach the edit. Select-all followed by Backspace empties
    // the edit, and keyClicks types one character at a time, as a user would. Focus stays in the
    // edit until a later Tab.
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

class ShareDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clipboard gets a known text before the dialog exists, so any change can only come
        // from the dialog.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        dialog = std::make_unique<CShareDlg>(kTarget);
        dialog->show();
        // Waiting for the window to be active, not just shown, lets focus changes and key clicks
        // reach the dialog.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    // Each test builds its own dialog, which is destroyed when the fixture is torn down.
    std::unique_ptr<CShareDlg> dialog;
};

TEST_F(ShareDialog, OpensWithTheFirstChoices)
{
    EXPECT_EQ(
        dialog->UrlText(),
        QStringLiteral("http://127.0.0.1:18250/GetProductDtlAction.uvm?itemId=100042&viewMode=0"));
    EXPECT_TRUE(dialog->LinkStyleButton(1)->isChecked());
    EXPECT_TRUE(dialog->ViewerSizeButton(0)->isChecked());
    EXPECT_TRUE(dialog->MiniSizeButton(0)->isChecked());
    // Size radio 0 gives 560x315, and the HTML5 frame code carries the same size.
    EXPECT_EQ(ObjectSize(dialog->ViewerCodeText()), QStringLiteral("560x315"));
    EXPECT_EQ(ObjectSize(dialog->MiniViewerCodeText()), QStringLiteral("200x200"));
    EXPECT_TRUE(dialog->Html5CodeText().contains(QStringLiteral("width=\"560\" height=\"315\"")));
    // Every control lies on the face.
    for (QWidget *child : dialog->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(dialog->rect().contains(child->geometry()))
            << child->objectName().toStdString();
}

TEST_F(ShareDialog, RadioClickChangesTheViewerAndFrameCodes)
{
    // Radio 3 gives 1280x720, and ViewerChoice reports the radio index.
    Click(dialog->ViewerSizeButton(3));
    EXPECT_EQ(ObjectSize(dialog->ViewerCodeText()), QStringLiteral("1280x720"));
    EXPECT_TRUE(dialog->Html5CodeText().contains(QStringLiteral("width=\"1280\" height=\"720\"")));
    EXPECT_EQ(dialog->ViewerChoice(), 3);
    // Mini radio 2 gives 400x400 and leaves the main viewer's code alone.
    Click(dialog->MiniSizeButton(2));
    EXPECT_EQ(ObjectSize(dialog->MiniViewerCodeText()), QStringLiteral("400x400"));
    // The other viewer is left alone.
    EXPECT_EQ(ObjectSize(dialog->ViewerCodeText()), QStringLiteral("1280x720"));
}

TEST_F(ShareDialog, CustomSizeTypedThenCopiedAtOnceIsTheSizeCopied)
{
    Type(dialog->ViewerWidthEdit(), QStringLiteral("777"));
    // The width is still being edited when Copy is clicked. The expected 777x500 shows that the
    // copy takes the typed width together with the untouched height of 500, and that it leaves
    // every size radio unchecked.
    ASSERT_TRUE(dialog->ViewerWidthEdit()->hasFocus());
    Click(dialog->CopyViewerButton());
    EXPECT_EQ(ObjectSize(ClipboardText()), QStringLiteral("777x500"));
    EXPECT_EQ(ClipboardText(), dialog->ViewerCodeText());
    for (int choice = 0; choice < 4; ++choice)
        EXPECT_FALSE(dialog->ViewerSizeButton(choice)->isChecked()) << choice;

    // The frame follows the same size.
    Click(dialog->CopyHtml5Button());
    // The HTML5 copy takes the same custom size as the viewer code.
    EXPECT_TRUE(ClipboardText().contains(QStringLiteral("width=\"777\" height=\"500\"")));
}

TEST_F(ShareDialog, CustomWidthZeroKeepsTheCodeAndRadio)
{
    // Radio 2 gives 853x480, as the final copy shows.
    Click(dialog->ViewerSizeButton(2));
    const QString before = dialog->ViewerCodeText();
    // A width of 0 is not taken. After Tab the code is unchanged and radio 2 stays checked.
    Type(dialog->ViewerWidthEdit(), QStringLiteral("0"));
    QTest::keyClick(dialog->ViewerWidthEdit(), Qt::Key_Tab);
    EXPECT_FALSE(dialog->ViewerWidthEdit()->hasFocus());
    EXPECT_EQ(dialog->ViewerCodeText(), before);
    EXPECT_TRUE(dialog->ViewerSizeButton(2)->isChecked());
    Click(dialog->CopyViewerButton());
    EXPECT_EQ(ObjectSize(ClipboardText()), QStringLiteral("853x480"));
}

TEST_F(ShareDialog, CustomSizeOverTheBoundIsTheBound)
{
    Type(dialog->ViewerWidthEdit(), QStringLiteral("5000"));
    Click(dialog->CopyViewerButton());
    // A width of 5000 is clamped to 4096 in the copied code, and the height stays at 500.
    EXPECT_EQ(ObjectSize(ClipboardText()), QStringLiteral("4096x500"));
    // Leaving the field shows the size taken.
    QTest::keyClick(dialog->ViewerWidthEdit(), Qt::Key_Tab);
    // The edit shows the clamped 4096 only once focus has left it.
    EXPECT_EQ(dialog->ViewerWidthEdit()->text(), QStringLiteral("4096"));
}

TEST_F(ShareDialog, MiniCustomSizeClearsTheMiniRadios)
{
    // Both mini edits are typed, and the Tab on the height edit commits them.
    Type(dialog->MiniWidthEdit(), QStringLiteral("150"));
    Type(dialog->MiniHeightEdit(), QStringLiteral("120"));
    QTest::keyClick(dialog->MiniHeightEdit(), Qt::Key_Tab);
    EXPECT_EQ(ObjectSize(dialog->MiniViewerCodeText()), QStringLiteral("150x120"));
    // The result is 150x120, with kMiniCustom as the choice and none of the three mini radios
    // checked. The main viewer stays at 560x315.
    EXPECT_EQ(dialog->MiniViewerChoice(), CShareDlg::kMiniCustom);
    for (int choice = 0; choice < 3; ++choice)
        EXPECT_FALSE(dialog->MiniSizeButton(choice)->isChecked()) << choice;
    EXPECT_EQ(ObjectSize(dialog->ViewerCodeText()), QStringLiteral("560x315"));
}

TEST_F(ShareDialog, LeavingAnUntouchedCustomSizePicksIt)
{
    // Only focusing and then leaving the height edit, with no typing, picks the custom size with
    // its shown values. That gives 500x500 and the choice kViewerCustomHeight.
    dialog->ViewerHeightEdit()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(dialog->ViewerHeightEdit(), Qt::Key_Tab);
    EXPECT_EQ(ObjectSize(dialog->ViewerCodeText()), QStringLiteral("500x500"));
    EXPECT_EQ(dialog->ViewerChoice(), CShareDlg::kViewerCustomHeight);
}

TEST_F(ShareDialog, CopiesPlainTextOfTheChosenLinkStyle)
{
    Click(dialog->LinkStyleButton(2));
    Click(dialog->CopyLinkButtonButton());
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The clipboard holds a single text/plain format and no HTML, so pasting gives the markup
    // itself.
    EXPECT_EQ(data->formats(), QStringList(QStringLiteral("text/plain")));
    EXPECT_EQ(data->text(),
              QStringLiteral("<a href=' http://127.0.0.1:18250/GetProductDtlAction.uvm?"
                             "itemId=100042' target='_blank'><img src=' "
                             "http://127.0.0.1:18250/images/vmi02.png'></a>"));
    // The URL and mini copies put exactly the box text on the clipboard.
    Click(dialog->CopyUrlButton());
    EXPECT_EQ(ClipboardText(), dialog->UrlText());
    Click(dialog->CopyMiniButton());
    EXPECT_EQ(ClipboardText(), dialog->MiniViewerCodeText());
    EXPECT_TRUE(ClipboardText().contains(QStringLiteral("key=key2x")));
}

TEST_F(ShareDialog, CloseButtonAndEscapeClose)
{
    // Closing hides the dialog without deleting it, so the same object can be shown again and
    // closed with Escape.
    Click(dialog->CloseCommandButton());
    EXPECT_FALSE(dialog->isVisible());
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
}

// A value from the service that could break out of a page's markup: the codes it would be in
// stay empty and cannot be copied.
struct HostileRow
{
    const char *name;
    ShareTarget target;
    // Each flag says whether that group of codes is expected to be filled and copyable.
    bool pageCodes; // URL and link button
    bool viewerCodes; // viewer and HTML5 viewer
    bool miniCode;
};

class ShareDialogHostile : public ::testing::TestWithParam<HostileRow>
{
};

TEST_P(ShareDialogHostile, LeavesTheBoxesEmptyAndCopyingOff)
{
    const HostileRow &row = GetParam();
    // The clipboard is reset in every row, because this test has no fixture.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    CShareDlg dialog(row.target);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.UrlText().isEmpty(), !row.pageCodes);
    EXPECT_EQ(dialog.CopyUrlButton()->isEnabled(), row.pageCodes);
    EXPECT_EQ(dialog.CopyLinkButtonButton()->isEnabled(), row.pageCodes);
    EXPECT_EQ(dialog.ViewerCodeText().isEmpty(), !row.viewerCodes);
    EXPECT_EQ(dialog.CopyViewerButton()->isEnabled(), row.viewerCodes);
    EXPECT_EQ(dialog.Html5CodeText().isEmpty(), !row.viewerCodes);
    EXPECT_EQ(dialog.CopyHtml5Button()->isEnabled(), row.viewerCodes);
    EXPECT_EQ(dialog.MiniViewerCodeText().isEmpty(), !row.miniCode);
    EXPECT_EQ(dialog.CopyMiniButton()->isEnabled(), row.miniCode);
    // A size change does not bring a code back.
    Click(dialog.ViewerSizeButton(1));
    // After a radio click, a code that started empty is still empty.
    EXPECT_EQ(dialog.ViewerCodeText().isEmpty(), !row.viewerCodes);
    // Clicking the disabled copy buttons must leave the clipboard at "before".
    if (!row.pageCodes) {
        Click(dialog.CopyLinkButtonButton());
        Click(dialog.CopyUrlButton());
        EXPECT_EQ(ClipboardText(), QStringLiteral("before"));
    }
}

// A value with markup in the item id empties every code. The same kind of value in the second key
// empties only the mini code. The third key is an empty string in both rows.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShareDialogHostile,
    ::testing::Values(HostileRow {"ItemId",
                                  {QStringLiteral("127.0.0.1:18250"),
                                   QStringLiteral("1\"><script>x()</script>"), QStringLiteral("k1"),
                                   QStringLiteral("k2"), QString()},
                                  false,
                                  false,
                                  false},
                      HostileRow {"Key2",
                                  {QStringLiteral("127.0.0.1:18250"), QStringLiteral("1"),
                                   QStringLiteral("k1"), QStringLiteral("k2'><b>"), QString()},
                                  true,
                                  true,
                                  false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
