// The four per-window stream objects of the preview area.
#include "PreviewBase.h"
#include "PreviewContainerFrame.h"

namespace camwise {

void PreviewContainerFrame::createPreviewBases()
{
    for (int i = 0; i < kWindowCount; ++i) {
        m_pPreviewBase[i] = std::make_unique<PreviewBase>();
        m_pPreviewBase[i]->setWindow(i + 1);
    }
}

void PreviewContainerFrame::destroyPreviewBases()
{
    // Before the tiles go: a stream's player may still draw into its window until it stops.
    for (std::unique_ptr<PreviewBase>& base : m_pPreviewBase) {
        base.reset();
    }
}

} // namespace camwise
