#include "Login.h"

#include "AppSession.h"
#include "LoginDlg.h"
#include "ServiceApi.h"
#include "ServiceKey.h"
#include "VmReg.h"
#include "WindowPrompts.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>

namespace {

const QString &Caption()
{
    static const QString caption = QStringLiteral("VmEditor");
    return caption;
}

LoginServices Completed(LoginServices services, const AppSession &app)
{
    const bool needDefaults
        = !services.serviceLogin || !services.runDialog || !services.showMessage;
    if (!needDefaults)
        return services;
    const LoginServices defaults = DefaultLoginServices(app);
    if (!services.serviceLogin)
        services.serviceLogin = defaults.serviceLogin;
    if (!services.runDialog)
        services.runDialog = defaults.runDialog;
    if (!services.showMessage)
        services.showMessage = defaults.showMessage;
    return services;
}

LogoutServices Completed(LogoutServices services)
{
    const LogoutServices defaults = DefaultLogoutServices();
    if (!services.askYesNo)
        services.askYesNo = defaults.askYesNo;
    if (!services.startProgram)
        services.startProgram = defaults.startProgram;
    return services;
}

// The user id and the service key through a fresh handle on the program key; a password an
// older version saved goes at the same time. Failures are not reported.
void SaveCredentials(const QString &userId, const QString &serviceKey)
{
    CVmReg key;
    if (!key.Open())
        return;
    key.WriteString(QLatin1String(CVmReg::kUserId), userId);
    key.WriteString(QLatin1String(CVmReg::kUserKey), serviceKey);
    key.RemoveValue(QLatin1String(CVmReg::kUserPw));
}

// A password an older version saved in plain text; failures are not reported.
void RemoveSavedPassword()
{
    CVmReg key;
    if (key.Open())
        key.RemoveValue(QLatin1String(CVmReg::kUserPw));
}

} // namespace

LoginAnswer LoginThroughService(const QString &serviceHost, const QString &userId,
                                const QString &serviceKey)
{
    LoginAnswer answer;
    answer.success
        = ServiceLoginWithKey(serviceHost, userId, serviceKey, answer.pnsCd, answer.errorText);
    return answer;
}

LoginServices DefaultLoginServices(const AppSession &app)
{
    LoginServices services;
    services.serviceLogin
        = [host = app.serviceHost](const QString &userId, const QString &serviceKey) {
              return LoginThroughService(host, userId, serviceKey);
          };
    services.runDialog = [](LoginEntry &entry) {
        CLoginDlg dialog;
        dialog.m_userId = entry.userId;
        dialog.m_password = entry.password;
        dialog.m_remember = entry.remember;
        if (dialog.exec() != QDialog::Accepted)
            return false;
        entry.userId = dialog.m_userId;
        entry.password = dialog.m_password;
        entry.remember = dialog.m_remember;
        return true;
    };
    services.showMessage = [](const QString &text) {
        CWindowPrompts(QApplication::activeWindow(), Caption(), CWindowPrompts::Look::Warning)
            .Tell(text);
    };
    return services;
}

LogoutServices DefaultLogoutServices()
{
    LogoutServices services;
    services.askYesNo = [](const QString &question) {
        return CWindowPrompts(QApplication::activeWindow(), Caption()).Ask(question);
    };
    services.startProgram = [](const QString &executable) {
        // Marked, so the new copy waits for this one to let go of the working folders rather
        // than saying that a copy is running.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(AppSession::kAfterLogoutVariable),
                           QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.setProgram(executable);
        return process.startDetached();
    };
    return services;
}

bool RunLogin(AppSession &app, const LoginServices &given)
{
    const LoginServices services = Completed(given, app);
    bool remember = !app.userId.isEmpty() && !app.savedKey.isEmpty();
    // Only the first pass, with saved credentials, goes without the dialog: a refusal always
    // brings the dialog back, so a mistyped password is never sent twice against a lockout.
    bool firstPass = true;
    for (;;) {
        const bool silent = firstPass && remember;
        firstPass = false;
        QString serviceKey = app.savedKey;
        if (!silent) {
            // The password is never known from before: the dialog asks for it afresh.
            LoginEntry entry {app.userId, QString(), remember};
            if (!services.runDialog(entry))
                return false;
            app.userId = entry.userId;
            remember = entry.remember;
            serviceKey = MakeServiceKey(app.userId, entry.password);
            // Only the key is needed from here on: the password is not kept in memory.
            app.userPw.clear();
        }

        const LoginAnswer answer = services.serviceLogin(app.userId, serviceKey);
        if (answer.success) {
            app.pnsCd = answer.pnsCd;
            // Unticked keeps whatever was saved before, less a password an older version
            // left in plain text.
            if (remember)
                SaveCredentials(app.userId, serviceKey);
            else
                RemoveSavedPassword();
            app.loginKey = serviceKey;
            return true;
        }
        if (answer.errorText.isEmpty()) {
            services.showMessage(QString::fromUtf8(LoginTexts::kServerError));
            app.exitCode = AppSession::kExitLoginFailed;
            return false;
        }
        services.showMessage(answer.errorText);
    }
}

bool RunLogin(AppSession &app)
{
    return RunLogin(app, DefaultLoginServices(app));
}

bool Logout(QDialog *mainWindow, const LogoutServices &given)
{
    const LogoutServices services = Completed(given);
    if (!services.askYesNo(QString::fromUtf8(LoginTexts::kLogoutQuestion)))
        return false;
    // Emptied before the new copy starts, so that it finds nothing saved and asks.
    SaveCredentials(QString(), QString());
    services.startProgram(QCoreApplication::applicationFilePath());
    if (mainWindow)
        mainWindow->done(1);
    return true;
}

bool Logout(QDialog *mainWindow)
{
    return Logout(mainWindow, DefaultLogoutServices());
}
