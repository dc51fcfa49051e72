/*
 * Paints a numbered page button flat on a light face. The current, pressed or checked button gets
 * blue text inside a one-pixel blue frame. The setters only store state and ask for a repaint.
 */
#include "PageNoButton.h"

#include <QPainter>

namespace {

const QColor kFace(244, 244, 246);
const QColor kMark(0, 0, 255);

} // namespace

CPageNoButton::CPageNoButton(QWidget *parent)
    : QPushButton(parent)
{
    // Enter belongs to the search box: a page button must never become the dialog's default.
    setAutoDefault(false);
    setDefault(false);
    // With no focus, Tab cannot reach the button and Space cannot trigger it.
    setFocusPolicy(Qt::NoFocus);
}

void CPageNoButton::SetPageNo(int pageNo)
{
    m_pageNo = pageNo;
    setText(QString::number(pageNo));
    update();
}

void CPageNoButton::SetCurrent(bool current)
{
    // Setting the same state again returns here and causes no repaint.
    if (m_current == current)
        return;
    m_current = current;
    update();
}

bool CPageNoButton::IsMarked() const
{
    // Because isDown() counts, a button held under the mouse shows the frame even when it is not
    // the current page.
    return m_current || isDown() || isChecked();
}

void CPageNoButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, kFace);
    const bool marked = IsMarked();
    painter.setPen(marked ? kMark : QColor(Qt::black));
    painter.setBackgroundMode(Qt::TransparentMode);
    // Draws m_pageNo rather than text(), so the painted number always matches PageNo().
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, QString::number(m_pageNo));
    if (marked) {
        // Four one-pixel strips along the inside of the edges.
        painter.fillRect(QRect(0, 0, area.width(), 1), kMark);
        // The strips lie inside rect(): on a 30×20 button they cover rows 0 and 19 and columns 0
        // and 29, so nothing is clipped.
        painter.fillRect(QRect(0, area.height() - 1, area.width(), 1), kMark);
        painter.fillRect(QRect(0, 0, 1, area.height()), kMark);
        painter.fillRect(QRect(area.width() - 1, 0, 1, area.height()), kMark);
    }
}
