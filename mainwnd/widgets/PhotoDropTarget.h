#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QUrl;
class QWidget;

// Photographs dropped on a window from a file manager: a drag with at least one local picture
// file (.jpg, .jpeg, .png, .bmp) is taken while the window can take it, and the picture files
// are handed on after the drop returns, so the program they came from is not kept waiting.
class CPhotoDropTarget : public QObject
{
    Q_OBJECT
public:
    CPhotoDropTarget(QWidget &window, std::function<bool()> canTake,
                     std::function<void(const QStringList &files)> add);

    static QStringList ImageFilesIn(const QList<QUrl> &urls);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_window;
    std::function<bool()> m_canTake;
    std::function<void(const QStringList &files)> m_add;
};
