#pragma once
// What the dialog's helper program (HelperMain.cpp) and the library that starts it
// (HelperProcess.h) say to each other. The helper is started as "PemberlyDialog KIND PID BOUND":
// KIND "video" or "audio", PID the caller's process (its parent), BOUND the milliseconds it may take
// to show its dialog before it ends itself; with the write end of a pipe as its descriptor
// kAnswerFd, whose other end only the library reads, and its descriptor 2 another pipe to the
// library (HelperLog.h). On it the helper writes kShown once its dialog is on the screen, then,
// when the dialog is closed, kAnswer, the chosen name's length in UTF-8 bytes (4 bytes,
// least significant first; 0: nothing chosen) and the name, and ends. Anything else, or the pipe's
// end before a whole answer, is no answer.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace pemberly {
namespace helper {

// The program's file name, in the folder of the library's own file.
constexpr char kProgram[] = "PemberlyDialog";
constexpr char kVideoArgument[] = "video";
constexpr char kAudioArgument[] = "audio";

constexpr int kAnswerFd = 3;
// The helper's own bound is the library's and this: while the caller lives, the caller's ends it.
constexpr std::chrono::milliseconds kOwnBoundSlack{2000};
constexpr char kShown = 'S';
constexpr char kAnswer = 'A';
constexpr size_t kLengthBytes = 4;
// Far past any device name; a longer one is no answer.
constexpr uint32_t kMaxNameBytes = 64 * 1024;

} // namespace helper
} // namespace pemberly
