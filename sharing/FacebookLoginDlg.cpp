/*
 * Runs the desktop sign-in dialog around a CLoopbackSignIn: opening the browser on its first show,
 * taking the answer either from the listener's answered signal or from an address the user pastes,
 * and exchanging a code for a token. OnAddress and the signal both lead into OnAnswer, whose
 * m_answered flag lets only the first answer count. A code is exchanged in Exchange through a
 * queued call; success accepts with the token, and failure reopens the inputs for another try.
 */
#include "FacebookLoginDlg.h"

#include "SharingLog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char *const kCaption = "페이스북 로그인";
const char *const kIntro = "웹 브라우저에서 페이스북 로그인 창이 열립니다. 로그인을 마치면 이 "
                           "창은 저절로 닫힙니다.";
const char *const kLoginUrlLabel = "브라우저가 열리지 않으면 이 주소를 브라우저에 붙여 넣으세요:";
const char *const kAddressLabel
    = "브라우저가 편집기로 돌아오지 못하면 로그인을 마친 페이지의 주소를 붙여 넣으세요:";
const char *const kNotDone = "로그인을 마친 페이지의 주소가 아닙니다. 주소 전체를 붙여 넣으세요.";
const char *const kExchangeFailed = "로그인을 마치지 못했습니다. 다시 시도하세요.";
const char *const kNoBrowser
    = "웹 브라우저를 열지 못했습니다. 위의 주소를 브라우저에 붙여 넣으세요.";
const char *const kOpenAgain = "브라우저 다시 열기";

} // namespace

CFacebookLoginDlg::CFacebookLoginDlg(CLoopbackSignIn &signIn, OpenBrowser openBrowser,
                                     QWidget *parent)
    : QDialog(parent)
    , m_signIn(signIn)
    , m_loginUrl(signIn.LoginUrl())
    , m_openBrowser(std::move(openBrowser))
{
    // An empty OpenBrowser falls back to the desktop's browser, so callers pass their own only to
    // replace it.
    if (!m_openBrowser)
        m_openBrowser = [](const QUrl &url) {
            return QDesktopServices::openUrl(url);
        };
    setWindowTitle(QString::fromUtf8(kCaption));
    resize(kWidth, kHeight);

    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QString::fromUtf8(kIntro), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addWidget(new QLabel(QString::fromUtf8(kLoginUrlLabel), this));
    m_loginUrlBox = new QLineEdit(m_loginUrl, this);
    m_loginUrlBox->setReadOnly(true);
    layout->addWidget(m_loginUrlBox);
    m_openAgain = new QPushButton(QString::fromUtf8(kOpenAgain), this);
    layout->addWidget(m_openAgain, 0, Qt::AlignLeft);
    layout->addSpacing(12);
    layout->addWidget(new QLabel(QString::fromUtf8(kAddressLabel), this));
    m_address = new QLineEdit(this);
    layout->addWidget(m_address);
    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);
    layout->addStretch(1);
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QString::fromUtf8("확인"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QString::fromUtf8("취소"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    m_ok->setEnabled(false);
    // OK stays disabled while the paste box holds only blanks.
    connect(m_address, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_ok->setEnabled(!text.trimmed().isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnAddress(m_address->text()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_openAgain, &QPushButton::clicked, this, &CFacebookLoginDlg::OpenSignInPage);
    connect(&m_signIn, &CLoopbackSignIn::answered, this, &CFacebookLoginDlg::OnAnswer);
}

void CFacebookLoginDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show opens the browser; later shows do nothing while m_watching stays set.
    if (m_watching)
        return;
    m_watching = true;
    OpenSignInPage();
    raise();
    activateWindow();
    m_address->setFocus();
}

void CFacebookLoginDlg::OpenSignInPage()
{
    // A successful open clears any earlier no-browser hint, which matters when the user retries
    // with the open-again button.
    if (m_openBrowser(QUrl(m_loginUrl, QUrl::StrictMode))) {
        m_hint->clear();
        return;
    }
    qCInfo(lcSharing, "the sign-in page could not be opened in a browser");
    m_hint->setText(QString::fromUtf8(kNoBrowser));
}

bool CFacebookLoginDlg::OnAddress(const QString &url)
{
    const FacebookApi::CodeAnswer answer
        = FacebookApi::ReadCodeAddress(url, m_signIn.RedirectUri(), m_signIn.State());
    if (answer.outcome == FacebookApi::CodeAnswer::Outcome::Waiting) {
        // A blank paste gives Waiting too, but no hint is shown for it.
        if (!url.trimmed().isEmpty())
            m_hint->setText(QString::fromUtf8(kNotDone));
        return false;
    }
    OnAnswer(answer);
    return true;
}

void CFacebookLoginDlg::OnAnswer(const FacebookApi::CodeAnswer &answer)
{
    using Outcome = FacebookApi::CodeAnswer::Outcome;
    // The browser and a paste may both answer; the first one counts.
    if (m_answered || !isVisible())
        return;
    switch (answer.outcome) {
    case Outcome::Waiting:
        return;
    case Outcome::Code:
        m_answered = true;
        m_ok->setEnabled(false);
        m_address->setEnabled(false);
        // After the listener has answered the browser: the exchange blocks for a moment.
        QMetaObject::invokeMethod(
            this, [this, code = answer.code] { Exchange(code); }, Qt::QueuedConnection);
        return;
    case Outcome::Cancelled:
        qCInfo(lcSharing, "the sign-in was declined");
        break;
    case Outcome::Failed:
        qCInfo(lcSharing, "the sign-in ended without a code");
        break;
    }
    m_answered = true;
    m_watching = false;
    reject();
}

void CFacebookLoginDlg::Exchange(const QString &code)
{
    const std::optional<QString> token = m_signIn.ExchangeCode(code);
    if (!token) {
        // Said in the dialog, which stays open for another try ("브라우저 다시 열기").
        m_hint->setText(QString::fromUtf8(kExchangeFailed));
        // Resetting m_answered lets the next browser answer or paste count again.
        m_answered = false;
        m_address->setEnabled(true);
        m_ok->setEnabled(!m_address->text().trimmed().isEmpty());
        return;
    }
    m_watching = false;
    m_code = code;
    m_accessToken = *token;
    accept();
}
