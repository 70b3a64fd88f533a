#pragma once
// Rounded progress bar. The percentage text is drawn at the right when the bar is tall enough;
// urgent bars use the skin's accent colour, others a calm green.
#include "quillet/QuilletExport.h"
#include <QProgressBar>

namespace quillet {

class QUILLET_API CIconTextProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit CIconTextProgressBar(QWidget* parent = nullptr);
    ~CIconTextProgressBar() override;

    // 0 to 100 (clamped), mapped onto the bar's range.
    void setPercentage(float percentage);
    float percentage() const;
    void setUrgent(bool urgent);
    [[nodiscard]] bool isUrgent() const { return m_bUrgent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bUrgent = false;
};

} // namespace quillet

using quillet::CIconTextProgressBar;
