#pragma once
// Title bar of the uninstaller's pages: drags the window (Quillet's title frame) and carries the
// close button at its right end.
#include "quillet/CFancyTitle.h"

class QPushButton;

namespace appinstaller {

class CustomTitleWidget : public CFancyTitle
{
    Q_OBJECT
public:
    explicit CustomTitleWidget(QWidget* parent = nullptr);

signals:
    void signalClose();

private:
    QPushButton* m_pClosePushbutton = nullptr;
};

} // namespace appinstaller
