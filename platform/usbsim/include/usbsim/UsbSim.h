#pragma once
// The simulated USB world: a process-wide bus of cameras, microphones and speakers that the camera SDK
// (Trellis), the audio library (Murmel), the device-change services and the burner share. One header
// per concept; this one gathers them for callers that use the whole world.
#include "usbsim/AudioDevices.h"
#include "usbsim/Bus.h"
#include "usbsim/Camera.h"
#include "usbsim/Device.h"
#include "usbsim/Types.h"
#include "usbsim/World.h"
