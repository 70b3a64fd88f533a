#pragma once
// The virtual-camera frame writer: full-HD frames (1920 x 1080, 3 bytes a pixel, rows back to back)
// handed to a virtual capture device, here a v4l2loopback device, and a listener that takes frames
// from Vela's stream pipeline and writes every complete one. Free functions over process-wide state;
// nothing in the suite calls them.
//
// Threads: the pipeline's thread writes frames under the writer mutex; the other functions are for
// one controlling thread, and those that replace or remove the writer take the same mutex, so a
// frame never reaches a writer being closed. No lock is held while the pipeline waits for data.
#include <cstddef>
#include <cstdint>

namespace camwise {

constexpr int kMaxCaptureDevices = 16;
extern const char kStreamPipeName[]; // "\\.\pipe\MyPipeStreamUSB"

// Lists the video-capture devices (at most 16) and allocates the frame buffer: 1, else 0.
int initCaptureOutput();
// Closes the writer, stops the listener, frees the frame buffer: 1.
int uninitCaptureOutput();
int getCaptureDeviceCount();
// The listed name into dest (size bytes, terminator included): 1; -1 for an index outside the list;
// 0 and an empty dest when the name does not fit.
int getCaptureDeviceName(int index, char* dest, size_t size);
// Opens the virtual camera as the frame writer: 1, else 0.
int openCaptureOutput();
void closeCaptureOutput();
// One frame from rows `stride` bytes apart: 1 sent to the writer; -1 with no writer, another size,
// or a stride shorter than a row.
int writeCaptureFrame(const uint8_t* source, int stride, int width, int height);
// Starts the listener on the stream pipe; false when the pipe cannot be served.
[[nodiscard]] bool startStreamPipeListener();

} // namespace camwise
