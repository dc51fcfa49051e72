#include "Login.h"
#include "MainDlg.h"
#include "ServiceKey.h"
#include "VmEditorApp.h"
#include "VmPopupDialog.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Tells when the file is opened by anyone, the watcher's own process included.
class OpenWatch
{
public:
    OpenWatch()
        : m_fd(inotify_init1(IN_CLOEXEC))
    { }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool Watch(const QString &path)
    {
        return m_fd >= 0
            && inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) >= 0;
    }
    // True once the file has been opened since Watch; false when the limit passed first.
    bool WaitForOpen(std::chrono::milliseconds limit)
    {
        pollfd watch {m_fd, POLLIN, 0};
        return ::poll(&watch, 1, static_cast<int>(limit.count())) > 0;
    }

private:
    int m_fd;
};

QString SettingsFile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvern"),
                     QStringLiteral("VmEditor"))
        .fileName();
}

// A start-up run in a temporary executable folder, with every call out recorded.
class Startup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(exeDir.isValid());
        ASSERT_TRUE(userHome.isValid());
        // A user of their own for each test, so no working folder is left from another.
        savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(userHome.path()));
        QFile::remove(SettingsFile());
        services.checkForUpdate = [this](const QString &folder, const QString &host) {
            calls.push_back("update");
            updaterAtUpdateCheck = ReadFile(exe("VmUpdate.exe"));
            EXPECT_EQ(folder, exeDir.path());
            updateHost = host;
            return updateAnswer;
        };
        services.loadBitmap = [this](int id) {
            bitmapIds.push_back(id);
            return QImage();
        };
        services.runLogin = [this](AppSession &app) {
            calls.push_back("login");
            loginSawId = app.userId;
            loginSawKey = app.savedKey;
            return loginAnswer;
        };
        services.runMainWindow = [this](AppSession &app) {
            calls.push_back("main");
            if (insideMainWindow)
                insideMainWindow(app);
        };
        services.releaseSharedResources = [this] {
            calls.push_back("release");
        };
        services.reportAlreadyRunning = [this] {
            calls.push_back("refused");
        };
    }

    void TearDown() override { qputenv("HOME", savedHome); }

    QString exe(const char *name) const { return exeDir.filePath(QString::fromLatin1(name)); }
    // The signed-in user's own data folder, where the working folders are.
    static QString user(const char *name)
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QLatin1Char('/') + QString::fromLatin1(name);
    }

    void SaveCredentials(const QString &id, const QString &pw)
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvern"),
                           QStringLiteral("VmEditor"));
        settings.setValue(QStringLiteral("UserID"), id);
        settings.setValue(QStringLiteral("UserPW"), pw);
    }

    QTemporaryDir exeDir;
    QTemporaryDir userHome;
    QByteArray savedHome;
    StartupServices services;
    std::vector<std::string> calls;
    std::vector<int> bitmapIds;
    std::function<void(AppSession &)> insideMainWindow;
    UpdateOutcome updateAnswer = UpdateOutcome::Proceed;
    QString updateHost;
    bool loginAnswer = true;
    QByteArray updaterAtUpdateCheck;
    QString loginSawId, loginSawKey;
};

TEST_F(Startup, RunsTheStepsInOrder)
{
    SaveCredentials(QStringLiteral("kim"), QStringLiteral("pw1"));
    bool lockedWhileMain = false;
    insideMainWindow = [&](AppSession &running) {
        lockedWhileMain = static_cast<CVmEditorApp &>(running).HoldsWorkingFolderLock();
    };
    CVmEditorApp app(exeDir.path() + QStringLiteral("/"), services);
    EXPECT_EQ(CVmEditorApp::Instance(), &app);
    EXPECT_FALSE(app.InitInstance());

    EXPECT_EQ(calls, (std::vector<std::string> {"update", "login", "main", "release"}));
    EXPECT_EQ(bitmapIds, (std::vector<int> {230, 234, 233, 232, 231, 227, 228, 229}));
    EXPECT_EQ(app.exeFolder, exeDir.path());
    EXPECT_EQ(app.tempFolder, user("__temp__"));
    EXPECT_EQ(app.downFolder, user("__temp__/__down__"));
    EXPECT_TRUE(QFileInfo(app.downFolder).isDir());
    EXPECT_EQ(app.serviceHost, QStringLiteral("127.0.0.1:18250"));
    EXPECT_EQ(loginSawId, QStringLiteral("kim"));
    // A password saved by an older version reaches the login as its service key.
    EXPECT_EQ(loginSawKey, MakeServiceKey(QStringLiteral("kim"), QStringLiteral("pw1")));
    EXPECT_TRUE(app.settingsKey.IsOpen());
    EXPECT_TRUE(lockedWhileMain);
    // Let go once the main window has closed, so the copy a logout started can go on at once.
    EXPECT_FALSE(app.HoldsWorkingFolderLock());
    CVmEditorApp next(exeDir.path(), services);
    next.SetLockWaitMs(0);
    EXPECT_FALSE(next.InitInstance());
    EXPECT_NE(next.exitCode, CVmEditorApp::kExitAlreadyRunning);
}

TEST_F(Startup, ServiceHostComesFromTheIniBesideTheExecutable)
{
    ASSERT_TRUE(WriteFile(exe("VmEditor.ini"), "[Setup]\r\nWebSite=content.example\r\n"));
    CVmEditorApp app(exeDir.path(), services);
    app.InitInstance();
    EXPECT_EQ(app.serviceHost, QStringLiteral("content.example"));
    // The version file comes from the service the editor works with.
    EXPECT_EQ(updateHost, QStringLiteral("content.example"));
}

TEST_F(Startup, ExistingWorkingFoldersAreReusedAndKeepTheirFiles)
{
    ASSERT_TRUE(QDir().mkpath(user("__temp__/__down__")));
    ASSERT_TRUE(WriteFile(user("__temp__/package.zip"), "zip"));
    ASSERT_TRUE(WriteFile(user("__temp__/__down__/item.dat"), "dat"));
    for (int run = 0; run < 2; ++run) {
        CVmEditorApp app(exeDir.path(), services);
        app.InitInstance();
    }
    EXPECT_EQ(ReadFile(user("__temp__/package.zip")), "zip");
    EXPECT_EQ(ReadFile(user("__temp__/__down__/item.dat")), "dat");
}

TEST_F(Startup, UpdaterSwap)
{
    struct Row
    {
        const char *name;
        const char *oldUpdater; // nullptr: absent
        const char *newUpdater;
        const char *expected; // VmUpdate.exe when the update check runs
    };
    const Row rows[] = {
        {"NewReplacesOld", "old", "new", "new"},
        {"NewWithoutOld", nullptr, "new", "new"},
        {"OldAloneUntouched", "old", nullptr, "old"},
        {"Neither", nullptr, nullptr, "<missing>"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(exe("VmUpdate.exe"));
        QFile::remove(exe("VmUpdate_new.exe"));
        if (row.oldUpdater) {
            ASSERT_TRUE(WriteFile(exe("VmUpdate.exe"), row.oldUpdater));
        }
        if (row.newUpdater) {
            ASSERT_TRUE(WriteFile(exe("VmUpdate_new.exe"), row.newUpdater));
        }
        CVmEditorApp app(exeDir.path(), services);
        app.InitInstance();
        EXPECT_EQ(updaterAtUpdateCheck, row.expected);
        EXPECT_FALSE(QFile::exists(exe("VmUpdate_new.exe")));
    }
}

TEST_F(Startup, UpdateCheckSayingStopEndsBeforeAnythingElse)
{
    const struct
    {
        UpdateOutcome outcome;
        int exitCode;
    } rows[] = {{UpdateOutcome::UpdaterStarted, 0},
                {UpdateOutcome::Unreachable, CVmEditorApp::kExitServiceUnreachable}};
    for (const auto &row : rows) {
        calls.clear();
        updateAnswer = row.outcome;
        CVmEditorApp app(exeDir.path(), services);
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(calls, (std::vector<std::string> {"update"}));
        EXPECT_TRUE(bitmapIds.empty());
        EXPECT_EQ(app.exitCode, row.exitCode);
    }
}

TEST_F(Startup, CancelledLoginEndsBeforeTheMainWindowAndWritesNothing)
{
    loginAnswer = false;
    {
        CVmEditorApp app(exeDir.path(), services);
        app.InitInstance();
    }
    EXPECT_EQ(calls, (std::vector<std::string> {"update", "login"}));
    EXPECT_FALSE(QFile::exists(SettingsFile()));

    SaveCredentials(QStringLiteral("kim"), QStringLiteral("pw1"));
    const QByteArray before = ReadFile(SettingsFile());
    {
        CVmEditorApp app(exeDir.path(), services);
        app.InitInstance();
    }
    EXPECT_EQ(ReadFile(SettingsFile()), before);
}

TEST_F(Startup, EachUserOfOneInstallationWorksInTheirOwnFolders)
{
    // A file where an old version kept its temporary folder stands for a folder that cannot be
    // written (the tests may run as root, for whom permissions do not count); a writable
    // executable folder must not be used either.
    const struct
    {
        const char *name;
        bool executableFolderWritable;
    } rows[] = {{"writableExecutableFolder", true}, {"readOnlyExecutableFolder", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(exe("__temp__"));
        if (!row.executableFolderWritable) {
            ASSERT_TRUE(WriteFile(exe("__temp__"), "not a folder"));
        }
        ASSERT_TRUE(WriteFile(exe("VmUpdate_new.exe"), "new"));
        bool otherUserStarted = false;
        insideMainWindow = [&](AppSession &) {
            // Another user starts the same installation meanwhile.
            QTemporaryDir otherHome;
            qputenv("HOME", QFile::encodeName(otherHome.path()));
            StartupServices other = services;
            other.runMainWindow = [&](AppSession &copy) {
                otherUserStarted = static_cast<CVmEditorApp &>(copy).HoldsWorkingFolderLock();
            };
            CVmEditorApp copy(exeDir.path(), other);
            copy.InitInstance();
            qputenv("HOME", QFile::encodeName(userHome.path()));
        };
        CVmEditorApp app(exeDir.path(), services);
        app.InitInstance();
        EXPECT_EQ(app.tempFolder, user("__temp__"));
        EXPECT_EQ(app.downFolder, user("__temp__/__down__"));
        EXPECT_TRUE(QFileInfo(app.downFolder).isDir());
        EXPECT_TRUE(otherUserStarted);
        EXPECT_EQ(QFileInfo(exe("__temp__")).isDir(), false);
        EXPECT_FALSE(QFile::exists(exe("__temp__.lock")));
        EXPECT_EQ(updaterAtUpdateCheck, "new"); // the updater still lives beside the executable
    }
}

TEST_F(Startup, SecondCopyIsRefusedWhileTheFirstRuns)
{
    std::vector<std::string> secondCalls;
    insideMainWindow = [&](AppSession &) {
        StartupServices second = services;
        second.checkForUpdate = [&](const QString &, const QString &) {
            secondCalls.push_back("update");
            return UpdateOutcome::Proceed;
        };
        second.reportAlreadyRunning = [&] {
            secondCalls.push_back("refused");
        };
        ASSERT_TRUE(WriteFile(user("__temp__/work.jpg"), "photo"));
        CVmEditorApp copy(exeDir.path(), second);
        // Said at once, not after the wait meant for the copy a logout starts.
        QElapsedTimer refusal;
        refusal.start();
        EXPECT_FALSE(copy.InitInstance());
        EXPECT_LT(refusal.elapsed(), 2000);
        EXPECT_EQ(copy.exitCode, CVmEditorApp::kExitAlreadyRunning);
        EXPECT_FALSE(copy.HoldsWorkingFolderLock());
        copy.EmptyTempFolder(); // a refused copy has no working folders to empty
    };
    {
        CVmEditorApp app(exeDir.path(), services);
        app.InitInstance();
    }
    EXPECT_EQ(secondCalls, (std::vector<std::string> {"refused"}));
    EXPECT_EQ(ReadFile(user("__temp__/work.jpg")), "photo");

    // Once the first copy has gone the next one starts normally.
    calls.clear();
    CVmEditorApp next(exeDir.path(), services);
    next.InitInstance();
    EXPECT_EQ(calls.front(), "update");
}

TEST_F(Startup, NewCopyWaitsForTheClosingOne)
{
    // The closing copy lets go only once the new one has found the lock taken (it reads the
    // lock file to see who holds it), so the new one must wait to start at all.
    const QString lockPath = user("__temp__.lock");
    ASSERT_TRUE(QDir().mkpath(user("")));
    std::atomic<int> closingState {0}; // 1 holding the lock, -1 could not
    std::atomic<bool> sawTheNewCopy {false};
    std::thread closing([&] {
        QLockFile lock(lockPath);
        lock.setStaleLockTime(0);
        OpenWatch watch;
        if (!lock.lock() || !watch.Watch(lockPath)) {
            closingState = -1;
            return;
        }
        closingState = 1;
        sawTheNewCopy = watch.WaitForOpen(std::chrono::seconds(10));
    });
    while (closingState == 0)
        std::this_thread::yield();
    if (closingState < 0) {
        closing.join();
        FAIL() << "the closing copy could not hold the lock";
    }
    bool lockedWhileMain = false;
    insideMainWindow = [&](AppSession &running) {
        lockedWhileMain = static_cast<CVmEditorApp &>(running).HoldsWorkingFolderLock();
    };
    qputenv(AppSession::kAfterLogoutVariable, "1");
    CVmEditorApp app(exeDir.path(), services);
    EXPECT_FALSE(qEnvironmentVariableIsSet(AppSession::kAfterLogoutVariable));
    app.SetLockWaitMs(20000);
    app.InitInstance();
    closing.join();
    EXPECT_TRUE(sawTheNewCopy);
    EXPECT_TRUE(lockedWhileMain);
    EXPECT_EQ(calls.front(), "update");
}

TEST_F(Startup, EmptyingTheWorkingFolders)
{
    CVmEditorApp app(exeDir.path(), services);
    app.InitInstance();
    ASSERT_TRUE(QDir().mkpath(app.tempFolder + QStringLiteral("/sub")));
    for (const char *name : {"a.jpg", ".hidden", "noextension", "sub/inner.jpg",
                             "__down__/item.dat", "__down__/Photo.JPG", "__down__/other.png"})
        ASSERT_TRUE(WriteFile(app.tempFolder + QLatin1Char('/') + QString::fromLatin1(name), "x"));

    app.EmptyTempFolder();
    EXPECT_TRUE(QDir(app.tempFolder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFile::exists(app.tempFolder + QStringLiteral("/sub/inner.jpg")));
    EXPECT_TRUE(QFileInfo(app.downFolder).isDir());
    EXPECT_EQ(QDir(app.downFolder).entryList(QDir::Files).size(), 3);

    app.EmptyDownFolder(app.downFolder + QStringLiteral("/PHOTO.jpg"));
    EXPECT_EQ(QDir(app.downFolder).entryList(QDir::Files),
              QStringList {QStringLiteral("Photo.JPG")});
    app.EmptyDownFolder();
    EXPECT_TRUE(QDir(app.downFolder).entryList(QDir::Files).isEmpty());
}

TEST_F(Startup, DefaultsSignInWithTheSavedIdentityAndShowTheMainWindow)
{
    SaveCredentials(QStringLiteral("kim"), QStringLiteral("pw1"));
    StartupServices defaults = DefaultStartupServices();
    // The default update check asks the standard host, which no test may rely on.
    defaults.checkForUpdate = [](const QString &, const QString &) {
        return UpdateOutcome::Proceed;
    };
    // The real login with the service scripted: saved credentials sign in without a window.
    defaults.runLogin = [](AppSession &app) {
        LoginServices login;
        login.serviceLogin = [](const QString &, const QString &) {
            return LoginAnswer {true, QStringLiteral("P1"), QString()};
        };
        return RunLogin(app, login);
    };
    CVmEditorApp app(exeDir.path(), defaults);
    bool shown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *window = qobject_cast<CMainDlg *>(QApplication::activeModalWidget())) {
            shown = window->Session().userId == QStringLiteral("kim")
                && window->Session().tempFolder == app.tempFolder;
            window->done(1); // Escape does not close the editor
        }
    });
    closer.start(10);
    app.InitInstance();
    EXPECT_TRUE(shown);
    EXPECT_EQ(app.userId, QStringLiteral("kim"));
    EXPECT_EQ(app.loginKey, MakeServiceKey(QStringLiteral("kim"), QStringLiteral("pw1")));
    // The old plain-text password is gone once the credentials were written again.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvern"),
                       QStringLiteral("VmEditor"));
    EXPECT_FALSE(settings.contains(QStringLiteral("UserPW")));
    EXPECT_EQ(settings.value(QStringLiteral("UserKey")).toString(), app.loginKey);
    // The frame pieces come from the skin: top-left 230 is 13 x 24, left edge 229 is 7 x 116.
    EXPECT_EQ(app.frameBitmaps[0].size(), QSize(13, 24));
    EXPECT_EQ(app.frameBitmaps[7].size(), QSize(7, 116));
    // ... and the popups draw those very pieces rather than loading their own.
    EXPECT_EQ(CVmPopupDialog::FramePieces()[0].cacheKey(), app.frameBitmaps[0].cacheKey());
}

} // namespace
