/*
 * Builds what the application hands its start-up steps and the main window: a copy of the
 * signed-in session, the main window's seams as lambdas bound to the application, and the default
 * start-up services. Most seams capture app by reference, so the AppSession must outlive the main
 * window that calls them. The default runMainWindow builds both from the app it is given and runs
 * the window modally before returning. Every social post of one run goes through the same
 * process-wide token.
 */
#include "StartupServices.h"

#include "AppSession.h"
#include "FacebookPost.h"
#include "FacebookSettings.h"
#include "FacebookToken.h"
#include "ItemInfoDlg.h"
#include "Login.h"
#include "MainDlg.h"
#include "OpenFileDlg.h"
#include "Save2Dlg.h"
#include "ScreenCalibration.h"
#include "ShareDlg.h"
#include "Skin.h"
#include "UpdateCheck.h"
#include "WindowPrompts.h"

namespace {

// The social network's sign-in of this run: kept in memory for the life of the process, so a
// later save posts without signing in again; a logout starts a new process and forgets it.
CFacebookToken &ProcessFacebookToken()
{
    // A function-local static: created on first use, alive until the process exits, and shared by
    // every seams object built here.
    static CFacebookToken token;
    return token;
}

} // namespace

MainSession MainSessionOf(const AppSession &app)
{
    // Values are copied, so later changes to app do not reach the session. The password, saved key
    // and settings key are not passed on.
    MainSession session;
    session.userId = app.userId;
    session.pnsCd = app.pnsCd;
    session.loginKey = app.loginKey;
    session.serviceHost = app.serviceHost;
    session.tempFolder = app.tempFolder;
    session.downFolder = app.downFolder;
    return session;
}

MainWindowSeams MainWindowSeamsOf(AppSession &app)
{
    MainWindowSeams seams;
    seams.logout = [](QWidget *window) {
        // qobject_cast gives null for a window that is not a QDialog; Logout then still asks and
        // starts a new copy, but ends no window.
        return Logout(qobject_cast<QDialog *>(window));
    };
    seams.loadCalibration = [&app] {
        return LoadCalibration(app.settingsKey);
    };
    seams.saveCalibration = [&app](const ScreenCalibration &calibration) {
        return SaveCalibration(app.settingsKey, calibration);
    };
    // The dialogs of the product flows, each on the signed-in user's service.
    seams.editItemInfo = [&app](QWidget *window, CItemInfo &header) {
        CItemInfoDlg dialog(header, ItemInfoSession {app.serviceHost, app.pnsCd}, window);
        // Cancel leaves the caller's header untouched; it is overwritten only on Accept.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        header = dialog.Header();
        return true;
    };
    seams.chooseItem = [&app](QWidget *window, COpenItem &item) {
        COpenFileDlg dialog(
            ItemBrowserSession {app.serviceHost, app.userId, app.pnsCd, app.loginKey}, window);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        item = dialog.SelectedItem();
        return true;
    };
    // Nothing is captured: the save dialog needs nothing from the session.
    seams.chooseSaveOptions = [](QWidget *window, Publication &publication, bool &postToSocial) {
        CSave2Dlg dialog(window);
        // A product saved before opens on its own visibility, not the stored default.
        dialog.SetPublication(publication);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        publication = dialog.ChosenPublication();
        postToSocial = dialog.PostToFacebook();
        return true;
    };
    seams.share = [&app](QWidget *window, CProduct &product) {
        CShareDlg dialog(ShareTarget {app.serviceHost, product.header.itemId,
                                      product.publication.key1, product.publication.key2,
                                      product.publication.key3},
                         window);
        // The dialog's result is ignored; this seam returns nothing.
        dialog.exec();
    };
    // The post's outcome changes nothing for the save; what went wrong was said or logged.
    seams.postToSocial = [&app](QWidget *window, CProduct &product) {
        // The social settings are read from exeFolder again on each post.
        return PostToFacebook(window, product, app.serviceHost,
                              FacebookSettings::Load(app.exeFolder), ProcessFacebookToken());
    };
    seams.loadMonitorInch = [&app] {
        return LoadMonitorInch(app.settingsKey);
    };
    seams.saveMonitorInch = [&app](double inches) {
        SaveMonitorInch(app.settingsKey, inches);
    };
    return seams;
}

StartupServices DefaultStartupServices()
{
    StartupServices services;
    services.checkForUpdate = [](const QString &exeFolder, const QString &serviceHost) {
        UpdateCheckHooks hooks;
        hooks.host = serviceHost;
        return CheckForUpdate(exeFolder, hooks);
    };
    services.loadBitmap = [](int resourceId) {
        return CSkin::Picture(resourceId);
    };
    services.runLogin = [](AppSession &app) {
        return RunLogin(app);
    };
    services.runMainWindow = [](AppSession &app) {
        CMainDlg window(MainSessionOf(app), MainWindowSeamsOf(app));
        window.exec();
    };
    // The default frees nothing.
    services.releaseSharedResources = [] {
    };
    services.reportAlreadyRunning = [] {
        CWindowPrompts(nullptr).Tell(QString::fromUtf8("VmEditor가 이미 실행 중입니다."));
    };
    return services;
}
