#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

// Under X11 a modal window hidden before the window manager focused it (a quick download's
// progress, say) leaves the keyboard focus on the window below while Qt counts no window active:
// that window's shortcuts stay dead until the user clicks it. Watching the application's
// windows, this hands the activation back to the window the user is left with: the modal one on
// top, or `owner`; not when the user had gone to another window while the modal one was up.
class CActivationKeeper : public QObject
{
    Q_OBJECT
public:
    // Watches the whole application from now on; ends with `owner`.
    explicit CActivationKeeper(QWidget *owner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ActivateWhatIsLeft();

    QPointer<QWidget> m_owner;
    // Modal windows up, and when those of them that lost the activation lost it (milliseconds
    // of a monotonic clock); only compared, never used.
    QSet<const QObject *> m_shownModal;
    QHash<const QObject *, qint64> m_deactivatedAt;
};
