#pragma once

#include "Publication.h"
#include "VmPopupDialog.h"

class CUbImgButton;
class QButtonGroup;
class QCheckBox;
class QKeyEvent;
class QRadioButton;

// The save options asked before every save to the service: the product's visibility and
// whether it is also announced on Facebook. exec() gives 1 for OK and 2 for Cancel (Escape and
// the close cross cancel too).
//
// The defaults come from the "SaveOptions" group of the program's settings (SetPublication
// replaces the visibility for a product that has one), which only an administrator fills in; the
// dialog never writes them. Without the group the dialog opens with "공개" chosen and Facebook off.
// With the group but no readable "PublicType" (or one naming no visibility) no visibility is
// chosen, and OK without a choice gives Publication::Unknown, which the description records as
// temporarily saved.
class CSave2Dlg : public CVmPopupDialog
{
    Q_OBJECT
public:
    static constexpr int kBackgroundId = 324;
    static constexpr int kPublicId = 1120;
    static constexpr int kPrivateId = 1121;
    static constexpr int kTemporaryId = 1122;
    static constexpr int kFacebookId = 1100;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;
    static constexpr int kOkStrip = 226;
    static constexpr int kCancelStrip = 225;

    // Reads "PublicType" and "FacebookSave" from the settings' "SaveOptions" group as described
    // (never writes them).
    explicit CSave2Dlg(QWidget *parent = nullptr);

    // After exec() == 1: the visibility chosen; with none chosen the stored default (Unknown when
    // there was none).
    Publication ChosenPublication() const;
    // The social check box.
    bool PostToFacebook() const;

    // Chooses the visibility the product has instead of the stored default; Unknown changes
    // nothing.
    void SetPublication(Publication publication);
    // The radio button of a visibility; null for Unknown.
    QRadioButton *VisibilityButton(Publication publication) const;
    QCheckBox *FacebookBox() const { return m_facebookBox; }
    CUbImgButton *OkButton() const { return m_okButton; }
    CUbImgButton *CancelButton() const { return m_cancelButton; }

    void OnOK();
    void reject() override { done(kCancelId); }

protected:
    bool OnInitDialog() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ReadDefaults();

    Publication m_publication = Publication::Public;
    bool m_facebook = false;

    QButtonGroup *m_visibility = nullptr;
    QCheckBox *m_facebookBox = nullptr;
    CUbImgButton *m_okButton = nullptr;
    CUbImgButton *m_cancelButton = nullptr;
};
