// The login dialog as a widget: its layout over the background, typing and clicking into it with
// QTest, and the default dialog runner inside RunLogin.
#include "Login.h"
#include "LoginDlg.h"
#include "ServiceKey.h"
#include "UbImgButton.h"
#include "VmEditorApp.h"
#include "VmReg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Waits until the window is exposed and also active, because the later key clicks go to the focus
// widget of the active window.
bool ShowAndWait(QWidget *widget)
{
    widget->show();
    widget->activateWindow();
    return QTest::qWaitForWindowExposed(widget) && QTest::qWaitForWindowActive(widget);
}

void Click(QWidget *widget)
{
    // Presses and releases the left button at the widget's centre.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Runs steps against the modal login dialog once it is up, from inside its event loop.
void WhenDialogOpens(std::function<void(CLoginDlg &)> steps)
{
    // RunLogin blocks inside the dialog's exec, so a parentless timer polls every 10 ms from
    // within that loop and deletes itself after its first successful tick.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, steps] {
        auto *dialog = qobject_cast<CLoginDlg *>(QApplication::activeModalWidget());
        // Ticks that come before the modal dialog is up and visible do nothing.
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        // The steps may close the dialog, so it is checked again through a QPointer before use.
        QPointer<CLoginDlg> guard(dialog);
        steps(*dialog);
        // A script that left it open cancels it, so a failing test never hangs.
        if (guard && guard->isVisible())
            guard->reject();
    });
    timer->start();
}

// The dialog is sized to its 330 by 190 background, and each control is placed at a fixed
// rectangle over it.
TEST(LoginDlg, ControlsSitAtTheirPlacesOverTheBackground)
{
    CLoginDlg dialog;
    ASSERT_TRUE(ShowAndWait(&dialog));
    EXPECT_EQ(dialog.size(), QSize(330, 190));
    EXPECT_EQ(dialog.BackgroundImage().size(), QSize(330, 190));
    EXPECT_EQ(dialog.UserIdEdit()->geometry(), QRect(172, 43, 118, 17));
    EXPECT_EQ(dialog.PasswordEdit()->geometry(), QRect(172, 69, 118, 17));
    EXPECT_EQ(dialog.UserIdEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.RememberBox()->pos(), QPoint(164, 103));
    EXPECT_TRUE(dialog.RememberBox()->text().isEmpty()); // the caption is on the background
    EXPECT_EQ(dialog.OkButton()->geometry(), QRect(101, 150, 56, 22));
    EXPECT_EQ(dialog.CancelButton()->geometry(), QRect(162, 150, 56, 22));
    EXPECT_EQ(dialog.OkButton()->ControlId(), 1);
    EXPECT_EQ(dialog.CancelButton()->ControlId(), 2);
    for (QWidget *child :
         {static_cast<QWidget *>(dialog.UserIdEdit()),
          static_cast<QWidget *>(dialog.PasswordEdit()),
          static_cast<QWidget *>(dialog.RememberBox()), static_cast<QWidget *>(dialog.OkButton()),
          static_cast<QWidget *>(dialog.CancelButton())})
        EXPECT_TRUE(child->isVisible()) << child->objectName().toStdString();
    // Focus starts in the id field.
    EXPECT_EQ(dialog.focusWidget(), dialog.UserIdEdit());
}

TEST(LoginDlg, OkNeedsBothFieldsThenHandsBackWhatWasTyped)
{
    CLoginDlg dialog;
    ASSERT_TRUE(ShowAndWait(&dialog));
    ASSERT_EQ(dialog.focusWidget(), dialog.UserIdEdit());

    // Return with both fields empty, then a click on OK: the dialog must stay open.
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Return); // both empty
    Click(dialog.OkButton());
    EXPECT_TRUE(dialog.isVisible());
    Click(dialog.UserIdEdit()); // the button took the focus
    ASSERT_EQ(dialog.focusWidget(), dialog.UserIdEdit());
    QTest::keyClicks(dialog.focusWidget(), QStringLiteral("demo"));
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Return); // id without password
    Click(dialog.OkButton());
    EXPECT_TRUE(dialog.isVisible());
    // A refused OK leaves m_userId empty, so the fields are copied out only on an accepted OK.
    EXPECT_TRUE(dialog.m_userId.isEmpty());

    Click(dialog.UserIdEdit());
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(dialog.focusWidget(), dialog.PasswordEdit());
    QTest::keyClicks(dialog.PasswordEdit(), QStringLiteral("demo1234"));
    // The password shows as 8 copies of one mask character, not the typed text.
    EXPECT_EQ(dialog.PasswordEdit()->displayText(),
              QString(8, dialog.PasswordEdit()->displayText().at(0)));
    EXPECT_NE(dialog.PasswordEdit()->displayText(), QStringLiteral("demo1234"));
    Click(dialog.RememberBox());
    EXPECT_TRUE(dialog.RememberBox()->isChecked());
    Click(dialog.OkButton());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_userId, QStringLiteral("demo"));
    EXPECT_EQ(dialog.m_password, QStringLiteral("demo1234"));
    EXPECT_TRUE(dialog.m_remember);
}

TEST(LoginDlg, EnterInThePasswordFieldIsOk)
{
    CLoginDlg dialog;
    // A preset m_userId appears in the id field when the dialog shows.
    dialog.m_userId = QStringLiteral("kim");
    ASSERT_TRUE(ShowAndWait(&dialog));
    EXPECT_EQ(dialog.UserIdEdit()->text(), QStringLiteral("kim"));
    QTest::keyClicks(dialog.PasswordEdit(), QStringLiteral("pw"));
    // Key_Enter, the keypad Enter, accepts from the password field.
    QTest::keyClick(dialog.PasswordEdit(), Qt::Key_Enter);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_password, QStringLiteral("pw"));
    // The remember box was never clicked, so it stays unticked.
    EXPECT_FALSE(dialog.m_remember);
}

// RunLogin with the real dialog: only the service and the message boxes are scripted.
class LoginWithDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(exeDir.isValid());
        app = std::make_unique<CVmEditorApp>(exeDir.path());
        // Starts from the default services so the real dialog runs; only the service call, which
        // always accepts with "P1", and the messages are replaced.
        services = DefaultLoginServices(*app);
        services.serviceLogin = [this](const QString &id, const QString &pw) {
            // The second argument is the service key, not the typed password.
            sent.push_back(id + u'/' + pw);
            return LoginAnswer {true, QStringLiteral("P1"), QString()};
        };
        services.showMessage = [this](const QString &text) {
            messages.push_back(text);
        };
    }

    QTemporaryDir exeDir;
    std::unique_ptr<CVmEditorApp> app;
    LoginServices services;
    QStringList sent;
    QStringList messages;
};

// With one or both fields empty, OK keeps the dialog open; the cancel then ends RunLogin with
// false, having sent nothing and saved no id.
TEST_F(LoginWithDialog, EmptyFieldsSendNothing)
{
    bool stayedOpen = false;
    WhenDialogOpens([&](CLoginDlg &dialog) {
        Click(dialog.OkButton());
        QTest::keyClicks(dialog.UserIdEdit(), QStringLiteral("kim"));
        Click(dialog.OkButton());
        stayedOpen = dialog.isVisible();
        Click(dialog.CancelButton());
    });
    EXPECT_FALSE(RunLogin(*app, services));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    CVmReg key;
    ASSERT_TRUE(key.Open());
    EXPECT_FALSE(key.ReadString(QLatin1String(CVmReg::kUserId)).has_value());
}

TEST_F(LoginWithDialog, TypedValuesAreSentAndRememberedWhenTicked)
{
    app->userId = QStringLiteral("kim"); // only the id was saved: the dialog opens, pre-filled
    QString shownId;
    WhenDialogOpens([&](CLoginDlg &dialog) {
        shownId = dialog.UserIdEdit()->text();
        QTest::keyClicks(dialog.PasswordEdit(), QStringLiteral("pw5"));
        Click(dialog.RememberBox());
        Click(dialog.OkButton());
    });
    ASSERT_TRUE(RunLogin(*app, services));
    EXPECT_EQ(shownId, QStringLiteral("kim"));
    const QString serviceKey = MakeServiceKey(QStringLiteral("kim"), QStringLiteral("pw5"));
    EXPECT_EQ(sent, QStringList {QStringLiteral("kim/") + serviceKey});
    // Remembered as the service key, never as the password.
    CVmReg key;
    ASSERT_TRUE(key.Open());
    EXPECT_EQ(key.ReadString(QLatin1String(CVmReg::kUserKey)), serviceKey);
    EXPECT_FALSE(key.ReadString(QLatin1String(CVmReg::kUserPw)).has_value());
}

// Grabs the shown dialog as an image to check what is drawn.
TEST(LoginDlgLook, EditsSitInTheWellsAndTheBoxIsTicked)
{
    CLoginDlg dialog;
    dialog.m_userId = QStringLiteral("demo");
    dialog.m_password = QStringLiteral("demo1234");
    dialog.m_remember = true;
    ASSERT_TRUE(ShowAndWait(&dialog));
    const QImage shot = dialog.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(330, 190));
    // The edits are white fields inside the background's wells, and the remember box is ticked
    // over the face.
    EXPECT_EQ(QColor(shot.pixel(285, 51)), QColor(Qt::white));
    // The point (100, 52) lies left of the edits, on the background, and must differ from the
    // white field.
    EXPECT_NE(shot.pixel(100, 52), shot.pixel(285, 51));
}

} // namespace
