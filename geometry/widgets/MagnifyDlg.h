#pragma once

#include <QBasicTimer>
#include <QCursor>
#include <QDialog>
#include <QImage>
#include <QPoint>

// The round popup that fine-positions a dropped end of the measuring line. It is 200 pixels
// across, centred on the dropped point (screen pixels), and shows the lens picture the measuring
// control built for that point: popup client pixels are lens pixels, (100, 100) the centre.
//
// The user drags the hairline (vertical for a horizontal measuring line) and releases it inside
// the circle to confirm (result 1, Position() the chosen lens pixel); releasing outside, moving
// the pointer out of the circle with the button up, or Escape cancel (result 2, Position() the
// last hairline position).
class CMagnifyDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kSize = 200;
    static constexpr int kGrabDistance = 8;
    static constexpr int kLeaveCheckMs = 100;
    enum Result { Confirmed = 1, Cancelled = 2 };

    explicit CMagnifyDlg(QWidget *owner = nullptr);

    // The picture is not owned and must outlive the popup; null draws the plain face.
    void SetLens(const QImage *lens) { m_lens = lens; }
    void SetVertical(bool vertical) { m_vertical = vertical; }
    void SetCursors(const QCursor &verticalLine, const QCursor &horizontalLine,
                    const QCursor &arrow);
    // Places the popup centred on that screen point and the hairline through its centre.
    void SetCentre(QPoint screenPoint);

    QPoint Position() const { return m_position; }
    bool IsDragging() const { return m_dragging; }
    // Whether the pointer has been seen inside the circle since the popup opened.
    bool HasBeenInside() const { return m_beenInside; }

    void reject() override { done(Cancelled); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int DistanceToHairline(QPoint point) const;
    bool Inside(QPointF point) const;
    void UpdateCursor(QPoint point);
    void PointerAt(QPointF point);

    const QImage *m_lens = nullptr;
    QImage m_ring;
    QCursor m_verticalCursor;
    QCursor m_horizontalCursor;
    QCursor m_arrowCursor;
    bool m_vertical = false;
    QPoint m_position {kSize / 2, kSize / 2};
    bool m_dragging = false;
    bool m_beenInside = false;
    QBasicTimer m_leaveTimer;
};
