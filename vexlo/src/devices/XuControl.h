#pragma once
// Requests to the camera's extension unit, and the fixed requests built on them.
#include "vexlo.h"

#include <cstddef>
#include <cstdint>

namespace vexlo {

constexpr uint16_t kCommandLength = 11; // selector 2 and the text selectors
constexpr uint8_t kCommandSelector = 2;
constexpr int kXuRetryDelayMs = 200;

// Up to `tries` requests; a "not found" answer ends at once. 1 on success.
int XUControl(VexloCamera* camera, uint8_t selector, uint8_t* data, uint16_t length, bool set, int tries);

// A record that names a camera: pDev set and check its bitwise NOT.
bool isValidCamera(const UvcDevInst* inst);
uintptr_t cameraCheck(const VexloCamera* camera);

// An 11-byte command on selector 2: the bytes given, the rest zero; debug "XUControl error" on 0.
int sendCommand(VexloCamera* camera, const uint8_t* bytes, size_t n, int tries);

// The mode requests of the updaters.
int sendDriveModeRequest(VexloCamera* camera);  // "RESET"
int sendSerialModeRequest(VexloCamera* camera); // "COMUPDATE"
int sendHidModeRequest(VexloCamera* camera);    // "HU"
int sendDfuModeRequest(VexloCamera* camera, bool wholeFlash);
int sendCommitRequest(VexloCamera* camera);
int sendRebootRequest(VexloCamera* camera);

// The identification request: the camera answers "Korvath" or "Uvc-Cam" with a zero byte.
bool identifyCamera(VexloCamera* camera);

// The version request; 0 when the camera gives none.
UvcFwVersion requestFirmwareVersion(VexloCamera* camera);

} // namespace vexlo
