// The four per-window stream objects of the preview area.
#include "PreviewContainerFrame.h"

namespace camwise {

void PreviewContainerFrame::createPreviewBases()
{
    // The stream objects come from the player library's wrapper, which is not part of this build yet:
    // getPreviewBase answers null for every window until it is wired here.
    for (PreviewBase*& base : m_pPreviewBase) {
        base = nullptr;
    }
}

void PreviewContainerFrame::destroyPreviewBases()
{
    for (PreviewBase*& base : m_pPreviewBase) {
        base = nullptr;
    }
}

} // namespace camwise
