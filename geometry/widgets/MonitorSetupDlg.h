#pragma once

#include "ScreenCalibration.h"
#include "VmPopupDialog.h"

#include <QPointer>

#include <functional>

class CUbImgButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QScreen;

// The monitor-size dialog: the user picks the monitor's diagonal from a list of 9 to 40 inches
// or types it ("15.6" or "15,6" too), and the dialog turns it into a density for the monitor it
// was given (device pixels per millimetre, the same on both axes). A typed diagonal that is no
// number, or that gives that monitor's resolution an implausible density, is refused with a
// message saying why. It never reads or writes the stored diagonal
// itself; the caller hands in the stored one with SetMonitorInch and saves the confirmed one.
//
// It shows the calibration in force (densities, how it was made, the monitor) under the choices.
//
// Results: Confirmed (1) with MonitorInch() and PixelPerMilli() set, Cancelled (2) from the
// cancel button, Escape or the close cross, SetByCard (3) when the user prefers the card,
// SetByRuler (4) when the user prefers a ruler.
class CMonitorSetupDlg : public CVmPopupDialog
{
    Q_OBJECT
public:
    static constexpr int kBackgroundId = 272;
    static constexpr int kListModeId = 1099;
    static constexpr int kTypeModeId = 1100;
    static constexpr int kDiagonalListId = 1102;
    static constexpr int kDiagonalEditId = 1026;
    static constexpr int kByCardId = 1115;
    static constexpr int kByRulerId = 1116;
    static constexpr int kOkId = 1011;
    static constexpr int kCancelId = 1010;
    static constexpr int kListModeBitmap = 277;
    static constexpr int kTypeModeBitmap = 278;
    static constexpr int kByCardBitmap = 274;
    static constexpr int kByRulerBitmap = 275;
    static constexpr int kOkBitmap = 279;
    static constexpr int kCancelBitmap = 273;
    static constexpr int kSmallestInch = 9;
    static constexpr int kLargestInch = 40;

    enum Result { Confirmed = 1, Cancelled = 2, SetByCard = 3, SetByRuler = 4 };

    // The density is computed for screen's resolution: the monitor the calibration is for,
    // which need not be the primary one. Without a screen the dialog's own is used.
    explicit CMonitorSetupDlg(QScreen *screen = nullptr, QWidget *parent = nullptr);

    void SetScreen(QScreen *screen);
    QScreen *TargetScreen() const;

    // In: the stored diagonal, or less than 1 for none. Out: the confirmed diagonal.
    void SetMonitorInch(double inches) { m_monitorInch = inches; }
    double MonitorInch() const { return m_monitorInch; }
    // Out: device pixels per millimetre from the confirmed diagonal; 0 until confirmed.
    double PixelPerMilli() const { return m_pixelPerMilli; }
    // True while the diagonal comes from the list, false while it comes from the edit field.
    bool UseList() const { return m_useList; }
    void SetUseList(bool useList);

    // The diagonal the monitor reports about itself, preselected when nothing is stored; 0 for
    // none. Taken from the screen by SetScreen; settable so a caller can override the report.
    int SuggestedInch() const { return m_suggestedInch; }
    void SetSuggestedInch(int inches) { m_suggestedInch = inches; }

    void OnOk();
    void OnByCard() { done(SetByCard); }
    void OnByRuler() { done(SetByRuler); }
    // The calibration in force, shown under the choices.
    void SetCalibrationInForce(const ScreenCalibration &inForce);

    CUbImgButton *ListModeButton() const { return m_listModeButton; }
    CUbImgButton *TypeModeButton() const { return m_typeModeButton; }
    QComboBox *DiagonalList() const { return m_diagonalList; }
    QLineEdit *DiagonalEdit() const { return m_diagonalEdit; }
    CUbImgButton *ByCardButton() const { return m_byCardButton; }
    CUbImgButton *ByRulerButton() const { return m_byRulerButton; }
    QLabel *InForceNote() const { return m_inForceNote; }
    CUbImgButton *OkButton() const { return m_okButton; }
    CUbImgButton *CancelButton() const { return m_cancelButton; }
    QLabel *SuggestionNote() const { return m_suggestionNote; }

public slots:
    void reject() override { done(Cancelled); }

protected:
    bool OnInitDialog() override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CUbImgButton *MakeButton(int id, int bitmap, QPoint at, const char *name);
    void Preselect();

    QPointer<QScreen> m_screen; // a monitor can be unplugged while the dialog is open
    double m_monitorInch = -1;
    int m_suggestedInch = 0;
    double m_pixelPerMilli = 0.0;
    bool m_useList = true;
    CUbImgButton *m_listModeButton = nullptr;
    CUbImgButton *m_typeModeButton = nullptr;
    QComboBox *m_diagonalList = nullptr;
    QLineEdit *m_diagonalEdit = nullptr;
    CUbImgButton *m_byCardButton = nullptr;
    CUbImgButton *m_byRulerButton = nullptr;
    QLabel *m_inForceNote = nullptr;
    ScreenCalibration m_inForce;
    CUbImgButton *m_okButton = nullptr;
    CUbImgButton *m_cancelButton = nullptr;
    QLabel *m_suggestionNote = nullptr;
};
