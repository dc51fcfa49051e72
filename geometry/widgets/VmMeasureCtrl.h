#pragma once

#include <QCursor>
#include <QImage>
#include <QPointF>
#include <QTransform>
#include <QWidget>

#include <functional>

class CMagnifyDlg;

// The photograph with one measuring line that always lies along the middle row (horizontal
// line) or the middle column (vertical line) of the client area.
//
// Coordinates: image pixels of the decoded photograph file and client pixels of this control.
// ViewMatrix maps image to client (scale, rotation, translation), InverseMatrix back. Example: a
// 1000 x 500 photograph fitted into 800 x 600 is scaled by 0.8 and moved down 100 pixels, so
// client (266, 300) is image (332.5, 250).
//
// The two measuring points EndA and EndB are kept in image pixels; only their coordinate along
// the line matters. LineA and LineB, the ends of the line as drawn, are those points moved onto
// the middle row or column, in image pixels; they are what a measurement reports.
class CVmMeasureCtrl : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kControlId = 4097;
    static constexpr int kGrabDistance = 8;
    static constexpr int kLensSize = 200;
    static constexpr int kLensMagnification = 10;
    static constexpr int kPixelsPerDegree = 3;
    enum Mode { ModeMeasure = 1, ModeRotate = 4 };
    enum DragTarget { DragEndA = 1, DragEndB = 2, DragRotate = 3, DragNothing = 4 };

    explicit CVmMeasureCtrl(QWidget *parent = nullptr);
    ~CVmMeasureCtrl() override;

    // Decodes the photograph file; false leaves the control empty (grey background only).
    bool LoadImage(const QString &path);
    void SetImage(const QImage &image);
    bool HasImage() const { return !m_image.isNull(); }
    QSize ImageSize() const { return m_image.size(); }

    const QTransform &ViewMatrix() const { return m_view; }
    const QTransform &InverseMatrix() const { return m_inverse; }
    double Zoom() const { return m_zoom; }
    bool FitMode() const { return m_fitMode; }
    // Degrees turned since the last fit, clockwise positive.
    double Rotation() const { return m_rotation; }

    int Mode() const { return m_mode; }
    void SetMode(int mode);
    bool IsVertical() const { return m_vertical; }
    // Changing the orientation resets the line.
    void SetVertical(bool vertical);

    QPointF EndA() const { return m_endA; }
    QPointF EndB() const { return m_endB; }
    QPointF LineA() const { return m_lineA; }
    QPointF LineB() const { return m_lineB; }
    // The drawn line's length in image pixels.
    double LineLength() const;
    QString LabelText() const;

    // Shows an earlier line: the view turns so that the line lies along the middle row (or
    // column) with its middle at the client centre. Applied once the control has a size.
    void ShowLine(QPointF start, QPointF end);
    // The length the user typed for this line (unit 1 mm, 2 inch); 0 for none. The label then
    // also shows it and the scale it implies.
    void SetKnownLength(double length, int unit);

    // Fits the photograph to the client area; the measuring points keep their image positions.
    void Fit();
    // The slider's zoom factor, applied about the image point under the client centre.
    void SetZoom(double zoom);
    // Turns the view about the image point under the client centre and resets the line.
    void Rotate(double degrees);
    // Puts the measuring points at one and two thirds of the middle row (or column).
    void ResetLine();
    // Moves the grabbed, or last grabbed, end along the line by that many image pixels;
    // false when no end was grabbed yet.
    bool NudgeEnd(double imagePixels);

    QRect RotateHandleRect() const;
    bool IsDragging() const { return m_dragging; }
    int DragTarget() const { return m_dragTarget; }
    // The lens of the current or last drag: picture, image-to-lens mapping and client place.
    const QImage &Lens() const { return m_lens; }
    const QTransform &LensMatrix() const { return m_lensMatrix; }
    QRect LensRect() const { return m_lensRect; }

    // Runs the magnifier for a dropped end; returns its result. Tests answer it themselves.
    std::function<int(CMagnifyDlg &)> runMagnifier;

signals:
    // After a fit or a zoom, with the new factor.
    void zoomChanged(double zoom);
    void lineChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void SetView(const QTransform &view);
    // The client centre in whole pixels, the point zoom and rotation turn about.
    QPointF Centre() const;
    // Screen points of EndA and EndB.
    QPointF ScreenA() const { return m_view.map(m_endA); }
    QPointF ScreenB() const { return m_view.map(m_endB); }
    void UpdateLine();
    void ApplyPendingLine();
    int HitEnd(QPointF point) const;
    bool OnRotateHandle(QPoint point) const;
    void UpdateCursor(QPointF point);
    // Builds the lens for the image point under a client point, limited to the image.
    bool BuildLens(QPointF clientPoint, bool hairline);
    void PlaceLens(QPointF clientPoint);
    void Drop(QPointF clientPoint);
    void CancelDrag();
    QPointF &GrabbedEnd();

    QImage m_image;
    QTransform m_view;
    QTransform m_inverse;
    double m_zoom = 1.0;
    bool m_fitMode = true;
    double m_rotation = 0;
    int m_mode = ModeMeasure;
    bool m_vertical = false;
    QPointF m_endA;
    QPointF m_endB;
    QPointF m_lineA;
    QPointF m_lineB;
    bool m_lineReady = false;
    // The line is still where a reset put it: a resize lays it again rather than keeping
    // points chosen for another client size (the owner sizes the sheet after creating it).
    bool m_lineIsDefault = false;
    bool m_hasPendingLine = false;
    QPointF m_pendingStart;
    QPointF m_pendingEnd;
    double m_knownLength = 0;
    int m_knownUnit = 1;

    bool m_dragging = false;
    int m_dragTarget = DragNothing;
    int m_lastGrabbed = 0; // DragEndA, DragEndB, or 0 before the first grab
    QPointF m_pressPoint;
    QPointF m_lastPoint;
    // Client offset from the pointer to the grabbed end along the line: the end does not jump
    // to the pointer, and nothing depends on moving the pointer (not every window system can).
    QPointF m_grabOffset;
    QPointF m_endAtPress;

    QImage m_lens;
    QTransform m_lensMatrix;
    QRect m_lensRect;
    bool m_showLens = false;

    QImage m_rotateHandle;
    QImage m_ring;
    QCursor m_verticalCursor;
    QCursor m_horizontalCursor;
};
