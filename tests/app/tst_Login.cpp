// The sign-in and logout flows with a scripted dialog, service and message boxes, and one run of
// the real request against the bundled local service.
#include "LocalServiceServer.h"
#include "Login.h"
#include "ServiceKey.h"
#include "VmEditorApp.h"
#include "VmReg.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <gtest/gtest.h>
#include <httplib.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each field is unset when the settings had no such value, so a test can tell a missing value from
// one stored as empty, which is what the logout test checks.
struct Saved
{
    std::optional<QString> id;
    std::optional<QString> key;
    std::optional<QString> legacyPassword;
};

// Reads the three values fresh from the settings on every call; when the settings cannot be
// opened, every field is left unset.
Saved ReadSaved()
{
    CVmReg key;
    if (!key.Open())
        return {};
    return {key.ReadString(QLatin1String(CVmReg::kUserId)),
            key.ReadString(QLatin1String(CVmReg::kUserKey)),
            key.ReadString(QLatin1String(CVmReg::kUserPw))};
}

// The service key of a password, or nothing for none.
QString Key(const QString &id, const QString &password)
{
    // An empty password gives an empty key, not MakeServiceKey's result, so Start and WriteSaved
    // with no password leave the key empty; the tests use this for a half-saved state.
    return password.isEmpty() ? QString() : MakeServiceKey(id, password);
}
// For literals in the tests: both are read as UTF-8 and passed to the QString overload.
QString Key(const char *id, const char *password)
{
    return Key(QString::fromUtf8(id), QString::fromUtf8(password));
}

// Stores the id and the key made from the password, never the password itself. A failed ASSERT
// returns only from this helper, so the calling test records a fatal failure but keeps running.
void WriteSaved(const QString &id, const QString &password)
{
    CVmReg key;
    ASSERT_TRUE(key.Open());
    ASSERT_TRUE(key.WriteString(QLatin1String(CVmReg::kUserId), id));
    ASSERT_TRUE(key.WriteString(QLatin1String(CVmReg::kUserKey), Key(id, password)));
}

// Removes the whole settings file so each test starts with nothing saved. The key is closed before
// its file is removed. When Open fails, nothing is removed.
void ForgetSettings()
{
    CVmReg key;
    if (key.Open()) {
        const QString file = key.FileName();
        key.Close();
        QFile::remove(file);
    }
}

// One pass of the dialog as the user would take it: what was shown, and what is typed.
struct DialogTurn
{
    // True plays an accepted dialog; false plays a cancel.
    bool ok;
    // Copied into the dialog's entry only when ok is true, so a cancel leaves the entry as it was
    // shown.
    LoginEntry typed;
};

// RunLogin with every call out recorded as a line of text, in order.
class Login : public ::testing::Test
{
protected:
    // Each test gets an empty temporary folder as the program's directory and no saved settings.
    // Every service then becomes a script that takes the next scripted turn or answer from the
    // front of its queue and logs the call.
    void SetUp() override
    {
        ASSERT_TRUE(exeDir.isValid());
        ForgetSettings();
        app = std::make_unique<CVmEditorApp>(exeDir.path());
        services.runDialog = [this](LoginEntry &entry) {
            // Recorded before the entry is overwritten, so shown holds what the dialog was
            // pre-filled with, not what was typed.
            shown.push_back(entry);
            log.push_back("dialog");
            // Running out of turns plays a cancel, so an unexpected extra dialog fails the test
            // instead of looping.
            if (turns.empty()) {
                ADD_FAILURE() << "dialog opened once more than scripted";
                return false;
            }
            const DialogTurn turn = turns.front();
            turns.pop_front();
            if (turn.ok)
                entry = turn.typed;
            return turn.ok;
        };
        services.serviceLogin = [this](const QString &id, const QString &serviceKey) {
            // Logs the password the key was made from, through PasswordOf, so expected logs can be
            // written as the user typed them.
            log.push_back("login " + id.toStdString() + "/" + PasswordOf(id, serviceKey));
            if (answers.empty()) {
                ADD_FAILURE() << "service asked once more than scripted";
                // An unscripted call gets a default LoginAnswer, the same value the tests use for
                // "no answer from the server".
                return LoginAnswer {};
            }
            const LoginAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        };
        services.showMessage = [this](const QString &text) {
            log.push_back("message " + text.toStdString());
        };
    }

    void TearDown() override
    {
        // Leftovers mean RunLogin stopped sooner than the script expected.
        EXPECT_TRUE(turns.empty()) << "dialog turns left over";
        EXPECT_TRUE(answers.empty()) << "service answers left over";
    }

    void Start(const QString &savedId, const QString &savedPassword)
    {
        // Sets only the in-memory state RunLogin starts from, independent of what WriteSaved put
        // on disk; for example, Start("kim", "") gives the id "kim" and an empty saved key.
        app->userId = savedId;
        app->savedKey = Key(savedId, savedPassword);
    }

    // The log reads as the user typed: the password a key was made from, among those the tests
    // use.
    static std::string PasswordOf(const QString &id, const QString &serviceKey)
    {
        for (const char *password : {"pw", "pw1", "pw2", "pw9", "old", "new", "1", "2", "3"}) {
            if (Key(id, QString::fromUtf8(password)) == serviceKey)
                return password;
        }
        return "?";
    }

    // Success with the given partner code and no error text.
    static LoginAnswer Accepted(const char *pnsCd) { return {true, QString::fromUtf8(pnsCd), {}}; }
    // Failure with the text RunLogin is expected to show as a message.
    static LoginAnswer Refused(const char *text) { return {false, {}, QString::fromUtf8(text)}; }

    QTemporaryDir exeDir;
    std::unique_ptr<CVmEditorApp> app;
    LoginServices services;
    std::deque<DialogTurn> turns;
    std::deque<LoginAnswer> answers;
    // One entry per dialog turn, in the order the dialog opened.
    std::vector<LoginEntry> shown;
    // Every call out, in order: "dialog", "login id/password" or "message text".
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// The id and key are both on disk and in memory, so RunLogin goes straight to the service: one
// call and no dialog.
TEST_F(Login, SavedCredentialsSignInWithoutAWindow)
{
    WriteSaved(QStringLiteral("kim"), QStringLiteral("pw1"));
    Start(QStringLiteral("kim"), QStringLiteral("pw1"));
    answers = {Accepted("P100")};
    ASSERT_TRUE(RunLogin(*app, services));
    EXPECT_EQ(log, (Log {"login kim/pw1"}));
    EXPECT_EQ(app->userId, QStringLiteral("kim"));
    EXPECT_EQ(app->pnsCd, QStringLiteral("P100"));
    EXPECT_EQ(app->loginKey, MakeServiceKey(QStringLiteral("kim"), QStringLiteral("pw1")));
    EXPECT_EQ(ReadSaved().id, QStringLiteral("kim"));
}

// Saved credentials are refused: the refusal text is shown first, then the dialog opens. Because
// the remember box is ticked, the new key replaces the saved one.
TEST_F(Login, RefusedSavedCredentialsShowTheTextThenThePrefilledDialog)
{
    Start(QStringLiteral("kim"), QStringLiteral("old"));
    answers = {Refused("비밀번호가 틀렸습니다."), Accepted("P1")};
    turns = {{true, {QStringLiteral("kim"), QStringLiteral("new"), true}}};
    ASSERT_TRUE(RunLogin(*app, services));
    EXPECT_EQ(log,
              (Log {"login kim/old", "message 비밀번호가 틀렸습니다.", "dialog", "login kim/new"}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].userId, QStringLiteral("kim"));
    // The dialog is pre-filled with the id and a ticked remember box, because credentials had been
    // saved.
    EXPECT_TRUE(shown[0].password.isEmpty()); // the saved key is no password to show
    EXPECT_TRUE(shown[0].remember);
    EXPECT_EQ(ReadSaved().key, Key("kim", "new"));
    EXPECT_EQ(app->loginKey, MakeServiceKey(QStringLiteral("kim"), QStringLiteral("new")));
}

// A refusal of typed values goes back to the dialog; RunLogin does not send the same values again.
TEST_F(Login, RememberTickedAndRefusedAsksAgainWithoutResending)
{
    Start(QString(), QString());
    answers = {Refused("없는 아이디입니다."), Accepted("P7")};
    turns = {{true, {QStringLiteral("lee"), QStringLiteral("pw"), true}},
             {true, {QStringLiteral("lee2"), QStringLiteral("pw2"), true}}};
    ASSERT_TRUE(RunLogin(*app, services));
    // Each refused password costs one attempt, not two.
    EXPECT_EQ(
        log,
        (Log {"dialog", "login lee/pw", "message 없는 아이디입니다.", "dialog", "login lee2/pw2"}));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].userId.isEmpty());
    EXPECT_FALSE(shown[0].remember);
    // The second dialog keeps the id and the choice, not the refused password.
    EXPECT_EQ(shown[1].userId, QStringLiteral("lee"));
    EXPECT_TRUE(shown[1].password.isEmpty());
    EXPECT_TRUE(shown[1].remember);
    EXPECT_EQ(ReadSaved().id, QStringLiteral("lee2"));
    EXPECT_EQ(ReadSaved().key, Key("lee2", "pw2"));
    // Nothing on disk is the password.
    CVmReg key;
    ASSERT_TRUE(key.Open());
    QFile file(key.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Searches the raw bytes of the settings file for the typed password.
    EXPECT_FALSE(file.readAll().contains("pw2"));
}

// Unticked refusals loop through the dialog until an acceptance; the third turn is accepted with
// an empty partner code.
TEST_F(Login, RefusalsWithoutRememberAlwaysBringTheDialogBack)
{
    Start(QString(), QString());
    answers = {Refused("x"), Refused("y"), Accepted("")};
    turns = {{true, {QStringLiteral("a"), QStringLiteral("1"), false}},
             {true, {QStringLiteral("a"), QStringLiteral("2"), false}},
             {true, {QStringLiteral("a"), QStringLiteral("3"), false}}};
    ASSERT_TRUE(RunLogin(*app, services));
    EXPECT_EQ(log,
              (Log {"dialog", "login a/1", "message x", "dialog", "login a/2", "message y",
                    "dialog", "login a/3"}));
    EXPECT_TRUE(app->pnsCd.isEmpty()); // a missing partner code still signs in
}

TEST_F(Login, RememberUntickedKeepsWhatWasSaved)
{
    // An id without a key opens the dialog, which shows the saved id with the remember box
    // unticked.
    WriteSaved(QStringLiteral("kim"), QString()); // half saved: the dialog opens
    Start(QStringLiteral("kim"), QString());
    answers = {Accepted("P2")};
    turns = {{true, {QStringLiteral("park"), QStringLiteral("pw9"), false}}};
    ASSERT_TRUE(RunLogin(*app, services));
    EXPECT_EQ(log, (Log {"dialog", "login park/pw9"}));
    EXPECT_FALSE(shown[0].remember);
    EXPECT_EQ(shown[0].userId, QStringLiteral("kim"));
    // With remember unticked, the typed "park" is used in memory only; the disk keeps "kim" and
    // its empty key.
    EXPECT_EQ(ReadSaved().id, QStringLiteral("kim"));
    EXPECT_EQ(ReadSaved().key, QString());
    EXPECT_EQ(app->userId, QStringLiteral("park"));
}

// A stored plain password is removed after a sign-in even with remember unticked, and it never
// reaches app->userPw.
TEST_F(Login, AnOldPlainPasswordGoesAtAnySignInAndThePasswordIsNotKept)
{
    WriteSaved(QStringLiteral("kim"), QString());
    {
        CVmReg key;
        ASSERT_TRUE(key.Open());
        ASSERT_TRUE(key.WriteString(QLatin1String(CVmReg::kUserPw), QStringLiteral("old")));
    }
    Start(QStringLiteral("kim"), QString());
    answers = {Accepted("P2")};
    turns = {{true, {QStringLiteral("kim"), QStringLiteral("pw9"), false}}};
    ASSERT_TRUE(RunLogin(*app, services));
    EXPECT_FALSE(ReadSaved().legacyPassword.has_value());
    EXPECT_EQ(ReadSaved().id, QStringLiteral("kim")) << "unticked keeps the rest";
    EXPECT_TRUE(app->userPw.isEmpty());
    EXPECT_EQ(app->loginKey, Key("kim", "pw9"));
}

TEST_F(Login, NoAnswerShowsTheServerErrorAndEnds)
{
    struct Row
    {
        const char *name;
        bool saved;
    };
    // Runs the same check from saved credentials and from a dialog turn. The log and the settings
    // file are reset on each pass, but the same app object is kept.
    for (const Row row : {Row {"SavedCredentials", true}, Row {"FromTheDialog", false}}) {
        SCOPED_TRACE(row.name);
        log.clear();
        ForgetSettings();
        Start(row.saved ? QStringLiteral("kim") : QString(),
              row.saved ? QStringLiteral("pw") : QString());
        // A default LoginAnswer carries neither success nor error text; RunLogin treats it as a
        // server error, not as a refusal.
        answers = {LoginAnswer {}};
        if (!row.saved)
            turns = {{true, {QStringLiteral("kim"), QStringLiteral("pw"), true}}};
        EXPECT_FALSE(RunLogin(*app, services));
        EXPECT_EQ(log.back(), "message 서버오류가 발생하였습니다.");
        EXPECT_EQ(app->exitCode, CVmEditorApp::kExitLoginFailed);
        EXPECT_TRUE(app->loginKey.isEmpty());
        // Nothing is saved, even in the dialog row where the remember box was ticked.
        EXPECT_FALSE(ReadSaved().id.has_value());
    }
}

TEST_F(Login, CancelEndsWithFalseAndWritesNothing)
{
    Start(QString(), QString());
    // The entry is left untouched because the turn is not ok.
    turns = {{false, {}}};
    EXPECT_FALSE(RunLogin(*app, services));
    EXPECT_EQ(log, (Log {"dialog"}));
    CVmReg key;
    ASSERT_TRUE(key.Open());
    // The test expects Open to succeed without creating the file, so a missing file shows that
    // nothing was written.
    EXPECT_FALSE(QFile::exists(key.FileName()));
    EXPECT_TRUE(app->pnsCd.isEmpty());
    EXPECT_TRUE(app->loginKey.isEmpty());
}

// A refusal followed by a cancel leaves the saved id and key on disk as they were.
TEST_F(Login, CancelAfterARefusalStillWritesNothing)
{
    WriteSaved(QStringLiteral("kim"), QStringLiteral("pw"));
    Start(QStringLiteral("kim"), QStringLiteral("pw"));
    answers = {Refused("no")};
    turns = {{false, {}}};
    EXPECT_FALSE(RunLogin(*app, services));
    EXPECT_EQ(ReadSaved().id, QStringLiteral("kim"));
    EXPECT_EQ(ReadSaved().key, Key("kim", "pw"));
}

// Logout ------------------------------------------------------------------------------------

class Logout : public ::testing::Test
{
protected:
    // The question is recorded and answered with the value of yes. The start of the new copy is
    // recorded and the settings are read at that moment.
    void SetUp() override
    {
        ForgetSettings();
        services.askYesNo = [this](const QString &question) {
            questions.push_back(question.toStdString());
            return yes;
        };
        services.startProgram = [this](const QString &executable) {
            started.push_back(executable);
            // The new copy must find the credentials gone already.
            savedWhenStarted = ReadSaved();
            return true;
        };
    }

    LogoutServices services;
    bool yes = true;
    std::vector<std::string> questions;
    std::vector<QString> started;
    Saved savedWhenStarted;
};

// The single-shot timer runs Logout inside window.exec()'s event loop, so Logout can end the
// window with result 1 and let exec return.
TEST_F(Logout, YesEmptiesTheSavedValuesStartsANewCopyAndEndsTheWindowWithOne)
{
    WriteSaved(QStringLiteral("kim"), QStringLiteral("pw"));
    QDialog window;
    int result = -1;
    QObject::connect(&window, &QDialog::finished, [&](int r) { result = r; });
    QTimer::singleShot(0, &window, [&] { EXPECT_TRUE(::Logout(&window, services)); });
    window.exec();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(questions, (std::vector<std::string> {"로그아웃 하시겠습니까?"}));
    ASSERT_EQ(started.size(), 1u);
    // Logout starts the running program again.
    EXPECT_EQ(started[0], QCoreApplication::applicationFilePath());
    // These were empty by the time the new copy started, so clearing happens before the start.
    EXPECT_EQ(savedWhenStarted.id, QString());
    EXPECT_EQ(savedWhenStarted.key, QString());
    // Present but empty, not removed.
    const Saved after = ReadSaved();
    ASSERT_TRUE(after.id.has_value());
    ASSERT_TRUE(after.key.has_value());
    EXPECT_TRUE(after.id->isEmpty());
    EXPECT_TRUE(after.key->isEmpty());
}

TEST_F(Logout, NoDoesNothing)
{
    yes = false;
    WriteSaved(QStringLiteral("kim"), QStringLiteral("pw"));
    QDialog window;
    window.show();
    // With a no answer, the window stays shown, no program starts and the saved id is untouched.
    EXPECT_FALSE(::Logout(&window, services));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(ReadSaved().id, QStringLiteral("kim"));
}

// The request itself, against the bundled local service --------------------------------------

class LoginService : public ::testing::Test
{
protected:
    // Starts the bundled service, which every test of this fixture calls through Host().
    void SetUp() override { ASSERT_TRUE(local.Start()); }

    QString Host() const { return local.Host(); }

    LocalServiceServer local;
};

// The bundled service accepts demo/demo1234 with a partner code, and refuses a wrong password or
// an unknown id with error text.
TEST_F(LoginService, AnswersAsTheLoginReadsThem)
{
    const LoginAnswer demo
        = LoginThroughService(Host(), QStringLiteral("demo"), Key("demo", "demo1234"));
    EXPECT_TRUE(demo.success);
    EXPECT_FALSE(demo.pnsCd.isEmpty());

    const LoginAnswer wrong
        = LoginThroughService(Host(), QStringLiteral("demo"), Key("demo", "nope"));
    EXPECT_FALSE(wrong.success);
    EXPECT_FALSE(wrong.errorText.isEmpty());

    const LoginAnswer stranger
        = LoginThroughService(Host(), QStringLiteral("nobody"), Key("nobody", "x"));
    EXPECT_FALSE(stranger.success);
    EXPECT_FALSE(stranger.errorText.isEmpty());
}

TEST_F(LoginService, NoServiceGivesNoErrorText)
{
    local.loopback.Stop(); // nothing listens on the port any more
    const LoginAnswer none
        = LoginThroughService(Host(), QStringLiteral("demo"), Key("demo", "demo1234"));
    // A request that reaches no server gives the same answer as the default LoginAnswer the
    // NoAnswer test scripts: no success and no error text.
    EXPECT_FALSE(none.success);
    EXPECT_TRUE(none.errorText.isEmpty());
}

TEST(LoginAnswers, ReadAsTheLoginNeedsThem)
{
    struct Row
    {
        const char *name;
        int status;
        const char *body;
        bool success;
        const char *pnsCd;
        const char *errorText;
    };
    // Result is matched without regard to case, a status other than 200 or a body that is not XML
    // fails with no error text, PnsCd is optional, and a refusal carries its Result text as the
    // error text.
    const Row rows[] = {
        {"SuccessAnyCase", 200, "<r><Result>SUCCESS</Result><PnsCd>P9</PnsCd></r>", true, "P9", ""},
        {"SuccessWithoutPartnerCode", 200, "<r><Result>Success</Result></r>", true, "", ""},
        {"Refusal", 200, "<r><Result>Fail</Result></r>", false, "", "Fail"},
        {"NoResult", 200, "<r><PnsCd>P9</PnsCd></r>", false, "", ""},
        {"ServerErrorWithXml", 500, "<r><Result>Success</Result></r>", false, "", ""},
        {"NotXml", 200, "Success", false, "", ""},
        {"OneByte", 200, "<", false, "", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh server for each row; its handler records the id, key and userTyp parameters it
        // received.
        LoopbackServer http;
        std::string query;
        http.server.Get("/CommonLoginAction.uvm",
                        [&](const httplib::Request &req, httplib::Response &res) {
                            query = req.get_param_value("userId") + "|" + req.get_param_value("key")
                                + "|" + req.get_param_value("userTyp");
                            res.status = row.status;
                            res.set_content(row.body, "text/xml; charset=UTF-8");
                        });
        ASSERT_TRUE(http.Start());
        const LoginAnswer answer
            = LoginThroughService(http.Host(), QStringLiteral("kim"), Key("kim", "pw"));
        http.Stop();
        EXPECT_EQ(answer.success, row.success);
        EXPECT_EQ(answer.pnsCd, QString::fromUtf8(row.pnsCd));
        EXPECT_EQ(answer.errorText, QString::fromUtf8(row.errorText));
        // Every row, failed ones included, must send the id, the service key and userTyp 01.
        EXPECT_EQ(query,
                  "kim|" + MakeServiceKey(QStringLiteral("kim"), QStringLiteral("pw")).toStdString()
                      + "|01");
    }
}

// The default services against the bundled service, with only the dialog replaced by a failure,
// show that saved credentials sign in without a window.
TEST_F(LoginService, SavedDemoCredentialsSignInThroughTheDefaults)
{
    ForgetSettings();
    QTemporaryDir exeDir;
    CVmEditorApp app(exeDir.path());
    app.serviceHost = Host();
    app.userId = QStringLiteral("demo");
    app.savedKey = Key("demo", "demo1234");
    LoginServices scripted = DefaultLoginServices(app);
    scripted.runDialog = [](LoginEntry &) {
        ADD_FAILURE() << "saved credentials should not open the dialog";
        return false;
    };
    ASSERT_TRUE(RunLogin(app, scripted));
    EXPECT_FALSE(app.pnsCd.isEmpty());
    EXPECT_EQ(app.loginKey, MakeServiceKey(QStringLiteral("demo"), QStringLiteral("demo1234")));
}

} // namespace
