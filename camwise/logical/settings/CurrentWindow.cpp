#include "CurrentWindow.h"

#include <atomic>

namespace camwise {

namespace {
std::atomic<int> g_currentSource{1};
} // namespace

int getCurrentSource()
{
    return g_currentSource.load();
}

bool setCurrentSource(int window)
{
    // One writer (the GUI thread): a plain compare, then the store, is enough.
    if (window == g_currentSource.load()) {
        return false;
    }
    g_currentSource.store(window);
    return true;
}

} // namespace camwise
