#pragma once

#include "Prompts.h"

#include <QPointer>
#include <QString>
#include <QWidget>

// Message boxes over a window, with the window's caption: an information or warning box with OK
// for what is said, a question with Yes and No for what is asked.
class CWindowPrompts : public CPrompts
{
public:
    enum class Look {
        Information,
        Warning, // a refused entry
    };

    explicit CWindowPrompts(QWidget *window, QString caption = QStringLiteral("VmEditor"),
                            Look look = Look::Information);

    void Tell(const QString &text) override;
    bool Ask(const QString &question) override;

private:
    QPointer<QWidget> m_window;
    QString m_caption;
    Look m_look;
};
