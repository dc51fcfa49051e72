// The sign-in dialog against the social network's stand-in over TLS: the browser is scripted and
// comes back to the loopback address the dialog listens on, or the user pastes where it ended.
#include "FacebookLoginDlg.h"
#include "LoopbackSignIn.h"
#include "SocialStandInServer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

class FacebookLoginDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!social.MakeCertificate())
            GTEST_SKIP() << "openssl cannot make a test certificate";
        ASSERT_TRUE(social.Start());
        settings.webHost = settings.graphHost = settings.apiHost = social.Host();
        settings.caFile = social.CertificateFile();
        signIn = std::make_unique<CLoopbackSignIn>(settings);
        ASSERT_TRUE(signIn->IsListening());
    }
    void TearDown() override { social.Join(); }

    // Shows the dialog; browser says what the desktop's browser does with the page.
    void Show(const std::function<bool(const QUrl &)> &browser)
    {
        dialog = std::make_unique<CFacebookLoginDlg>(*signIn, [this, browser](const QUrl &url) {
            opened.append(url);
            return browser(url);
        });
        dialog->show();
    }
    bool Ended()
    {
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        return !dialog->isVisible() || finished.wait(10000);
    }
    void Paste(const QString &address)
    {
        dialog->AddressEdit()->clear();
        QTest::keyClicks(dialog->AddressEdit(), address);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    }

    SocialStandInServer social;
    FacebookSettings settings;
    std::unique_ptr<CLoopbackSignIn> signIn;
    std::unique_ptr<CFacebookLoginDlg> dialog;
    QList<QUrl> opened;
};

TEST_F(FacebookLoginDlgTest, BrowserComingBackEndsTheDialog)
{
    const struct
    {
        const char *name;
        bool allow;
        int result;
    } rows[] = {{"allowGivesAToken", true, QDialog::Accepted},
                {"denyCancels", false, QDialog::Rejected}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        signIn = std::make_unique<CLoopbackSignIn>(settings);
        opened.clear();
        Show([&](const QUrl &url) {
            social.Browse(url.toString(QUrl::FullyEncoded), row.allow);
            return true;
        });
        ASSERT_TRUE(Ended());
        social.Join();
        EXPECT_EQ(dialog->result(), row.result);
        EXPECT_EQ(dialog->AccessToken().isEmpty(), !row.allow);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(QUrlQuery(opened.first())
                      .queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
                  signIn->RedirectUri());
        // The browser is told, in Korean, that the editor has the answer.
        EXPECT_TRUE(social.endPage.contains(QString::fromUtf8("편집기로 돌아가셔도 됩니다")));
    }
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("페이스북 로그인"));
}

TEST_F(FacebookLoginDlgTest, WithoutABrowserThePastedAddressSignsIn)
{
    Show([](const QUrl &) { return false; });
    EXPECT_FALSE(dialog->HintLabel()->text().isEmpty());
    const QString loginUrl = dialog->LoginUrlEdit()->text();
    EXPECT_EQ(loginUrl, signIn->LoginUrl());

    // Addresses that are not this sign-in's answer keep it open with a hint.
    const QString answer = social.SignIn(loginUrl, true);
    ASSERT_TRUE(answer.startsWith(signIn->RedirectUri())) << answer.toStdString();
    QString otherState = answer;
    otherState.replace(signIn->State(), QStringLiteral("another-sign-in"));
    for (const QString &other :
         {QStringLiteral("https://social.example/dialog/oauth?code=1"), otherState}) {
        SCOPED_TRACE(other.toStdString());
        dialog->HintLabel()->clear();
        Paste(other);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->HintLabel()->text().isEmpty());
    }
    Paste(QLatin1Char(' ') + answer + QLatin1Char(' '));
    ASSERT_TRUE(Ended());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->AccessToken().isEmpty());
}

TEST_F(FacebookLoginDlgTest, ACodeIsExchangedOnlyWithItsVerifier)
{
    // The answer to one sign-in given to another (its own verifier) gets no token.
    const QString answer = social.SignIn(signIn->LoginUrl(), true);
    const QString code = QUrlQuery(QUrl(answer)).queryItemValue(QStringLiteral("code"));
    ASSERT_FALSE(code.isEmpty());
    CLoopbackSignIn other(settings);
    EXPECT_FALSE(other.ExchangeCode(code).has_value());
    // Nor does it work afterwards with the right one: a code is good for one try.
    EXPECT_FALSE(signIn->ExchangeCode(code).has_value());
    const QString fresh = QUrlQuery(QUrl(social.SignIn(signIn->LoginUrl(), true)))
                              .queryItemValue(QStringLiteral("code"));
    EXPECT_TRUE(signIn->ExchangeCode(fresh).has_value());
}

} // namespace
