#include "Save2Dlg.h"

#include "UbImgButton.h"
#include "VmReg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>

#include <optional>
#include <tuple>

namespace {

// Dialog units of the layout to pixels at the dialog font's base units (6 × 13 pixels for
// "MS Shell Dlg" 8 pt at 96 dpi): x × 6 / 4, y × 13 / 8, each rounded to the nearest pixel as
// the layout's corners are, so 280 × 142 units give the 420 × 231 background.
int UnitsToPixels(int units, int base, int divisor)
{
    return (units * base + divisor / 2) / divisor;
}

QRect DialogRect(int x, int y, int width, int height)
{
    const int left = UnitsToPixels(x, 6, 4);
    const int top = UnitsToPixels(y, 13, 8);
    return QRect(QPoint(left, top),
                 QPoint(UnitsToPixels(x + width, 6, 4) - 1, UnitsToPixels(y + height, 13, 8) - 1));
}

QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

CSave2Dlg::CSave2Dlg(QWidget *parent)
    : CVmPopupDialog(parent)
{
    setObjectName(QStringLiteral("save2Dialog"));
    setModal(true);
    setWindowTitle(Text("저장"));
    setFont(QFont(QStringLiteral("MS Shell Dlg"), 8));
    ReadDefaults();
    // The controls exist from the start so the owner (and a test) can look at them before
    // showing.
    EnsureInitialised();
}

void CSave2Dlg::ReadDefaults()
{
    m_publication = Publication::Public;
    m_facebook = false;
    CVmReg settings;
    // Only opened, never created: the group belongs to whoever set the defaults up.
    if (!settings.OpenSaveOptions())
        return;
    const std::optional<quint32> type = settings.ReadDword(QLatin1String(CVmReg::kPublicType));
    m_publication = type ? PublicationFromNumber(*type) : Publication::Unknown;
    const std::optional<quint32> facebook
        = settings.ReadDword(QLatin1String(CVmReg::kFacebookSave));
    m_facebook = facebook && *facebook != 0;
}

bool CSave2Dlg::OnInitDialog()
{
    CVmPopupDialog::OnInitDialog();
    LoadBackground(kBackgroundId);
    SizeToBackground();
    setFixedSize(BackgroundImage().isNull() ? QSize(420, 231) : BackgroundImage().size());
    SetTitle(Text("저장"));

    auto *visibilityLabel = new QLabel(Text("공개 여부 선택하기"), this);
    visibilityLabel->setGeometry(DialogRect(15, 29, 213, 9));
    auto *socialLabel = new QLabel(Text("SNS 연동하기"), this);
    socialLabel->setGeometry(DialogRect(15, 70, 213, 9));
    for (const QRect &rect : {DialogRect(18, 60, 243, 1), DialogRect(18, 103, 243, 1)}) {
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        // An etched line is two pixels high: the shadow and the light below it.
        line->setGeometry(rect.x(), rect.y(), rect.width(), 2);
    }

    struct RadioPlace
    {
        int id;
        Publication publication;
        const char *text;
        QRect rect;
    };
    const RadioPlace radios[] = {
        {kPublicId, Publication::Public, "공개", DialogRect(25, 43, 32, 10)},
        {kPrivateId, Publication::Private, "비공개", DialogRect(87, 43, 40, 10)},
        {kTemporaryId, Publication::Temporary, "임시저장", DialogRect(155, 43, 48, 10)},
    };
    m_visibility = new QButtonGroup(this);
    m_visibility->setExclusive(true);
    for (const RadioPlace &entry : radios) {
        auto *radio = new QRadioButton(Text(entry.text), this);
        radio->setObjectName(QStringLiteral("radio%1").arg(entry.id));
        radio->setProperty("controlId", entry.id);
        radio->setGeometry(entry.rect);
        m_visibility->addButton(radio, static_cast<int>(entry.publication));
    }
    // Unknown leaves every button clear; QButtonGroup needs no reset for that, as nothing has
    // been checked yet.
    if (QRadioButton *chosen = VisibilityButton(m_publication))
        chosen->setChecked(true);

    // Only Facebook is offered: nothing reads the other networks' choices.
    m_facebookBox = new QCheckBox(Text("페이스북"), this);
    m_facebookBox->setObjectName(QStringLiteral("check%1").arg(kFacebookId));
    m_facebookBox->setProperty("controlId", kFacebookId);
    m_facebookBox->setGeometry(DialogRect(25, 86, 53, 10));
    m_facebookBox->setChecked(m_facebook);

    m_okButton = new CUbImgButton(this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->SetControlId(kOkId);
    m_cancelButton = new CUbImgButton(this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->SetControlId(kCancelId);
    const QRect okRect = DialogRect(98, 115, 40, 14);
    const QRect cancelRect = DialogRect(140, 115, 40, 14);
    for (auto [button, strip, rect] : {std::tuple {m_okButton, kOkStrip, okRect},
                                       std::tuple {m_cancelButton, kCancelStrip, cancelRect}}) {
        button->setFocusPolicy(Qt::NoFocus);
        // The strip's own size where the skin has it; the layout's rectangle otherwise.
        if (!button->SetBitmap(strip, rect.x(), rect.y()))
            button->setGeometry(rect);
    }
    connect(m_okButton, &QAbstractButton::clicked, this, &CSave2Dlg::OnOK);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &CSave2Dlg::reject);

    // Made while the dialog may already be showing, so they are shown here.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->show();
    return true;
}

void CSave2Dlg::SetPublication(Publication publication)
{
    if (publication == Publication::Unknown)
        return;
    m_publication = publication;
    if (QRadioButton *button = VisibilityButton(publication))
        button->setChecked(true);
}

QRadioButton *CSave2Dlg::VisibilityButton(Publication publication) const
{
    if (!m_visibility || publication == Publication::Unknown)
        return nullptr;
    return qobject_cast<QRadioButton *>(m_visibility->button(static_cast<int>(publication)));
}

Publication CSave2Dlg::ChosenPublication() const
{
    return m_publication;
}

bool CSave2Dlg::PostToFacebook() const
{
    return m_facebook;
}

void CSave2Dlg::OnOK()
{
    m_facebook = m_facebookBox->isChecked();
    // The buttons' ids are the visibilities' numbers; -1 when none is checked.
    if (const Publication checked = PublicationFromNumber(m_visibility->checkedId());
        checked != Publication::Unknown)
        m_publication = checked;
    done(kOkId);
}

void CSave2Dlg::keyPressEvent(QKeyEvent *event)
{
    // Enter confirms as in any dialog; the image buttons are not push buttons QDialog would
    // press for it.
    if (!(event->modifiers() & ~Qt::KeypadModifier)
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        OnOK();
        return;
    }
    CVmPopupDialog::keyPressEvent(event);
}
