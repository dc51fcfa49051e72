/*
 * Shows a styled label over its parent that hides itself when a single-shot timer runs out. Each
 * Show logs the text, sizes the label to it, raises it above its siblings and restarts the timer.
 */
#include "StatusLine.h"

#include "MainWndLog.h"

CStatusLine::CStatusLine(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("statusLine"));
    setStyleSheet(QStringLiteral(
        "QLabel { color: white; background: rgba(32, 34, 40, 200); border-radius: 4px;"
        " padding: 6px 12px; }"));
    hide();
    m_timer.setSingleShot(true);
    m_timer.setInterval(ShownMs);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
}

void CStatusLine::Show(const QString &text)
{
    qCInfo(lcMainWnd) << text;
    setText(text);
    adjustSize();
    show();
    raise();
    m_timer.start();
}

QString CStatusLine::Shown() const
{
    // Visibility is judged against the parent, so the text still counts as shown while the whole
    // window is hidden.
    return isVisibleTo(parentWidget()) ? text() : QString();
}

void CStatusLine::Place(const QRect &workArea)
{
    // bottom() is the last pixel row, so the label ends 12 pixels above the area's last row.
    move(workArea.left() + 12, workArea.bottom() - height() - 12);
}
