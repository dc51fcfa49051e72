#include "ActivationKeeper.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>

namespace {

// A deactivation this close to the hide is the window system's doing around the hide, not the
// user going elsewhere.
constexpr qint64 kAroundTheHideMs = 500;
// The X11 platform takes a focus loss for final only after 400 ms without a window of the
// program gaining it; an activation given before then is taken back.
constexpr int kFocusSettledMs = 600;

qint64 NowMs()
{
    return QDeadlineTimer::current().deadline();
}

} // namespace

CActivationKeeper::CActivationKeeper(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
{
    qApp->installEventFilter(this);
}

bool CActivationKeeper::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Destroy:
        break;
    default:
        return false;
    }
    const auto *window = qobject_cast<const QWidget *>(watched);
    if (!window || !window->isWindow())
        return false;
    switch (event->type()) {
    case QEvent::Show:
        if (window->isModal())
            m_shownModal.insert(window);
        m_deactivatedAt.remove(window);
        break;
    case QEvent::WindowActivate:
        m_deactivatedAt.remove(window);
        break;
    case QEvent::WindowDeactivate:
        if (m_shownModal.contains(window))
            m_deactivatedAt.insert(window, NowMs());
        break;
    case QEvent::Hide: {
        const qint64 deactivatedAt = m_deactivatedAt.take(window);
        const bool userLeft = deactivatedAt > 0 && NowMs() - deactivatedAt > kAroundTheHideMs;
        if (m_shownModal.remove(window) && !userLeft)
            QTimer::singleShot(kFocusSettledMs, this, &CActivationKeeper::ActivateWhatIsLeft);
        break;
    }
    default:
        m_shownModal.remove(window);
        m_deactivatedAt.remove(window);
        break;
    }
    return false;
}

void CActivationKeeper::ActivateWhatIsLeft()
{
    if (QApplication::activeWindow())
        return;
    QWidget *left = QApplication::activeModalWidget();
    if (!left)
        left = m_owner;
    if (!left || !left->isVisible() || left->isMinimized())
        return;
    // The window manager may hold the focus there already and then tells nothing: asking it is
    // not enough, Qt must count the window active too.
    left->activateWindow();
    QApplication::setActiveWindow(left);
}
