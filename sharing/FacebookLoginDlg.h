#pragma once

#include "FacebookApi.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The social network's sign-in. The editor has no browser of its own, so the sign-in page opens
// in the desktop's browser; when it is done there, the user copies the address the browser ended
// on into this dialog. Each address given is judged by FacebookApi::WatchLoginAddress: the
// redirect page with a token ends the dialog with OK (the token and code are then here), the
// redirect page with an "error" answer or without a token ends it with Cancel, and any other
// address leaves it open with a hint. Closing the window is Cancel.
class CFacebookLoginDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 252;
    // 382 × 256 dialog units.
    static constexpr int kWidth = 573;
    static constexpr int kHeight = 416;

    // Opens an address in a browser; false when none could be started.
    using OpenBrowser = std::function<bool(const QUrl &url)>;

    // openBrowser empty: the desktop's browser.
    CFacebookLoginDlg(const QString &loginUrl, const QString &redirectUri,
                      OpenBrowser openBrowser = {}, QWidget *parent = nullptr);

    // Judges one address the browser reached, as the OK button does with the pasted one. True
    // when it ended the dialog.
    bool OnAddress(const QString &url);

    const QString &AccessToken() const { return m_accessToken; }
    const QString &Code() const { return m_code; }
    // The address that ended the dialog; empty when the user cancelled.
    const QString &FinalAddress() const { return m_finalAddress; }

    // The controls, for the owner's tests.
    QLineEdit *AddressEdit() const { return m_address; }
    QLineEdit *LoginUrlEdit() const { return m_loginUrlBox; }
    QLabel *HintLabel() const { return m_hint; }
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *OpenAgainButton() const { return m_openAgain; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OpenSignInPage();

    QString m_loginUrl;
    QString m_redirectUri;
    OpenBrowser m_openBrowser;
    bool m_watching = false;
    QString m_accessToken;
    QString m_code;
    QString m_finalAddress;

    QLineEdit *m_loginUrlBox = nullptr;
    QLineEdit *m_address = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_openAgain = nullptr;
};
