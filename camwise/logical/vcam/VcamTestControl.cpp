/*
 * Lets tests swap the device backend in the shared state, read the last block length under the
 * writer lock, and learn the pipe's socket path.
 */
#include "VcamTestControl.h"

#include "VcamState.h"
#include "VirtualCamera.h"

namespace camwise {
namespace vcam {
namespace test {

void InstallBackend(Backend backend)
{
    state().backend = std::move(backend);
}

void ResetBackend()
{
    state().backend = systemBackend();
}

int LastChunkLength()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.writerLock);
    return s.lastChunk;
}

std::string PipePath()
{
    return Vela::Base::CStreamPipeLine::socketPath(kStreamPipeName);
}

} // namespace test
} // namespace vcam
} // namespace camwise
