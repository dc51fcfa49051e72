#pragma once

#include "VmReg.h"

#include <QImage>
#include <QString>

#include <array>

// What start-up finds out and the parts it runs read and fill: the working folders, the
// signed-in user, the service host and the exit status. The application (CVmEditorApp) is one;
// the login and the main window's seams are handed it without knowing the application.
struct AppSession
{
    // Exit statuses of a start-up that stopped on a failure (0: ended normally or cancelled).
    static constexpr int kExitServiceUnreachable = 2;
    static constexpr int kExitAlreadyRunning = 3;
    static constexpr int kExitNoDisplay = 4;
    static constexpr int kExitLoginFailed = 5;
    // Set in the environment of the copy a logout starts; read and removed at start-up.
    static constexpr const char *kAfterLogoutVariable = "VMEDITOR_AFTER_LOGOUT";

    // Folder of the running executable, without a trailing "/".
    QString exeFolder;
    // __temp__ in the user's own data folder (exeFolder only when that cannot be made), so two
    // users of one installation never share or block each other's working files. Packages are
    // assembled and zipped here.
    QString tempFolder;
    // tempFolder/__down__: downloaded packages are unpacked here.
    QString downFolder;
    QString userId;
    // The password typed in this run's login dialog; never saved.
    QString userPw;
    // The saved user's service key: silent sign-in uses it instead of a password.
    QString savedKey;
    // Partner code the service returns on login.
    QString pnsCd;
    // The service key of the signed-in user (from userId and the password, or the saved key).
    QString loginKey;
    // Host of the content service: no scheme, no path.
    QString serviceHost;
    // The process's exit status (see the kExit values); the parts that stop start-up set it.
    int exitCode = 0;
    // The program's settings key, open from start-up until exit.
    CVmReg settingsKey;
    // The popup frame pieces as the skin supplied them; null until then.
    std::array<QImage, 8> frameBitmaps;
};
