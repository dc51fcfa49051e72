#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

// Answers the message boxes the code under test opens, as a user would: each box's text is
// kept (questions, with Yes and No, apart from messages) and its button pressed once the box is
// up. While one exists, no box waits for a hand that never comes.
class DialogAnswerer : public QObject
{
public:
    DialogAnswerer() { qApp->installEventFilter(this); }
    ~DialogAnswerer() override { qApp->removeEventFilter(this); }
    DialogAnswerer(const DialogAnswerer &) = delete;
    DialogAnswerer &operator=(const DialogAnswerer &) = delete;

    bool answerYes = true;
    QStringList questions;
    QStringList messages;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(object)) {
                // Pressed from the box's own event loop, once it runs.
                QPointer<QMessageBox> guard(box);
                QMetaObject::invokeMethod(
                    this, [this, guard] { Answer(guard); }, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(object, event);
    }

private:
    void Answer(QMessageBox *box)
    {
        if (!box || !box->isVisible())
            return;
        if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
            questions.append(box->text());
            QAbstractButton *no = box->button(QMessageBox::No);
            (answerYes || !no ? yes : no)->click();
            return;
        }
        messages.append(box->text());
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }
};
