#pragma once
// A slider that paints its own round handle and can show its value as a tool tip over the handle.
// Any accepted press, on the groove or on the handle, first puts the handle's centre under the
// pointer and then starts an ordinary drag.
#include <QRect>
#include <QSlider>

namespace camwise {

class WebCamCSlider : public QSlider
{
    Q_OBJECT
public:
    explicit WebCamCSlider(QWidget* parent = nullptr);
    WebCamCSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~WebCamCSlider() override;

    void setShowToolTip(int show);
    bool showToolTip() const { return m_bShowToolTip; }
    // The handle's rectangle at the last paint.
    QRect handleRect() const { return m_handleRect; }

signals:
    void SignalValueChangedReleased(int iValue);
    void SignalPressed();
    void SignalReleased();

public slots:
    // Shows the value as a tool tip just below the top of the handle, when enabled.
    void OnShowToolTip(int iValue);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bShowToolTip = false;
    int m_iPressValue = -1;
    bool m_bHovered = false;
    QRect m_handleRect;
};

} // namespace camwise
