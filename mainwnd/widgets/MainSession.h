#pragma once

#include "Publication.h"
#include "ScreenCalibration.h"

#include <QString>
#include <QStringList>

#include <functional>

class CItemInfo;
class COpenItem;
class QUrl;
class CProduct;
class QWidget;

// Who is signed in and where the main window works. Built by the application after the login;
// the main window reads nothing else from above.
struct MainSession
{
    QString userId;
    QString pnsCd; // partner code from the login answer
    QString loginKey; // the service key
    QString serviceHost;
    QString tempFolder; // working copies live here
    QString downFolder; // downloaded packages are unpacked here
};

// The calls the main window makes beyond its own widgets, set by the application above. Every
// member may stay empty: an empty member does what MainWindowSeams documents as its default
// (nothing, cancel, or the plain Qt dialog).
struct MainWindowSeams
{
    // --- the application above ---
    // Logging out; true when the user confirmed and the window should end. Default: nothing.
    std::function<bool(QWidget *window)> logout;
    // The saved screen calibration and its storage. Default: uncalibrated, not stored.
    std::function<ScreenCalibration()> loadCalibration;
    std::function<bool(const ScreenCalibration &)> saveCalibration;
    // The monitor diagonal the user last confirmed (-1 for none) and its storage. Default: none,
    // not stored.
    std::function<double()> loadMonitorInch;
    std::function<void(double inches)> saveMonitorInch;

    // --- questions ---
    // The photographs to add, in the order the user chose them; empty on cancel. Default: the
    // file dialog with the image filter and multiple selection.
    std::function<QStringList(QWidget *window)> choosePhotoFiles;

    // The text of a comment pinned on the photo; true on OK with the new text. Default: a plain
    // multi-line text prompt (the comment panel replaces it).
    std::function<bool(QWidget *window, QString &text)> editCommentText;

    // --- product flows and their dialogs ---
    // The item information dialog on a copy of the header; true on OK. Default: accept the header
    // as it is.
    std::function<bool(QWidget *window, CItemInfo &header)> editItemInfo;
    // Saving a product to the service. Default: the window's own flows (CProductFlows), which
    // reach the dialogs below.
    std::function<bool(QWidget *window, CProduct &product)> saveProduct;
    // The item browser: true on Open with the chosen item. Default: cancel.
    std::function<bool(QWidget *window, COpenItem &item)> chooseItem;
    // The save options: true on OK with who may see the product and whether to post to the
    // social network. Default: cancel.
    std::function<bool(QWidget *window, Publication &publication, bool &postToSocial)>
        chooseSaveOptions;
    // Shows a web page; false when nothing could show it. Default: the desktop's browser.
    std::function<bool(QWidget *window, const QUrl &url)> openUrl;
    // The share dialog for a saved product. Default: nothing.
    std::function<void(QWidget *window, CProduct &product)> share;
    // Announces a product on the social network right after its upload, when the save options
    // asked for it; the product then holds the upload's record. True when the post went out;
    // whatever it does, the save has succeeded, and a failed post says why itself. Default:
    // nothing.
    std::function<bool(QWidget *window, CProduct &product)> postToSocial;
};
