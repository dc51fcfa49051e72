#pragma once

#include <QPushButton>

// One numbered button of the item browser's page bar. It paints itself on the popup's face
// colour: the number in black, or in blue inside a one-pixel blue frame when it shows the
// current page or is pressed.
class CPageNoButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CPageNoButton(QWidget *parent = nullptr);

    int PageNo() const { return m_pageNo; }
    void SetPageNo(int pageNo);
    bool IsCurrent() const { return m_current; }
    void SetCurrent(bool current);

    // True when the next paint draws the blue marking.
    bool IsMarked() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_pageNo = 0;
    bool m_current = false;
};
