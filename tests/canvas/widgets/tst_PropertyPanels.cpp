// The properties window and the comment panel driven with real clicks and keys on a canvas
// that holds a photograph: what a style change does to the selection and to the next object,
// what the panels show, and what the comment panel hands back.
#include "DrComment.h"
#include "DrLine.h"
#include "DrTextBox.h"
#include "PropCommentDlg.h"
#include "PropLineSheet.h"
#include "PropTables.h"
#include "PropTextBoxSheet.h"
#include "ProperityDlg.h"
#include "UbImgButton.h"
#include "UbSliderCtrl.h"
#include "VmEditCtrl.h"
#include "helper_Canvas.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Checks visibility first, since a click on a hidden button would change nothing. If that check
// fails, the helper returns without clicking and the test goes on with a fatal failure recorded.
// Press and release both land on the widget's centre.
void Click(QWidget *widget)
{
    ASSERT_TRUE(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Saves the widget as rendered into the test binary directory. When VM_SCREENSHOT_DIR is
// non-empty, a second copy goes into that directory, which is created first because QImage::save
// makes no directories.
void SaveShot(QWidget *widget, const QString &name)
{
    const QImage shot = widget->grab().toImage();
    ASSERT_TRUE(shot.save(QStringLiteral(VM_TEST_BINARY_DIR "/") + name));
    const QString keep = qEnvironmentVariable("VM_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        ASSERT_TRUE(shot.save(keep + QStringLiteral("/") + name));
    }
}

// Each test gets a fresh 1200 x 800 photograph loaded into a shown 600 x 400 canvas, with the
// properties window bound to that canvas and shown too. Members are destroyed in reverse order, so
// the window goes before the canvas it points to.
class Panels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString photo = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(MakeProductPhoto(1200, 800).save(photo));
        canvas.resize(600, 400);
        canvas.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
        ASSERT_TRUE(canvas.LoadImage(photo));
        window.SetCanvas(&canvas);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Hands a default-constructed T to the canvas as a unique_ptr and casts the returned pointer
    // back; the cast relies on Insert returning the object it was given.
    template<class T> T *Add() { return static_cast<T *>(canvas.Insert(std::make_unique<T>())); }

    // Adds a line ending at image (300, 300) and selects it; the selection is what switches the
    // window to the line sheet.
    CDrLine *SelectLine(int colour, int thickness)
    {
        auto *line = Add<CDrLine>();
        line->X2 = line->Y2 = 300;
        line->Properties.Color = colour;
        line->Properties.Thickness = thickness;
        canvas.Select(line);
        return line;
    }

    CDrTextBox *SelectTextBox(const QString &face, int textColour)
    {
        auto *box = Add<CDrTextBox>();
        box->Width = box->Height = 100;
        box->Properties.FontName = face;
        box->Properties.TextColor = textColour;
        canvas.Select(box);
        return box;
    }

    // qobject_cast yields null while the window shows a sheet of another type, so callers assert
    // on the result first.
    CPropLineSheet *LineSheet() const { return qobject_cast<CPropLineSheet *>(window.Sheet()); }
    CPropTextBoxSheet *TextSheet() const
    {
        return qobject_cast<CPropTextBoxSheet *>(window.Sheet());
    }

    QTemporaryDir dir;
    CVmEditCtrl canvas;
    CProperityDlg window;
};

// Button index 2 recolours the selected line and also sets the canvas style for the next line,
// while thickness 3 stays. styleApplied counts changes to an existing annotation: it reaches 1
// here and stays 1 below.
TEST_F(Panels, ThirdColourButtonRecoloursTheSelectedLineAndTheNextOne)
{
    CDrLine *line = SelectLine(0x000000, 3);
    ASSERT_NE(LineSheet(), nullptr) << "selecting a line shows the line sheet";
    QSignalSpy applied(&window, &CProperityDlg::styleApplied);
    Click(LineSheet()->ColourButtons().at(2));
    EXPECT_EQ(line->Properties.Color, 0x1A1AC0);
    EXPECT_EQ(line->Properties.Thickness, 3);
    EXPECT_EQ(canvas.LineStyle().Color, 0x1A1AC0);
    EXPECT_EQ(applied.count(), 1);
    SaveShot(&window, QStringLiteral("properties-line.png"));

    // With a text box selected a width only changes the next line.
    CDrTextBox *box = SelectTextBox(QStringLiteral("굴림"), 0);
    // Selecting the text box switched the window to its own sheet, so the line tab must be clicked
    // before the width buttons exist again.
    Click(window.LineTab());
    ASSERT_NE(LineSheet(), nullptr);
    // Index 4 is width 5. It reaches only the canvas line style, not the earlier line or the
    // selected box.
    Click(LineSheet()->WidthButtons().at(4));
    EXPECT_EQ(canvas.LineStyle().Thickness, 5);
    EXPECT_EQ(line->Properties.Thickness, 3);
    EXPECT_EQ(box->Properties.LineWidth, 1);
    EXPECT_EQ(applied.count(), 1) << "no annotation changed";
}

TEST_F(Panels, WidthButtonsGiveOneToFive)
{
    CDrLine *line = SelectLine(0, 0); // an older description's 0
    // Button i stores thickness i + 1, so the five buttons give 1 to 5.
    for (int i = 0; i < 5; ++i) {
        Click(LineSheet()->WidthButtons().at(i));
        EXPECT_EQ(line->Properties.Thickness, i + 1);
    }
    // A second line with thickness 0 gets only a colour click; the thickness is expected to come
    // out as 1 along with the colour.
    CDrLine *zero = SelectLine(0, 0);
    Click(LineSheet()->ColourButtons().at(1));
    EXPECT_EQ(zero->Properties.Thickness, 1) << "a colour change never leaves a 0-pixel line";
}

TEST_F(Panels, StoredColourPressesItsButton)
{
    // Pairs a stored colour with the index of the button expected latched. 0x123456 matches no
    // button and expects index 0 on both sheets.
    struct Row
    {
        int colour;
        int pressed;
    };
    for (const Row row : {Row {0x1A1AC0, 2}, Row {0x939393, 7}, Row {0x123456, 0}}) {
        SCOPED_TRACE(row.colour);
        SelectLine(row.colour, 1);
        EXPECT_TRUE(LineSheet()->ColourButtons().at(row.pressed)->IsLatched());
        CDrTextBox *box = SelectTextBox(QStringLiteral("굴림"), row.colour);
        const auto &buttons = TextSheet()->TextColourButtons();
        for (int i = 0; i < buttons.size(); ++i)
            EXPECT_EQ(buttons.at(i)->IsLatched(), i == row.pressed);
        // Another row's change keeps a colour the buttons cannot show.
        Click(TextSheet()->AlignButtons().at(1));
        // Align button 1 stores alignment 2. That write-back must leave the text colour as stored,
        // even 0x123456.
        EXPECT_EQ(box->Properties.Align, 2);
        EXPECT_EQ(box->Properties.TextColor, row.colour);
    }
}

TEST_F(Panels, FaceListAndOldSpelling)
{
    // Each row pairs a stored face with the combo text expected: a listed spelling shows itself, a
    // variant shows its listed entry, and an unlisted face leaves the combo empty.
    EXPECT_EQ(CPropTables::FontFaces().at(3), QStringLiteral("돋움"));
    struct Row
    {
        const char *stored;
        const char *shown; // "" for no entry
    };
    for (const Row row : {Row {"굴림체", "굴림체"}, Row {"굴", "굴림"}, Row {"둗움", "돋움"},
                          Row {"돋움", "돋움"}, Row {"Arial", ""}}) {
        SCOPED_TRACE(row.stored);
        CDrTextBox *box = SelectTextBox(QString::fromUtf8(row.stored), 0);
        ASSERT_NE(TextSheet(), nullptr);
        EXPECT_EQ(TextSheet()->FaceBox()->currentText(), QString::fromUtf8(row.shown));
        // The colour click makes the sheet write its state back, so FontName is read afterwards.
        // The ternary expects the stored name when the shown column is empty.
        Click(TextSheet()->TextColourButtons().at(1));
        // A face the list has is stored as listed; an unknown one is kept.
        EXPECT_EQ(box->Properties.FontName, QString::fromUtf8(*row.shown ? row.shown : row.stored));
    }
}

TEST_F(Panels, TextBoxSheetLabelsAreKorean)
{
    SelectTextBox(QStringLiteral("굴림"), 0);
    ASSERT_NE(TextSheet(), nullptr);
    const QList<QLabel *> labels = TextSheet()->findChildren<QLabel *>();
    // Exactly five QLabel children, searched recursively, and none may hold an ASCII Latin letter;
    // digits and punctuation pass the pattern.
    ASSERT_EQ(labels.size(), 5);
    for (const QLabel *label : labels) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_FALSE(label->text().contains(QRegularExpression(QStringLiteral("[A-Za-z]"))));
    }
}

TEST_F(Panels, SlidersShowTheCanvasValues)
{
    canvas.SetColour(40, -10);
    EXPECT_EQ(window.BrightnessSlider()->GetPos(), 40);
    EXPECT_EQ(window.ContrastSlider()->GetPos(), -10);

    // A finished drag is reported, not applied; the canvas's answer is what stays shown.
    QSignalSpy changes(&window, &CProperityDlg::colourChanged);
    // Routing colourChanged into SetColour makes the canvas apply the value. The click two pixels
    // from the right end of the contrast track asks for a high contrast. wait() needs the report
    // to arrive after mouseClick returns, within 1000 ms.
    QObject::connect(&window, &CProperityDlg::colourChanged, &canvas, &CVmEditCtrl::SetColour);
    CUbSliderCtrl *slider = window.ContrastSlider();
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 2, 8));
    ASSERT_TRUE(changes.wait(1000));
    // The shown contrast is the value the canvas accepted; brightness 40 from before is untouched.
    EXPECT_EQ(canvas.GetContrast(), window.Contrast());
    EXPECT_GT(canvas.GetContrast(), 0);
    EXPECT_EQ(canvas.GetBrightness(), 40);
}

// On the text sheet, the add button inserts and selects an annotation of type 1. On the line sheet
// it only arms the canvas for a line drawn later.
TEST_F(Panels, AddButtonsPlaceABoxAndArmALine)
{
    ASSERT_NE(TextSheet(), nullptr) << "the window opens on the text box sheet";
    const int before = canvas.GetAnnotations().Count();
    Click(TextSheet()->AddButton());
    EXPECT_EQ(canvas.GetAnnotations().Count(), before + 1);
    ASSERT_NE(canvas.GetSelection(), nullptr);
    EXPECT_EQ(canvas.GetSelection()->GetType(), 1);
    canvas.EndEdit();
    canvas.Select(nullptr);
    Click(window.LineTab());
    Click(LineSheet()->AddButton());
    EXPECT_TRUE(canvas.IsLineArmed());
}

// The 240 x 170 panel goes 10 pixels below the balloon's bottom, at its left edge, then is pushed
// inside 800 x 600. x 700 + 240 > 800 gives 560. y 550 + 170 > 600 gives 430, above the balloon. x
// -50 clamps to 0.
TEST(CommentPlacement, BelowTheBalloonInsideTheWindow)
{
    const QRect bounds(0, 0, 800, 600);
    const QSize panel(240, 170);
    struct Row
    {
        QRect balloon;
        QPoint expected;
    };
    for (const Row &row : {Row {QRect(100, 100, 273, 40), QPoint(100, 150)},
                           Row {QRect(700, 100, 273, 40), QPoint(560, 150)},
                           Row {QRect(100, 500, 273, 40), QPoint(100, 430)},
                           Row {QRect(-50, 100, 273, 40), QPoint(0, 150)}}) {
        EXPECT_EQ(CPropCommentDlg::Placement(row.balloon, panel, bounds), row.expected)
            << row.balloon.x() << "," << row.balloon.y();
    }
}

class CommentPanel : public Panels
{
protected:
    // Adds a comment at image (200, 200) and selects it. The panel is then opened beside a 273 x
    // 40 balloon given in global coordinates.
    void Open(const QString &text)
    {
        comment = Add<CDrComment>();
        comment->X = comment->Y = 200;
        comment->SetText(text);
        canvas.Select(comment);
        panel.SetCanvas(&canvas);
        panel.Edit(comment, QRect(canvas.mapToGlobal(QPoint(100, 100)), QSize(273, 40)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }

    // Declared in the derived fixture, so it is destroyed before the base's canvas it was bound
    // to.
    CPropCommentDlg panel;
    CDrComment *comment = nullptr;
};

TEST_F(CommentPanel, BareLineFeedsBecomeCrLf)
{
    Open(QString());
    QSignalSpy applied(&panel, &CPropCommentDlg::textApplied);
    ASSERT_TRUE(applied.isValid());
    QTest::keyClicks(panel.Editor(), QStringLiteral("ab"));
    QTest::keyClick(panel.Editor(), Qt::Key_Return);
    QTest::keyClicks(panel.Editor(), QStringLiteral("cd"));
    SaveShot(&panel, QStringLiteral("comment-panel.png"));
    Click(panel.ApplyButton());
    ASSERT_EQ(applied.count(), 1);
    EXPECT_EQ(applied.at(0).at(1).toString(), QStringLiteral("ab\r\ncd"));
    EXPECT_FALSE(panel.isVisible());
    // A lone LF, a lone CR and an existing CR LF each become one CR LF, so CR LF is not doubled.
    for (const char *text : {"ab\ncd", "ab\r\ncd", "ab\rcd"})
        EXPECT_EQ(CPropTables::NormaliseLineBreaks(QString::fromUtf8(text)),
                  QStringLiteral("ab\r\ncd"));
}

TEST_F(CommentPanel, IgnoresACommentDeletedMeanwhile)
{
    // For each button: the comment vanishes while the canvas's signals are blocked, so the panel
    // still holds it. The click must then emit nothing and just close the panel.
    for (bool viaDelete : {false, true}) {
        SCOPED_TRACE(viaDelete);
        Open(QStringLiteral("old"));
        QSignalSpy applied(&panel, &CPropCommentDlg::textApplied);
        QSignalSpy deletes(&panel, &CPropCommentDlg::deleteRequested);
        ASSERT_TRUE(applied.isValid() && deletes.isValid());
        // Gone without the panel hearing of it.
        {
            // The blocker restores the canvas's signals at the end of this scope, so the announced
            // deletion further down reaches the panel.
            const QSignalBlocker silent(&canvas);
            canvas.SetAnnotations(CDrMgr());
        }
        Click(viaDelete ? panel.DeleteButton() : panel.ApplyButton());
        EXPECT_TRUE(applied.isEmpty());
        EXPECT_TRUE(deletes.isEmpty());
        EXPECT_FALSE(panel.isVisible());
    }
    // A removal the canvas announces detaches the comment at once.
    Open(QStringLiteral("old"));
    // This removal goes through the canvas's notifications, so the panel drops the comment and
    // closes.
    canvas.DeleteSelection();
    EXPECT_EQ(panel.Comment(), nullptr);
    EXPECT_FALSE(panel.isVisible()) << "the selection went with it";
}

// Selecting another annotation closes the panel and removes the comment left empty; Find is
// negative for an absent object.
TEST_F(CommentPanel, SelectingATextBoxClosesThePanelAndDropsAnEmptyComment)
{
    Open(QString());
    SelectTextBox(QStringLiteral("굴림"), 0);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_LT(canvas.GetAnnotations().Find(comment), 0);
    ASSERT_NE(TextSheet(), nullptr);
    SaveShot(&window, QStringLiteral("properties-textbox.png"));
}

} // namespace
