/*
 * Lets the user give the monitor's diagonal in inches, from a 9 to 40 inch list or a free edit
 * field, and turns a confirmed diagonal into device pixels per millimetre for the target screen.
 * SetScreen derives a suggested diagonal from the screen's reported physical size. Each
 * non-spontaneous show runs Preselect, which chooses between the stored value, the suggestion and
 * the default, and sets the mode. The mode is held in m_useList and follows the two mode buttons
 * and focus entering the list or the edit field. OnOk reads whichever source the mode names,
 * checks the density for plausibility and ends with Confirmed. The card and ruler buttons end the
 * dialog with their own results.
 */
#include "MonitorSetupDlg.h"

#include "PrimaryScreen.h"
#include "ScreenCalibration.h"
#include "UbImgButton.h"
#include "WindowPrompts.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScreen>
#include <QShowEvent>

#include <cmath>

namespace {

// Only warnings and more severe messages of this category are enabled by default.
Q_LOGGING_CATEGORY(lcMonitorSetup, "vm.geometry.monitorsetup", QtWarningMsg)

constexpr QPoint kListModePos(20, 98);
constexpr QPoint kTypeModePos(214, 98);
constexpr QRect kDiagonalListRect(69, 96, 108, 20);
constexpr QRect kDiagonalEditRect(287, 96, 44, 21);
constexpr QPoint kByCardPos(15, 270);
constexpr QPoint kByRulerPos(129, 270);
constexpr QPoint kOkPos(240, 270);
constexpr QPoint kCancelPos(309, 270);
// Under the two choices, clear of the buttons at the bottom.
constexpr QRect kSuggestionRect(20, 134, 350, 18);
// What is in force, between the suggestion and the rule over the buttons.
constexpr QRect kInForceRect(20, 160, 350, 88);

} // namespace

CMonitorSetupDlg::CMonitorSetupDlg(QScreen *screen, QWidget *parent)
    : CVmPopupDialog(parent)
{
    setObjectName(QStringLiteral("monitorSetupDialog"));
    setModal(true);
    SetScreen(screen);
}

void CMonitorSetupDlg::SetScreen(QScreen *screen)
{
    m_screen = screen;
    const QScreen *target = TargetScreen();
    // This is recomputed on every call, and is 0 without a screen. A value from SetSuggestedInch
    // therefore survives only if it is set after the last SetScreen.
    m_suggestedInch
        = target ? SuggestedDiagonalInches(target->physicalSize(), ScreenDevicePixels(target)) : 0;
}

QScreen *CMonitorSetupDlg::TargetScreen() const
{
    // An unplugged screen leaves the QPointer null, which falls back to the dialog's own screen
    // and then the primary. The result can still be null when there is none.
    if (m_screen)
        return m_screen;
    if (QScreen *own = screen())
        return own;
    return QGuiApplication::primaryScreen();
}

CUbImgButton *CMonitorSetupDlg::MakeButton(int id, int bitmap, QPoint at, const char *name)
{
    auto *button = new CUbImgButton(this);
    button->setObjectName(QLatin1String(name));
    button->SetControlId(id);
    button->SetBitmap(bitmap, at.x(), at.y());
    button->setFocusPolicy(Qt::NoFocus); // focus belongs to the list and the edit field
    return button;
}

bool CMonitorSetupDlg::OnInitDialog()
{
    CVmPopupDialog::OnInitDialog();
    // The background carries the title band and the captions around the controls.
    LoadBackground(kBackgroundId);
    SizeToBackground();

    m_listModeButton = MakeButton(kListModeId, kListModeBitmap, kListModePos, "listMode");
    m_typeModeButton = MakeButton(kTypeModeId, kTypeModeBitmap, kTypeModePos, "typeMode");
    m_byCardButton = MakeButton(kByCardId, kByCardBitmap, kByCardPos, "byCard");
    m_byRulerButton = MakeButton(kByRulerId, kByRulerBitmap, kByRulerPos, "byRuler");
    m_okButton = MakeButton(kOkId, kOkBitmap, kOkPos, "ok");
    m_cancelButton = MakeButton(kCancelId, kCancelBitmap, kCancelPos, "cancel");

    m_diagonalList = new QComboBox(this);
    m_diagonalList->setObjectName(QStringLiteral("diagonalList"));
    m_diagonalList->setProperty("controlId", kDiagonalListId);
    m_diagonalList->setGeometry(kDiagonalListRect);
    // Makes 32 items, 9 to 40. Each number is padded to width two, so 9 reads " 9 inch". The item
    // data holds the whole inches that Preselect searches and OnOk reads.
    for (int inches = kSmallestInch; inches <= kLargestInch; ++inches)
        m_diagonalList->addItem(QStringLiteral("%1 inch").arg(inches, 2), inches);

    m_diagonalEdit = new QLineEdit(this);
    m_diagonalEdit->setObjectName(QStringLiteral("diagonalEdit"));
    m_diagonalEdit->setProperty("controlId", kDiagonalEditId);
    m_diagonalEdit->setGeometry(kDiagonalEditRect);
    // Five characters hold values such as "15.6" or "100.5".
    m_diagonalEdit->setMaxLength(5);

    m_suggestionNote = new QLabel(this);
    m_suggestionNote->setObjectName(QStringLiteral("suggestionNote"));
    m_suggestionNote->setGeometry(kSuggestionRect);

    m_inForceNote = new QLabel(this);
    m_inForceNote->setObjectName(QStringLiteral("inForceNote"));
    m_inForceNote->setGeometry(kInForceRect);
    m_inForceNote->setWordWrap(true);
    m_inForceNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Writes any calibration handed in before the controls existed into the new note.
    SetCalibrationInForce(m_inForce);

    // Moving into a control chooses its way of giving the diagonal, as the buttons do.
    m_diagonalList->installEventFilter(this);
    // Focus entering either control switches the mode through eventFilter, so tabbing or clicking
    // into a control chooses its source just as the mode buttons do.
    m_diagonalEdit->installEventFilter(this);
    connect(m_listModeButton, &QAbstractButton::clicked, this, [this] {
        SetUseList(true);
        m_diagonalList->setFocus(Qt::OtherFocusReason);
    });
    connect(m_typeModeButton, &QAbstractButton::clicked, this, [this] {
        SetUseList(false);
        m_diagonalEdit->setFocus(Qt::OtherFocusReason);
    });
    connect(m_byCardButton, &QAbstractButton::clicked, this, &CMonitorSetupDlg::OnByCard);
    connect(m_byRulerButton, &QAbstractButton::clicked, this, &CMonitorSetupDlg::OnByRuler);
    connect(m_okButton, &QAbstractButton::clicked, this, &CMonitorSetupDlg::OnOk);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &CMonitorSetupDlg::reject);
    setTabOrder(m_diagonalList, m_diagonalEdit);

    // Made while the dialog is being shown, so they are not shown with it.
    for (QObject *child : children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // The suggestion note stays hidden here; Preselect shows it only when a suggestion was
        // used.
        if (widget && widget != m_suggestionNote)
            widget->show();
    }
    return true;
}

void CMonitorSetupDlg::SetCalibrationInForce(const ScreenCalibration &inForce)
{
    m_inForce = inForce;
    // The calibration is stored even before the controls exist, so OnInitDialog can show it later.
    if (m_inForceNote)
        m_inForceNote->setText(
            QString::fromUtf8("현재 설정: %1").arg(DescribeCalibration(inForce)));
}

void CMonitorSetupDlg::Preselect()
{
    // A diagonal the monitor reports is only a starting point: it is never used until the user
    // confirms it, and a stored diagonal the user confirmed before always wins.
    const bool suggested = m_monitorInch < 1 && m_suggestedInch > 0;
    // Priority is the stored diagonal, then the monitor's report, then DefaultMonitorInch. Stored
    // -1 with a report of 24 gives 24, which is in the list: list mode with an empty edit field.
    // Stored 15.6 is not whole, so the list shows the default entry and the edit field holds
    // "15.6" in type mode. Stored 50 is whole but absent from the list, so it is typed too.
    const double wanted = m_monitorInch >= 1 ? m_monitorInch
        : suggested                          ? m_suggestedInch
                                             : DefaultMonitorInch;
    // Only a whole diagonal is in the list; 15.6 is typed.
    const bool whole = std::floor(wanted) == wanted;
    const int index = whole ? m_diagonalList->findData(int(wanted)) : -1;
    m_diagonalList->setCurrentIndex(index >= 0 ? index
                                               : m_diagonalList->findData(DefaultMonitorInch));
    m_diagonalEdit->setText(index >= 0 ? QString() : FormatDiagonalInches(wanted));
    // This call also latches the mode buttons for the chosen mode.
    SetUseList(index >= 0);

    m_suggestionNote->setText(
        suggested ? QStringLiteral("모니터가 알려 준 크기: %1 inch").arg(m_suggestedInch)
                  : QString());
    m_suggestionNote->setVisible(suggested);
}

void CMonitorSetupDlg::showEvent(QShowEvent *event)
{
    CVmPopupDialog::showEvent(event);
    // A spontaneous show, such as restoring a minimised window, keeps what the user had chosen
    // instead of preselecting again.
    if (event->spontaneous())
        return;
    Preselect();
    // Focus goes where the mode already is, so it does not flip the mode.
    if (m_useList)
        m_diagonalList->setFocus(Qt::OtherFocusReason);
    else
        m_diagonalEdit->setFocus(Qt::OtherFocusReason);
}

void CMonitorSetupDlg::SetUseList(bool useList)
{
    m_useList = useList;
    // Before OnInitDialog only the flag is set; the buttons are latched by a later call, such as
    // the one in Preselect.
    if (m_listModeButton) {
        m_listModeButton->SetLatched(useList);
        m_typeModeButton->SetLatched(!useList);
    }
}

bool CMonitorSetupDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_diagonalList)
            SetUseList(true);
        else if (watched == m_diagonalEdit)
            SetUseList(false);
    }
    // The filter only observes; the focus event still reaches the control.
    return CVmPopupDialog::eventFilter(watched, event);
}

void CMonitorSetupDlg::OnOk()
{
    // Without controls there is nothing to read, so OK does nothing.
    if (!EnsureInitialised())
        return;
    // A list choice is always a number; only the edit field can fail to parse.
    const std::optional<double> typed = m_useList
        ? std::optional<double>(m_diagonalList->currentData().toDouble())
        : ParseDiagonalInches(m_diagonalEdit->text());
    const auto refuse = [this](const QString &text) {
        CWindowPrompts(this, QString::fromUtf8("모니터 크기"), CWindowPrompts::Look::Warning)
            .Tell(text);
    };
    if (!typed) {
        refuse(QString::fromUtf8("모니터 크기를 inch 단위의 숫자로 입력하십시오 (예: 15.6)."));
        return;
    }
    const double inches = *typed;
    const QSize pixels = ScreenDevicePixels(TargetScreen());
    // 156 for 15.6, or the diagonal of another monitor: the density would be far off.
    const double ppi = DiagonalPixelsPerInch(inches, pixels);
    // A ppi of 0 or less, as when no resolution is known, skips this check and is left to the
    // density test below.
    if (ppi > 0 && (ppi < MinPlausiblePpi || ppi > MaxPlausiblePpi)) {
        refuse(QString::fromUtf8("%1 inch는 이 모니터의 해상도 %2 × %3에서 %4 ppi가 되어 "
                                 "맞지 않습니다. 모니터 크기를 다시 확인하십시오.")
                   .arg(FormatDiagonalInches(inches))
                   .arg(pixels.width())
                   .arg(pixels.height())
                   .arg(ppi, 0, 'f', 0));
        return;
    }
    const double density = FromMonitorDiagonal(inches, pixels.width(), pixels.height());
    // The negated test catches zero, negative and NaN. The failure is only logged, and the dialog
    // stays open without a message.
    if (!(density > 0.0)) {
        qCWarning(lcMonitorSetup) << "no screen resolution to turn" << inches
                                  << "inch into a density";
        return;
    }
    // Both outputs change only on success. A cancelled dialog leaves MonitorInch at the value
    // handed in, and PixelPerMilli at its last confirmed value or 0.
    m_monitorInch = inches;
    m_pixelPerMilli = density;
    done(Confirmed);
}

void CMonitorSetupDlg::keyPressEvent(QKeyEvent *event)
{
    // Enter confirms, as on the platform's dialogs; Escape reaches reject() through the base.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOk();
        // The event is accepted, so Enter is not passed on further.
        event->accept();
        return;
    }
    CVmPopupDialog::keyPressEvent(event);
}
