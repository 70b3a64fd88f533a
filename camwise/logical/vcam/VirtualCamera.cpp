/*
 * Keeps all virtual-camera state in one function-local static. Frames arrive from
 * writeCaptureFrame or from the pipeline's thread through CListenerChild, and both paths write
 * under writerLock. A frame is written only after initCaptureOutput has allocated the buffer and
 * openCaptureOutput has installed a writer.
 */
#include "VirtualCamera.h"

#include "VcamState.h"

#include <cstring>
#include <new>

namespace camwise {

const char kStreamPipeName[] = "\\\\.\\pipe\\MyPipeStreamUSB";

namespace vcam {

State& state()
{
    static State s;
    return s;
}

namespace {

// Copies the frame row by row into the packed buffer and drops any padding past kFrameRow. For
// example, a stride of 5,888 skips 128 bytes at the end of each row. Callers must hold writerLock.
int writeFrameLocked(State& s, const uint8_t* source, int stride, int width, int height)
{
    if (!s.writer || width != kFrameWidth || height != kFrameHeight || !source || stride < kFrameRow ||
        s.frame.size() != kFrameBytes)
        return -1;
    std::memset(s.frame.data(), 0, kFrameBytes);
    for (int row = 0; row < kFrameHeight; ++row)
        std::memcpy(s.frame.data() + size_t(row) * kFrameRow, source + size_t(row) * size_t(stride),
                    kFrameRow);
    s.writer->write(s.frame.data(), kFrameBytes);
    return 1;
}

} // namespace

void CListenerChild::onStreamData(int, const uint8_t* data, int length)
{
    if (length < 0)
        return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.writerLock);
    // The copy buffer grows to the largest block seen and is never shrunk here.
    if (s.copy.size() < size_t(length))
        s.copy.resize(size_t(length));
    std::memset(s.copy.data(), 0, size_t(length));
    if (length > 0)
        std::memcpy(s.copy.data(), data, size_t(length));
    s.lastChunk = length;
    // Only blocks of exactly one frame are written; shorter or longer blocks only update
    // lastChunk.
    if (size_t(length) == kFrameBytes)
        writeFrameLocked(s, s.copy.data(), kFrameRow, kFrameWidth, kFrameHeight);
}

} // namespace vcam

using namespace vcam;

int initCaptureOutput()
{
    State& s = state();
    std::vector<VideoNode> nodes;
    if (!s.backend.list || s.backend.list(nodes) < 0)
        return 0;
    s.names.clear();
    for (const VideoNode& n : nodes)
        if (n.capture && int(s.names.size()) < kMaxCaptureDevices)
            s.names.push_back(n.path.substr(0, 512));
    std::lock_guard<std::mutex> lock(s.writerLock);
    try {
        s.frame.assign(kFrameBytes, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int uninitCaptureOutput()
{
    State& s = state();
    // The pipeline's thread is stopped before the listener it calls goes.
    s.pipeline.reset();
    s.listener.reset();
    std::lock_guard<std::mutex> lock(s.writerLock);
    s.writer.reset();
    std::vector<uint8_t>().swap(s.frame);
    std::vector<uint8_t>().swap(s.copy);
    return 1;
}

int getCaptureDeviceCount()
{
    return int(state().names.size());
}

int getCaptureDeviceName(int index, char* dest, size_t size)
{
    const State& s = state();
    if (index < 0 || index >= int(s.names.size()))
        return -1;
    const std::string& name = s.names[size_t(index)];
    // A null or empty destination reports 0 and is left untouched.
    if (!dest || size == 0)
        return 0;
    // For example, a 10-character name needs a size of at least 11.
    if (name.size() + 1 > size) {
        dest[0] = 0;
        return 0;
    }
    std::memcpy(dest, name.c_str(), name.size() + 1);
    return 1;
}

int openCaptureOutput()
{
    // Any earlier writer is dropped first, so a failed open leaves no writer.
    closeCaptureOutput();
    State& s = state();
    std::vector<VideoNode> nodes;
    if (!s.backend.list || s.backend.list(nodes) < 0)
        return 0;
    for (const VideoNode& n : nodes) {
        if (!isVirtualCamera(n))
            continue;
        // The first virtual camera ends the search, taken or not.
        std::unique_ptr<FrameSink> sink = s.backend.open ? s.backend.open(n) : nullptr;
        if (!sink || !sink->init())
            return 0;
        std::lock_guard<std::mutex> lock(s.writerLock);
        s.writer = std::move(sink);
        return 1;
    }
    return 0;
}

void closeCaptureOutput()
{
    State& s = state();
    std::unique_ptr<FrameSink> old;
    {
        std::lock_guard<std::mutex> lock(s.writerLock);
        // The writer is moved out under the lock and destroyed only after the lock is released, so
        // closing the device does not hold up the pipeline's thread.
        old = std::move(s.writer);
    }
}

int writeCaptureFrame(const uint8_t* source, int stride, int width, int height)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.writerLock);
    return writeFrameLocked(s, source, stride, width, height);
}

bool startStreamPipeListener()
{
    State& s = state();
    // A pipeline that is already listening is kept. Otherwise the old pipeline is stopped before
    // its listener is replaced.
    if (s.pipeline && s.pipeline->isListening())
        return true;
    s.pipeline.reset();
    s.listener = std::make_unique<CListenerChild>();
    s.pipeline = std::make_unique<Vela::Base::CStreamPipeLine>(
        kStreamPipeName, Vela::Base::CStreamPipeLine::ModeMessages, s.listener.get());
    return s.pipeline->isListening();
}

} // namespace camwise
