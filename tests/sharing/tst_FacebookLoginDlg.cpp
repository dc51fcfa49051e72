// The sign-in dialog: it opens the sign-in page in a browser once it shows, and the address the
// user pastes decides how it ends.
#include "FacebookLoginDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const char *const kLogin = "https://social.example/dialog/oauth?client_id=100000000000001";
const char *const kRedirect = "https://social.example/connect/login_success.html";

struct Dialog
{
    explicit Dialog(bool browserOpens = true)
        : dialog(QLatin1String(kLogin), QLatin1String(kRedirect),
                 [this, browserOpens](const QUrl &url) {
                     opened.append(url);
                     return browserOpens;
                 })
    {
        dialog.show();
    }

    // Pastes an address and presses OK.
    void Paste(const QString &address)
    {
        dialog.AddressEdit()->clear();
        QTest::keyClicks(dialog.AddressEdit(), address);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    }

    QList<QUrl> opened;
    CFacebookLoginDlg dialog;
};

TEST(FacebookLoginDlg, ShowingOpensTheSignInPageOnce)
{
    Dialog d;
    ASSERT_EQ(d.opened.size(), 1);
    EXPECT_EQ(d.opened.first().toString(QUrl::FullyEncoded), QLatin1String(kLogin));
    EXPECT_EQ(d.dialog.windowTitle(), QString::fromUtf8("페이스북 로그인"));
    d.dialog.hide();
    d.dialog.show();
    EXPECT_EQ(d.opened.size(), 1);
    QTest::mouseClick(d.dialog.OpenAgainButton(), Qt::LeftButton);
    EXPECT_EQ(d.opened.size(), 2);
}

TEST(FacebookLoginDlg, TokenAddressEndsWithOk)
{
    Dialog d;
    EXPECT_FALSE(d.dialog.OkButton()->isEnabled());
    QSignalSpy accepted(&d.dialog, &QDialog::accepted);
    d.Paste(QStringLiteral("  https://social.example/connect/login_success.html"
                           "#access_token=ABC123&expires_in=0 "));
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(d.dialog.AccessToken(), QStringLiteral("ABC123"));
    EXPECT_EQ(d.dialog.FinalAddress(),
              QStringLiteral("https://social.example/connect/login_success.html"
                             "#access_token=ABC123&expires_in=0"));
}

TEST(FacebookLoginDlg, AnotherAddressKeepsItOpenWithAHint)
{
    Dialog d;
    d.Paste(QStringLiteral("https://social.example/dialog/oauth?client_id=1"));
    EXPECT_TRUE(d.dialog.isVisible());
    EXPECT_FALSE(d.dialog.HintLabel()->text().isEmpty());
    EXPECT_TRUE(d.dialog.AccessToken().isEmpty());
    // It still takes the right address afterwards.
    d.Paste(QStringLiteral("https://social.example/connect/login_success.html#access_token=T"));
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(d.dialog.AccessToken(), QStringLiteral("T"));
}

TEST(FacebookLoginDlg, DeclinedOrTokenlessSignInEndsWithCancel)
{
    for (const char *address :
         {"https://social.example/connect/login_success.html?error=access_denied&error_code=200",
          "https://social.example/connect/login_success.html?code=AQ1"}) {
        Dialog d;
        QSignalSpy rejected(&d.dialog, &QDialog::rejected);
        d.Paste(QString::fromLatin1(address));
        EXPECT_EQ(rejected.count(), 1) << address;
        EXPECT_TRUE(d.dialog.AccessToken().isEmpty()) << address;
    }
}

TEST(FacebookLoginDlg, NoBrowserSaysWhereToGo)
{
    Dialog d(false);
    EXPECT_FALSE(d.dialog.HintLabel()->text().isEmpty());
    EXPECT_EQ(d.dialog.LoginUrlEdit()->text(), QLatin1String(kLogin));
}

} // namespace
