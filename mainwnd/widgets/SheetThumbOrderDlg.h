#pragma once

#include "Thumb.h"
#include "VmSheetDlg.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QStringList>

#include <vector>

class CUbImgButton;
class CVmThumbOrderCtrl;

// The image order sheet laid over the main window's work area: the thumbnail order grid on the
// right, a large preview of the photograph last pressed on the left with arrows that step
// through the photographs in product order, and in the header the photo count and the restore,
// cancel and OK buttons. OK (or Enter) emits closed(true) with Order() ready; cancel (or Escape)
// emits closed(false). The product itself is never touched here.
class CSheetThumbOrderDlg : public CVmSheetDlg
{
    Q_OBJECT
public:
    static constexpr int kCancelId = 1010;
    static constexpr int kOkId = 1011;
    static constexpr int kRestoreId = 1098;
    static constexpr int kHeaderTile = 160;
    static constexpr int kHintBitmap = 244;
    static constexpr int kPreviousArrow = 303; // PNG
    static constexpr int kNextArrow = 302; // PNG
    static constexpr int kHeaderHeight = 37;
    static constexpr QRect kPreviewRect {15, kHeaderHeight + 15, 407, 307};
    static constexpr int kNumberBand = 37; // the preview's number band at its bottom
    static constexpr int kGridGap = 10; // between the preview and the grid

    // thumbs: one per photograph in product order (photo index i at i); photoPaths: the working
    // file of each photograph, for the preview.
    CSheetThumbOrderDlg(std::vector<CThumb> thumbs, QStringList photoPaths,
                        QWidget *parent = nullptr);
    ~CSheetThumbOrderDlg() override;

    // order[n] is the photo index of the thumbnail at grid position n.
    std::vector<int> Order() const;

    CVmThumbOrderCtrl *Grid() const { return m_grid; }
    CUbImgButton *Button(int id) const;
    QString CountText() const;
    int PreviewIndex() const { return m_previewIndex; }
    const QImage &PreviewImage() const { return m_preview; }
    // The rectangles of the two arrows in sheet coordinates.
    QRect PreviousArrowRect() const;
    QRect NextArrowRect() const;

    // Shows photograph `photoIndex` (product order) in the preview; false when there is no such
    // photograph. A file that cannot be decoded leaves the picture empty but shows the number.
    bool ShowPreview(int photoIndex);
    void OnOK();
    void OnCancel();
    // The product's order again, with nothing selected.
    void OnRestore();

protected:
    bool OnInitDialog() override;
    void Layout() override;
    void Draw(QPainter &painter) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Arrow { None, Previous, Next };

    Arrow ArrowAt(QPoint point) const;
    QRect ImagePart() const;

    std::vector<CThumb> m_original; // product order, for restore
    QStringList m_paths;
    CVmThumbOrderCtrl *m_grid = nullptr;
    QImage m_headerTile;
    QImage m_hint;
    QImage m_previousArrow;
    QImage m_nextArrow;
    QImage m_preview;
    int m_previewIndex = -1;
    Arrow m_pressedArrow = Arrow::None;
};
