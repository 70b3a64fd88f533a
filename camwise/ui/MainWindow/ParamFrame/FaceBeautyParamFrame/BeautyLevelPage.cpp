#include "BeautyLevelPage.h"

#include <QScrollArea>
#include <QScrollBar>

#include "devices/UsbDev.h"

namespace camwise {

namespace {
const int kScrollBarHeight = 200;
} // namespace

BeautyLevelPage::BeautyLevelPage(QWidget* parent) : QWidget(parent) {}

BeautyLevelPage::~BeautyLevelPage() = default;

void BeautyLevelPage::initRows(Setup setup)
{
    m_rows = std::make_unique<beautypage::LevelRows>(std::move(setup.rows), setup.resetBtn, setup.table);
    // Ranges first: a page cleared before them would leave the sliders of the 100 rows at the slider's
    // own maximum of 99 beside "100" in their boxes.
    m_rows->setUp(setup.captions, this);
    UsbDev* dev = beautypage::windowOneCamera();
    if (!dev || !dev->isPreviewing()) {
        onClearUIAllParam();
    }
    setup.scrollArea->verticalScrollBar()->setStyleSheet(QLatin1String(setup.scrollBarStyle));
    setup.scrollArea->verticalScrollBar()->setFixedHeight(kScrollBarHeight);
}

void BeautyLevelPage::onClearUIAllParam()
{
    m_rows->clear();
}

} // namespace camwise
