#pragma once
// A title that is centred on its parent widget rather than on itself, as long as it fits: a title
// row with buttons on one side still shows its title in the middle of the window. The label paints
// the title itself; QLabel's own text stays empty.
#include <QLabel>

namespace camwise {

class CTitleLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CTitleLabel(QWidget* parent = nullptr);
    ~CTitleLabel() override;

    // Stores the title, makes it the tool tip and repaints.
    void SetText(const QString& text);
    QString GetText() const { return m_strTitle; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strTitle;
};

} // namespace camwise
