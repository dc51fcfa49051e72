// The item information dialog against the bundled service's category tree, and its text rules.
#include "DialogAnswerer.h"
#include "HtmlDlg.h"
#include "ItemInfoDlg.h"
#include "ItemInfoRules.h"
#include "ServiceApi.h"
#include "UbImgButton.h"
#include "helper_ServiceFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <ostream>

// Googletest uses this overload to print a QString in a failure message, as its UTF-8 text between
// double quotes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// These are the exact texts the dialog puts in its message boxes. The answerer records each box's
// text, and the tests compare that record against these constants.
const QString kAlreadyChosen = QStringLiteral("이미 등록 되었습니다.");
const QString kEnterTitle = QStringLiteral("제목을 입력하세요.");
const QString kNoCategory = QStringLiteral("하나이상의 카테고리를 등록 하셔야 합니다.");
const QString kReadFailed = QStringLiteral("카테고리 정보를 읽어 오지 못했습니다.");

// WithCrLf turns each bare LF into CR LF and leaves an existing CR LF single. For example,
// "a\n\nb\r\n" gets a CR before each of its first two LFs, and the final CR LF stays as it is.
TEST(ItemInfoRules, LineEndsBecomeCrLf)
{
    const struct
    {
        const char *in, *out;
    } rows[] = {
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"}, // not doubled
        {"a\n\nb\r\n", "a\r\n\r\nb\r\n"},
        {"a\rb", "a\rb"}, // a lone CR is no line end here
        {"", ""},
    };
    // The input string is streamed with a failure, so the failing row can be identified.
    for (const auto &row : rows)
        EXPECT_EQ(CItemInfoRules::WithCrLf(QString::fromUtf8(row.in)), QString::fromUtf8(row.out))
            << row.in;
}

// A null string, ASCII whitespace and the ideographic space all count as blank. One non-blank
// character among spaces is enough to make a title non-blank.
TEST(ItemInfoRules, TitlesOfBlanksAreEmpty)
{
    EXPECT_TRUE(CItemInfoRules::IsBlankTitle(QString()));
    EXPECT_TRUE(CItemInfoRules::IsBlankTitle(QStringLiteral(" \t\r\n")));
    EXPECT_TRUE(CItemInfoRules::IsBlankTitle(QStringLiteral("\u3000"))); // ideographic space
    EXPECT_FALSE(CItemInfoRules::IsBlankTitle(QStringLiteral(" 가 ")));
}

// PathPiece swaps a '|' inside a name for U+FF5C, so "A|B" joined with "C" splits back into
// exactly two pieces. SplitPath drops the empty pieces that leading, trailing or doubled bars
// produce.
TEST(ItemInfoRules, BarInANameCannotSplitThePath)
{
    const QString path = CCategory::JoinPathName(CItemInfoRules::PathPiece(QStringLiteral("A|B")),
                                                 CItemInfoRules::PathPiece(QStringLiteral("C")));
    EXPECT_EQ(path, QStringLiteral("A\uFF5CB|C"));
    EXPECT_EQ(CItemInfoRules::SplitPath(path),
              QStringList({QStringLiteral("A\uFF5CB"), QStringLiteral("C")}));
    EXPECT_EQ(CItemInfoRules::SplitPath(QStringLiteral("|A||B|")),
              QStringList({QStringLiteral("A"), QStringLiteral("B")}));
}

// LinkFromBox(text, hint) yields an empty link when the text equals the hint. The second check
// shows that this comparison ignores case. Any other text comes back unchanged.
TEST(ItemInfoRules, TheHintIsNoLink)
{
    const QString hint = CItemInfoDlg::LinkHint();
    EXPECT_EQ(CItemInfoRules::LinkFromBox(hint, hint), QString());
    EXPECT_EQ(CItemInfoRules::LinkFromBox(QStringLiteral("(ABC)"), QStringLiteral("(abc)")),
              QString());
    EXPECT_EQ(CItemInfoRules::LinkFromBox(QStringLiteral("http://x"), hint),
              QStringLiteral("http://x"));
}

// Types text the way an input method hands it over; QTest's key clicks know ASCII only.
void Type(QWidget *widget, const QString &text)
{
    // A single KeyPress with key code 0 carries the whole string as its text, so the widget
    // inserts it, non-ASCII included. No key release follows.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
}

// Before each test the fixture logs in as the demo account on the fixture's service. It keeps the
// partner code and host in session, so every dialog built from session queries that service.
class ItemInfoDialog : public ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        QString error;
        // The assertion ends SetUp when login fails, because each test needs a valid partner code.
        ASSERT_TRUE(ServiceLogin(Host(), QStringLiteral("demo"), QStringLiteral("demo1234"),
                                 session.pnsCd, error));
        session.serviceHost = Host();
    }

    // A shown dialog on the header whose messages are collected.
    std::unique_ptr<CItemInfoDlg> Open(const CItemInfo &header = {})
    {
        // Showing the dialog gives the focus, visibility and mouse-click checks a real, visible
        // widget.
        auto dialog = std::make_unique<CItemInfoDlg>(header, session);
        dialog->show();
        return dialog;
    }

    // The combo entry is looked up by its displayed text. A failed assertion returns only from
    // this helper. Setting the index runs the dialog's change handling, which the tests show
    // reloads the levels below.
    static void Choose(CItemInfoDlg &dialog, int level, const QString &name)
    {
        const int index = dialog.Combo(level)->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        dialog.Combo(level)->setCurrentIndex(index);
    }

    static void Click(QAbstractButton *button)
    {
        // The click lands at (5, 5) inside the button, not at its centre.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    }

    // Each column gives one string, and a cell without an item gives an empty string. A category
    // above the third level therefore ends in empty columns.
    static QStringList Row(const QTableWidget *list, int row)
    {
        QStringList columns;
        for (int column = 0; column < list->columnCount(); ++column) {
            const QTableWidgetItem *item = list->item(row, column);
            columns << (item ? item->text() : QString());
        }
        return columns;
    }

    static QStringList ComboTexts(const QComboBox *combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    // Each test sets up or changes session before Open builds the dialog from it.
    ItemInfoSession session;
    DialogAnswerer answerer; // tells the dialog's message boxes OK
    QStringList &messages = answerer.messages;
};

// At opening, every level selects its first entry and loads that entry's children. Choosing a
// first-level entry that has no children clears both lower combos, and no message appears.
TEST_F(ItemInfoDialog, CombosFollowTheTreeLevelByLevel)
{
    const auto dialog = Open();
    EXPECT_EQ(ComboTexts(dialog->Combo(0)).size(), 5);
    // The first entry of every level is selected and its children loaded.
    EXPECT_EQ(dialog->Combo(0)->currentText(), QStringLiteral("패션의류"));
    EXPECT_EQ(ComboTexts(dialog->Combo(1)),
              QStringList({QStringLiteral("여성의류"), QStringLiteral("남성의류")}));
    EXPECT_EQ(dialog->Combo(2)->currentText(), QStringLiteral("원피스"));

    Choose(*dialog, 0, QStringLiteral("패션잡화"));
    Choose(*dialog, 1, QStringLiteral("신발"));
    EXPECT_EQ(ComboTexts(dialog->Combo(2)),
              QStringList({QStringLiteral("운동화"), QStringLiteral("구두")}));
    // A leaf empties the levels below it.
    Choose(*dialog, 0, QStringLiteral("공예·수집"));
    EXPECT_EQ(dialog->Combo(1)->count(), 0);
    EXPECT_EQ(dialog->Combo(2)->count(), 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ItemInfoDialog, FirstLevelFailureIsReported)
{
    // An unknown partner code makes the first-level read fail. This yields exactly one kReadFailed
    // message and an empty first combo.
    session.pnsCd = QStringLiteral("no such partner");
    const auto dialog = Open();
    EXPECT_EQ(messages, QStringList({kReadFailed}));
    EXPECT_EQ(dialog->Combo(0)->count(), 0);
    Click(dialog->AddButton()); // nothing selected: nothing happens
    EXPECT_EQ(dialog->ChosenList()->rowCount(), 0);
}

// One case of adding a category. row holds the three list columns, empty below the chosen level.
// path is the names joined with '|', and id is the id the service returns.
struct AddRow
{
    const char *name;
    QStringList selection; // names from the top level down
    QStringList row; // the list row the add makes
    QString path, id;
};

class AddCategory : public ItemInfoDialog, public ::testing::WithParamInterface<AddRow>
{
};

TEST_P(AddCategory, TakesTheDeepestSelection)
{
    // The levels are chosen from the top down. Two Add clicks give one row and one kAlreadyChosen
    // message. OK with a title then writes that single category into Header.
    const AddRow &row = GetParam();
    const auto dialog = Open();
    for (int level = 0; level < row.selection.size(); ++level)
        Choose(*dialog, level, row.selection.at(level));
    Click(dialog->AddButton());
    Click(dialog->AddButton()); // the same category again is refused
    EXPECT_EQ(messages, QStringList({kAlreadyChosen}));
    ASSERT_EQ(dialog->ChosenList()->rowCount(), 1);
    EXPECT_EQ(Row(dialog->ChosenList(), 0), row.row);

    dialog->TitleEdit()->setText(QStringLiteral("가방"));
    Click(dialog->OkButton());
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(dialog->Header().categories.Count(), 1);
    EXPECT_EQ(dialog->Header().categories[0]->pathName, row.path);
    EXPECT_EQ(dialog->Header().categories[0]->id, row.id);
    EXPECT_EQ(dialog->Header().categories[0]->type, 2); // all leaves, as the service says
}

// The lambda names each instance after row.name, for example ThirdLevel.
INSTANTIATE_TEST_SUITE_P(
    Rows, AddCategory,
    ::testing::Values(
        AddRow {"ThirdLevel",
                {QStringLiteral("패션잡화"), QStringLiteral("가방"), QStringLiteral("백팩")},
                {QStringLiteral("패션잡화"), QStringLiteral("가방"), QStringLiteral("백팩")},
                QStringLiteral("패션잡화|가방|백팩"),
                QStringLiteral("201020")},
        AddRow {"SecondLevelLeaf",
                {QStringLiteral("패션잡화"), QStringLiteral("시계·주얼리")},
                {QStringLiteral("패션잡화"), QStringLiteral("시계·주얼리"), QString()},
                QStringLiteral("패션잡화|시계·주얼리"),
                QStringLiteral("2030")},
        AddRow {"FirstLevelLeafAlone",
                {QStringLiteral("공예·수집")},
                {QStringLiteral("공예·수집"), QString(), QString()},
                QStringLiteral("공예·수집"),
                QStringLiteral("50")}),
    [](const ::testing::TestParamInfo<AddRow> &info) { return std::string(info.param.name); });

// Three third-level leaves are added under the default first two levels. Delete with no row
// selected changes nothing.
TEST_F(ItemInfoDialog, DeleteRemovesTheSelectedRowAndItsCategory)
{
    const auto dialog = Open();
    for (const char *leaf : {"원피스", "블라우스", "니트"}) {
        Choose(*dialog, 2, QString::fromUtf8(leaf));
        Click(dialog->AddButton());
    }
    QTableWidget *list = dialog->ChosenList();
    ASSERT_EQ(list->rowCount(), 3);
    Click(dialog->DeleteButton()); // no selection: nothing happens
    ASSERT_EQ(list->rowCount(), 3);
    // This clicks the centre of row 1's first cell through the viewport, which selects that row
    // the way a user would.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(1, 0)).center());
    Click(dialog->DeleteButton());
    ASSERT_EQ(list->rowCount(), 2);
    // After the middle row is removed, the third leaf moves up to row 1. Header then keeps the
    // first and third ids, in list order.
    EXPECT_EQ(Row(list, 1).at(2), QStringLiteral("니트"));

    dialog->TitleEdit()->setText(QStringLiteral("옷"));
    Click(dialog->OkButton());
    const CCategoryArray &chosen = dialog->Header().categories;
    ASSERT_EQ(chosen.Count(), 2);
    EXPECT_EQ(chosen[0]->id, QStringLiteral("101010"));
    EXPECT_EQ(chosen[1]->id, QStringLiteral("101030"));
}

// One OK attempt. title is typed into the title box, and withCategory adds the first-level-default
// category before OK.
struct OkRow
{
    const char *name;
    QString title;
    bool withCategory;
    QString message; // empty: the dialog ends with OK
};

class OkChecks : public ItemInfoDialog, public ::testing::WithParamInterface<OkRow>
{
};

TEST_P(OkChecks, KeepTheDialogOpenWithTheirMessage)
{
    const OkRow &row = GetParam();
    const auto dialog = Open();
    // The default selection (first entry on every level) is what Add takes when withCategory is
    // set.
    dialog->TitleEdit()->setText(row.title);
    if (row.withCategory)
        Click(dialog->AddButton());
    // Focus is moved to the link box first, so the check can see that a refused OK moves focus to
    // the title box for kEnterTitle and to the first combo for kNoCategory.
    dialog->LinkEdit()->setFocus();
    Click(dialog->OkButton());
    if (row.message.isEmpty()) {
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        return;
    }
    EXPECT_EQ(messages, QStringList({row.message}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Header().title, QString()); // nothing written back
    EXPECT_EQ(dialog->focusWidget(),
              row.message == kEnterTitle ? static_cast<QWidget *>(dialog->TitleEdit())
                                         : static_cast<QWidget *>(dialog->Combo(0)));
}

// Empty and whitespace-only titles give kEnterTitle. A valid title with no category gives
// kNoCategory. Only a valid title with a category is accepted.
INSTANTIATE_TEST_SUITE_P(
    Rows, OkChecks,
    ::testing::Values(OkRow {"EmptyTitle", QString(), true, kEnterTitle},
                      OkRow {"TitleOfBlanks", QStringLiteral("  \t "), true, kEnterTitle},
                      OkRow {"TitleWithoutCategories", QStringLiteral("가방"), false, kNoCategory},
                      OkRow {"Complete", QStringLiteral("가방"), true, QString()}),
    [](const ::testing::TestParamInfo<OkRow> &info) { return std::string(info.param.name); });

TEST_F(ItemInfoDialog, HeaderGoesInAndComesBack)
{
    CItemInfo header;
    header.title = QStringLiteral("제목 😀");
    header.tag = QStringLiteral("a,b");
    header.explanation = QStringLiteral("one\ntwo\r\nthree");
    header.itemId = QStringLiteral("42");
    header.htmlDescription = QStringLiteral("<p>kept</p>");
    // Each category is created with new and handed to header.categories through Append. The id
    // simply mirrors the path.
    for (const char *path : {"가|나|다", "라", "|마||바|"}) {
        auto *category = new CCategory;
        category->id = QString::fromUtf8(path);
        category->pathName = QString::fromUtf8(path);
        header.categories.Append(category);
    }
    // The explanation shows as three blocks, because LF and CR LF each split a line. After OK it
    // comes back with CR LF only.
    const auto dialog = Open(header);
    EXPECT_EQ(dialog->ContentEdit()->document()->blockCount(), 3);
    // The hint shows in the empty box but is not its text.
    EXPECT_EQ(dialog->LinkEdit()->text(), QString());
    EXPECT_EQ(dialog->LinkEdit()->placeholderText(), CItemInfoDlg::LinkHint());
    const QTableWidget *list = dialog->ChosenList();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(Row(list, 0), QStringList({"가", "나", "다"}));
    EXPECT_EQ(Row(list, 1), QStringList({"라", "", ""}));
    // SplitPath drops the empty pieces of "|마||바|", so only two columns are filled. pathName still
    // comes back unchanged after OK.
    EXPECT_EQ(Row(list, 2), QStringList({"마", "바", ""}));

    Click(dialog->OkButton());
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    const CItemInfo &edited = dialog->Header();
    EXPECT_EQ(edited.title, header.title);
    EXPECT_EQ(edited.tag, header.tag);
    EXPECT_EQ(edited.explanation, QStringLiteral("one\r\ntwo\r\nthree"));
    EXPECT_EQ(edited.link, QString());
    EXPECT_EQ(edited.itemId, header.itemId);
    EXPECT_EQ(edited.htmlDescription, header.htmlDescription);
    ASSERT_EQ(edited.categories.Count(), 3);
    EXPECT_EQ(edited.categories[2]->pathName, QStringLiteral("|마||바|"));
}

TEST_F(ItemInfoDialog, HintTypedIntoTheLinkBoxIsNoLink)
{
    const auto dialog = Open();
    dialog->TitleEdit()->setText(QStringLiteral("가방"));
    Click(dialog->AddButton());
    // Text identical to the hint is filtered out by the hint rule, so the stored link stays empty.
    dialog->LinkEdit()->setText(CItemInfoDlg::LinkHint());
    Click(dialog->OkButton());
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->Header().link, QString());
}

// HtmlButton opens the HTML editor as a modal dialog. The Click below blocks inside the editor's
// event loop, so the zero-delay timer queued before it runs inside that loop and drives the
// editor.
TEST_F(ItemInfoDialog, HtmlButtonRunsTheEditorAndKeepsItsResult)
{
    CItemInfo header;
    header.title = QStringLiteral("가방");
    header.htmlDescription = QStringLiteral("<p>old</p>");
    const auto dialog = Open(header);
    Click(dialog->AddButton());

    // Cancelled: the text stays.
    QTimer::singleShot(0, [] {
        auto *editor = qobject_cast<CHtmlDlg *>(QApplication::activeModalWidget());
        // A failed assertion here returns only from the lambda. The editor would then stay open.
        ASSERT_NE(editor, nullptr);
        Type(editor->EditView(), QStringLiteral("lost"));
        Click(editor->CancelButton());
    });
    Click(dialog->HtmlButton());
    // Cancel leaves htmlDescription as it was, even though text was typed.
    EXPECT_EQ(dialog->Header().htmlDescription, QStringLiteral("<p>old</p>"));

    QTimer::singleShot(0, [] {
        auto *editor = qobject_cast<CHtmlDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        // The typed text lands in front of the old content. The stored HTML therefore contains
        // "new € old".
        Type(editor->EditView(), QStringLiteral("new € "));
        Click(editor->OkButton());
    });
    Click(dialog->HtmlButton());
    Click(dialog->OkButton());
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(dialog->Header().htmlDescription.contains(QStringLiteral("new € old")))
        << dialog->Header().htmlDescription.toStdString();
}

} // namespace
