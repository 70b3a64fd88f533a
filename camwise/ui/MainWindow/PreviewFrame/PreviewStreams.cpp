// The four per-window stream objects of the preview area.
#include "PreviewBase.h"
#include "PreviewContainerFrame.h"

namespace camwise {

void PreviewContainerFrame::createPreviewBases()
{
    for (int i = 0; i < kWindowCount; ++i) {
        m_pPreviewBase[i] = new PreviewBase();
        m_pPreviewBase[i]->setWindow(i + 1);
    }
}

void PreviewContainerFrame::destroyPreviewBases()
{
    for (PreviewBase*& base : m_pPreviewBase) {
        delete base;
        base = nullptr;
    }
}

} // namespace camwise
