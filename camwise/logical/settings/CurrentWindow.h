#pragma once
// The process-wide current window number (1 to 4) that every page reads: the preview window whose
// camera the parameter pages show and set.
//
// Written only on the GUI thread, by the source buttons (SourceBtnFrame::onSourceBtnClicked), and read
// without a lock on any thread (GUI, device-refresh threads, pool tasks): it is atomic, so a reader
// sees the old or the new value.
namespace camwise {

// The current window number: 1 before any choice, then 1 to 4. No check, no side effect.
int getCurrentSource();
// Makes window the current one, unchecked; false when it already was. GUI thread only.
[[nodiscard]] bool setCurrentSource(int window);

} // namespace camwise
