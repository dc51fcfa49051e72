#pragma once

#include "AppSession.h"
#include "StartupServices.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>

#include <array>
#include <memory>

class QLockFile;

// The process: prepares the working folders, installs a downloaded updater, reads the
// configuration and the saved credentials, signs the user in and runs the main window. Created
// once before anything else; every other part reads the folders, the signed-in user and the
// service host from it.
class CVmEditorApp : public AppSession
{
public:
    static constexpr const char *kTempFolderName = "__temp__";
    static constexpr const char *kDownFolderName = "__down__";
    // A downloaded updater waits under this name until the next start puts it in place.
    static constexpr const char *kNewUpdaterName = "VmUpdate_new.exe";
    // Beside the temporary folder; held for the life of the process so that a second copy
    // never empties the folders this one works in.
    static constexpr const char *kLockFileName = "__temp__.lock";
    // Logging out starts the new copy while the old one is still closing: the new copy waits
    // (under a wait cursor) until the old one has emptied its folders and let go. Any other
    // copy is told at once that one is running.
    static constexpr int kDefaultLockWaitMs = 20000;
    // The popup frame pieces, in the order the popup dialogs expect them.
    static constexpr std::array<int, 8> kFrameBitmapIds = {230, 234, 233, 232, 231, 227, 228, 229};

    explicit CVmEditorApp(const QString &exeFolderPath = QCoreApplication::applicationDirPath(),
                          StartupServices services = DefaultStartupServices());
    ~CVmEditorApp();
    CVmEditorApp(const CVmEditorApp &) = delete;
    CVmEditorApp &operator=(const CVmEditorApp &) = delete;

    // The application object of this process (the last one created and still alive).
    static CVmEditorApp *Instance();

    // The whole start-up; returns when the main window has closed or start-up stopped early.
    // Always false: there is no message loop after it.
    bool InitInstance();

    // Deletes every file (not folder) in the temporary folder; files in use stay.
    void EmptyTempFolder();
    // Deletes every file in the download folder except keepPath (compared ignoring case).
    void EmptyDownFolder(const QString &keepPath = QString());

    // How long the copy a logout started waits for the working folders before giving up.
    void SetLockWaitMs(int milliseconds) { m_lockWaitMs = milliseconds; }
    bool StartedByLogout() const { return m_startedByLogout; }
    bool HoldsWorkingFolderLock() const;

private:
    QString ChooseWorkingBase() const;
    bool LockWorkingFolders(const QString &base);
    void SwapUpdater() const;

    StartupServices m_services;
    std::unique_ptr<QLockFile> m_lock;
    int m_lockWaitMs = kDefaultLockWaitMs;
    bool m_startedByLogout = false;
};
