#pragma once
// A combo box that remembers which entry was current when the user pressed on it, so that a page
// refusing the new choice can put the previous entry back.
#include <QComboBox>

namespace camwise {

class CComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CComboBox(QWidget* parent = nullptr);
    ~CComboBox() override;

    // The current index at the last left-button press; -1 before any.
    int getPressIndex() const { return m_iPressIndex; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_iPressIndex = -1;
};

} // namespace camwise
