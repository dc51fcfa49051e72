#pragma once

#include <QLabel>
#include <QTimer>

// A line of news over the work area that needs no answer ("저장했습니다."); it goes by itself.
class CStatusLine : public QLabel
{
    Q_OBJECT
public:
    static constexpr int ShownMs = 6000; // how long a line stays

    explicit CStatusLine(QWidget *parent);

    void Show(const QString &text);
    // What it shows now; empty when hidden.
    QString Shown() const;
    // In the work area's bottom-left corner.
    void Place(const QRect &workArea);

private:
    QTimer m_timer;
};
