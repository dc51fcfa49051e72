// The save options dialog: the defaults it takes from the settings' "SaveOptions" group, the
// choice it hands back after OK, Cancel in its three forms, and that it never writes settings.
#include "Save2Dlg.h"
#include "UbImgButton.h"
#include "VmReg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace {

// The settings file the dialog reads (inside the test's private XDG config folder).
QString SettingsFile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope,
                     QLatin1String(CVmReg::kOrganisation), QLatin1String(CVmReg::kApplication))
        .fileName();
}

QByteArray SettingsBytes()
{
    QFile file(SettingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void Click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Runs steps against the modal dialog once it is up, from inside its event loop; a script that
// leaves it open cancels it, so a failing test never hangs.
void WhenDialogOpens(std::function<void(CSave2Dlg &)> steps)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, steps] {
        auto *dialog = qobject_cast<CSave2Dlg *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        QPointer<CSave2Dlg> guard(dialog);
        steps(*dialog);
        if (guard && guard->isVisible())
            guard->reject();
    });
    timer->start();
}

// One way the settings may look; "" leaves a value out, a text that is no number is stored as
// text.
struct DefaultsRow
{
    const char *name;
    bool group; // the "SaveOptions" group exists
    const char *publicType;
    const char *facebookSave;
    Publication checked; // Unknown: no radio button checked
    bool facebookChecked;
    Publication afterOk; // OK without touching anything
};

class SaveOptionsDefaults : public ::testing::TestWithParam<DefaultsRow>
{
protected:
    void SetUp() override
    {
        QFile::remove(SettingsFile());
        // Other settings of the program are there in every row: the group is what counts.
        CVmReg program;
        ASSERT_TRUE(program.Open());
        ASSERT_TRUE(program.WriteString(QLatin1String(CVmReg::kUserId), QStringLiteral("demo")));
        const DefaultsRow &row = GetParam();
        if (!row.group)
            return;
        CUbRegConfig options;
        ASSERT_TRUE(options.Open(CVmReg::SaveOptionsKeyPath(), true));
        for (const auto &[name, value] : {std::pair {CVmReg::kPublicType, row.publicType},
                                          std::pair {CVmReg::kFacebookSave, row.facebookSave}}) {
            const QString text = QString::fromUtf8(value);
            bool number = false;
            const int dword = text.toInt(&number);
            if (text.isEmpty())
                continue;
            ASSERT_TRUE(number ? options.WriteDword(QLatin1String(name), quint32(dword))
                               : options.WriteString(QLatin1String(name), text));
        }
    }
};

TEST_P(SaveOptionsDefaults, OpensWithTheStoredChoiceAndOkHandsItBack)
{
    const DefaultsRow &row = GetParam();
    const QByteArray before = SettingsBytes();
    CSave2Dlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (Publication type : {Publication::Public, Publication::Private, Publication::Temporary})
        EXPECT_EQ(dialog.VisibilityButton(type)->isChecked(), type == row.checked)
            << static_cast<int>(type);
    EXPECT_EQ(dialog.FacebookBox()->isChecked(), row.facebookChecked);

    Click(dialog.OkButton());
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(dialog.ChosenPublication(), row.afterOk);
    EXPECT_EQ(dialog.PostToFacebook(), row.facebookChecked);
    EXPECT_EQ(SettingsBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SaveOptionsDefaults,
    ::testing::Values(
        DefaultsRow {"NoGroup", false, "", "", Publication::Public, false, Publication::Public},
        DefaultsRow {"TypeMissing", true, "", "0", Publication::Unknown, false,
                     Publication::Unknown},
        DefaultsRow {"FacebookOn", true, "1", "1", Publication::Public, true, Publication::Public},
        DefaultsRow {"PrivateFacebookMissing", true, "2", "", Publication::Private, false,
                     Publication::Private},
        DefaultsRow {"Temporary", true, "3", "0", Publication::Temporary, false,
                     Publication::Temporary},
        DefaultsRow {"TypeNotANumber", true, "공개", "1", Publication::Unknown, true,
                     Publication::Unknown},
        // Only 1 … 3 pick a button; another stored number is handed on as unknown, which the
        // description records as temporarily saved.
        DefaultsRow {"UnknownType", true, "7", "0", Publication::Unknown, false,
                     Publication::Unknown},
        DefaultsRow {"AllBitsSet", true, "-1", "0", Publication::Unknown, false,
                     Publication::Unknown}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SaveOptions, AProductsOwnVisibilityReplacesTheDefaultAndEnterKeepsIt)
{
    QFile::remove(SettingsFile()); // the default is "공개"
    for (Publication type : {Publication::Public, Publication::Private, Publication::Temporary,
                             Publication::Unknown}) {
        SCOPED_TRACE(static_cast<int>(type));
        CSave2Dlg dialog;
        dialog.SetPublication(type);
        WhenDialogOpens([](CSave2Dlg &open) { QTest::keyClick(&open, Qt::Key_Return); });
        ASSERT_EQ(dialog.exec(), 1);
        EXPECT_EQ(dialog.ChosenPublication(),
                  type == Publication::Unknown ? Publication::Public : type);
    }
}

TEST(SaveOptions, ShowsTheTextsOfTheLayout)
{
    CSave2Dlg dialog;
    EXPECT_EQ(dialog.Title(), QString::fromUtf8("저장"));
    EXPECT_EQ(dialog.size(), QSize(420, 231));
    EXPECT_EQ(dialog.VisibilityButton(Publication::Public)->text(), QString::fromUtf8("공개"));
    EXPECT_EQ(dialog.VisibilityButton(Publication::Private)->text(), QString::fromUtf8("비공개"));
    EXPECT_EQ(dialog.VisibilityButton(Publication::Temporary)->text(),
              QString::fromUtf8("임시저장"));
    EXPECT_EQ(dialog.VisibilityButton(Publication::Unknown), nullptr);
    EXPECT_EQ(dialog.FacebookBox()->text(), QString::fromUtf8("페이스북"));
    QStringList labels;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(QString::fromUtf8("공개 여부 선택하기")));
    EXPECT_TRUE(labels.contains(QString::fromUtf8("SNS 연동하기")));
    // OK left of Cancel, both on the bottom row inside the window.
    EXPECT_LT(dialog.OkButton()->geometry().right(), dialog.CancelButton()->geometry().left());
    EXPECT_TRUE(dialog.rect().contains(dialog.CancelButton()->geometry()));
}

// How the modal dialog is ended after the user picked "비공개" and ticked Facebook.
struct EndRow
{
    const char *name;
    std::function<void(CSave2Dlg &)> end;
    int result;
};

class SaveOptionsEnd : public ::testing::TestWithParam<EndRow>
{
protected:
    void SetUp() override { QFile::remove(SettingsFile()); }
};

TEST_P(SaveOptionsEnd, ReturnsTheChoiceOnlyForOk)
{
    const EndRow &row = GetParam();
    CSave2Dlg dialog;
    WhenDialogOpens([&row](CSave2Dlg &open) {
        Click(open.VisibilityButton(Publication::Private));
        Click(open.FacebookBox());
        row.end(open);
    });
    EXPECT_EQ(dialog.exec(), row.result);
    if (row.result == 1) {
        EXPECT_EQ(dialog.ChosenPublication(), Publication::Private);
        EXPECT_TRUE(dialog.PostToFacebook());
    }
    // Nothing is remembered for the next save: the settings file is not even created.
    EXPECT_FALSE(QFile::exists(SettingsFile()));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SaveOptionsEnd,
    ::testing::Values(
        EndRow {"OkButton", [](CSave2Dlg &d) { Click(d.OkButton()); }, 1},
        EndRow {"EnterKey", [](CSave2Dlg &d) { QTest::keyClick(&d, Qt::Key_Return); }, 1},
        EndRow {"CancelButton", [](CSave2Dlg &d) { Click(d.CancelButton()); }, 2},
        EndRow {"Escape", [](CSave2Dlg &d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2},
        EndRow {"CloseCross", [](CSave2Dlg &d) { Click(d.CloseButton()); }, 2}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
