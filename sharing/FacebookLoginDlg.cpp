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
const char *const kIntro = "웹 브라우저에서 페이스북 로그인 창이 열립니다. 로그인을 마친 뒤 "
                           "브라우저에 표시된 마지막 페이지의 주소 전체를 복사해 아래에 붙여 "
                           "넣고 확인을 누르세요.";
const char *const kLoginUrlLabel = "브라우저가 열리지 않으면 이 주소를 브라우저에 붙여 넣으세요:";
const char *const kAddressLabel = "로그인을 마친 페이지의 주소:";
const char *const kNotDone = "로그인을 마친 페이지의 주소가 아닙니다. 주소 전체를 붙여 넣으세요.";
const char *const kNoBrowser
    = "웹 브라우저를 열지 못했습니다. 위의 주소를 브라우저에 붙여 넣으세요.";
const char *const kOpenAgain = "브라우저 다시 열기";

} // namespace

CFacebookLoginDlg::CFacebookLoginDlg(const QString &loginUrl, const QString &redirectUri,
                                     OpenBrowser openBrowser, QWidget *parent)
    : QDialog(parent)
    , m_loginUrl(loginUrl)
    , m_redirectUri(redirectUri)
    , m_openBrowser(std::move(openBrowser))
{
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
    connect(m_address, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_ok->setEnabled(!text.trimmed().isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnAddress(m_address->text()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_openAgain, &QPushButton::clicked, this, &CFacebookLoginDlg::OpenSignInPage);
}

void CFacebookLoginDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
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
    if (m_openBrowser(QUrl(m_loginUrl, QUrl::StrictMode))) {
        m_hint->clear();
        return;
    }
    qCInfo(lcSharing, "the sign-in page could not be opened in a browser");
    m_hint->setText(QString::fromUtf8(kNoBrowser));
}

bool CFacebookLoginDlg::OnAddress(const QString &url)
{
    using Outcome = FacebookApi::LoginAddress::Outcome;
    const FacebookApi::LoginAddress seen = FacebookApi::WatchLoginAddress(url, m_redirectUri);
    switch (seen.outcome) {
    case Outcome::Waiting:
        if (!url.trimmed().isEmpty())
            m_hint->setText(QString::fromUtf8(kNotDone));
        return false;
    case Outcome::SignedIn:
        m_accessToken = seen.accessToken;
        m_code = seen.code;
        m_finalAddress = url.trimmed();
        m_watching = false;
        accept();
        return true;
    case Outcome::Cancelled:
        qCInfo(lcSharing, "the sign-in was declined");
        break;
    case Outcome::Failed:
        qCInfo(lcSharing, "the sign-in ended without an access token");
        break;
    }
    m_finalAddress = url.trimmed();
    m_watching = false;
    reject();
    return true;
}
