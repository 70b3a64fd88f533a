#pragma once
// A title row: an optional icon, then the title centred on the window, then whatever the owner adds
// (buttons). The base dialog's title bar is one.
#include <QFrame>
#include <QPixmap>

class QLabel;

namespace camwise {

class CHBoxLayout;
class CTitleLabel;

class CTitleWidget : public QFrame
{
    Q_OBJECT
public:
    explicit CTitleWidget(QWidget* parent = nullptr);
    ~CTitleWidget() override;

    void SetTitle(const QString& title);
    QString GetTitle() const;
    // The title label paints the picture instead of the text.
    void SetTitlePixmap(const QPixmap& pixmap);
    void SetTitleAlignment(Qt::Alignment alignment);
    // The icon shows exactly when the pixmap is not null.
    void SetIcon(const QPixmap& pixmap);
    void AddWidget(QWidget* widget);
    void AddLayout(QLayout* layout);
    void SetContentsMargins(int left, int top, int right, int bottom);
    void SetSpacing(int spacing);

    CHBoxLayout* rowLayout() const { return m_pLayout; }
    CTitleLabel* titleLabel() const { return m_pTitleLabel; }
    QLabel* iconLabel() const { return m_pIconLabel; }

private:
    QLabel* m_pIconLabel = nullptr;
    CTitleLabel* m_pTitleLabel = nullptr;
    CHBoxLayout* m_pLayout = nullptr;
};

} // namespace camwise
