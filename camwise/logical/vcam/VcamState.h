#pragma once
// The virtual camera's process-wide state, shared by VirtualCamera.cpp and its test seam.
//
// Locking: `writerLock` guards the writer, the frame buffer and the listener's copy buffer; the
// pipeline's thread holds it for each block it hands over.
#include "VcamDevices.h"

#include <vela/StreamPipeLine.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace camwise {
namespace vcam {

class CListenerChild : public Vela::Base::CStreamPipeLine::CListener
{
public:
    void onStreamData(int channel, const uint8_t* data, int length) override;
};

struct State
{
    Backend backend = systemBackend();
    std::vector<std::string> names;

    std::mutex writerLock;
    std::unique_ptr<FrameSink> writer; // guarded by writerLock
    std::vector<uint8_t> frame;        // guarded by writerLock
    std::vector<uint8_t> copy;         // guarded by writerLock
    int lastChunk = 0;                 // guarded by writerLock

    // The pipeline is declared after the listener: it stops (and joins its thread) first.
    std::unique_ptr<CListenerChild> listener;
    std::unique_ptr<Vela::Base::CStreamPipeLine> pipeline;
};

State& state();

} // namespace vcam
} // namespace camwise
