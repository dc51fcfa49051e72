#pragma once

#include "FacebookApi.h"
#include "LoopbackSignIn.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The social network's sign-in. The sign-in page opens in the desktop's browser, which ends on
// the loopback address signIn listens on: its answer ends the dialog by itself, OK once the code
// was exchanged for a token (then here), Cancel when the user declined or the exchange failed.
// When no browser opens, or the browser cannot reach the editor, the user pastes the address it
// ended on instead; any other address leaves the dialog open with a hint. Closing is Cancel.
class CFacebookLoginDlg : public QDialog
{
    Q_OBJECT
public:
    // 382 × 256 dialog units.
    static constexpr int kWidth = 573;
    static constexpr int kHeight = 416;

    // Opens an address in a browser; false when none could be started.
    using OpenBrowser = std::function<bool(const QUrl &url)>;

    // openBrowser empty: the desktop's browser. signIn outlives the dialog.
    CFacebookLoginDlg(CLoopbackSignIn &signIn, OpenBrowser openBrowser = {},
                      QWidget *parent = nullptr);

    // Judges one pasted address, as the OK button does. True when it ended the dialog or
    // started the code exchange that ends it.
    bool OnAddress(const QString &url);

    const QString &AccessToken() const { return m_accessToken; }
    const QString &Code() const { return m_code; }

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
    void OnAnswer(const FacebookApi::CodeAnswer &answer);
    void Exchange(const QString &code);

    CLoopbackSignIn &m_signIn;
    QString m_loginUrl;
    OpenBrowser m_openBrowser;
    bool m_watching = false;
    bool m_answered = false;
    QString m_accessToken;
    QString m_code;

    QLineEdit *m_loginUrlBox = nullptr;
    QLineEdit *m_address = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_openAgain = nullptr;
};
