#pragma once
// The audio library: sound cards, capture and play devices, play handles and device-state
// notifications, over the speakers and microphones of the simulated USB world.
//
// Every function returns nonzero for success and 0 for failure; MURMEL_GetLastError then gives the
// reason (MURMEL_ERR_*) and the failure is logged. Sound cards, play devices and capture devices are
// numbered from 1. Name buffers take MURMEL_NAME_LEN bytes; names are cut to fit and always
// NUL-terminated.
//
// Play handles: MURMEL_CreatePlayHandle writes a new handle (handles are never reused). A handle is
// opened with a format, started, fed with MURMEL_InputStreamData (0 with MURMEL_ERR_QUEUE_FULL when
// the bounded input queue cannot take the chunk now: offer it again), stopped and released. Using a
// handle after its release, or releasing it twice, fails with MURMEL_ERR_HANDLE_RELEASED.
//
// Device-state callbacks run on a thread of the library, never with a lock of the library held: a
// callback may call any MURMEL_ function.
#include "murmel/MurmelExport.h"
#include <cstdint>

#define MURMEL_NAME_LEN 256

// A sound card's name is this 15-character prefix followed by the friendly name of its render
// endpoint, so a caller that drops the first 15 characters finds the endpoint by name.
#define MURMEL_CARD_PREFIX "Murmel output: "
#define MURMEL_CARD_PREFIX_LEN 15

enum MurmelError : int
{
    MURMEL_ERR_OK = 0,
    MURMEL_ERR_INVALID_HANDLE = 1001,  // never created
    MURMEL_ERR_HANDLE_RELEASED = 1002, // used after release, or released twice
    MURMEL_ERR_NO_DEVICE = 1003,       // no device of that name
    MURMEL_ERR_DEVICE_LOST = 1004,     // the device was unplugged
    MURMEL_ERR_BAD_PARAM = 1005,       // null pointer, bad length, bad value
    MURMEL_ERR_BAD_FORMAT = 1006,      // stream format not playable
    MURMEL_ERR_NOT_OPEN = 1007,        // the stream was not opened
    MURMEL_ERR_QUEUE_FULL = 1008,      // input queue full: offer the chunk again
    MURMEL_ERR_BAD_INDEX = 1009,       // index outside 1..count
    MURMEL_ERR_NOT_PLAYING = 1010      // fed or paused after a stop
};

// Device kinds of MURMEL_RegisterDevStateChangedCallBack.
enum MurmelDevKind : int
{
    MURMEL_DEV_PLAY = 1,
    MURMEL_DEV_CAPTURE = 2,
    MURMEL_DEV_ALL = 3
};

// Arguments of a device-state callback: result (0 = the device set changed), event
// (MURMEL_DEV_ARRIVAL or MURMEL_DEV_REMOVAL), the device's number on the bus.
enum MurmelDevEvent : int32_t
{
    MURMEL_DEV_ARRIVAL = 1,
    MURMEL_DEV_REMOVAL = 2
};

// Play status of MURMEL_SetPlayStatus.
enum MurmelPlayStatus : unsigned char
{
    MURMEL_PLAY_RUN = 0,
    MURMEL_PLAY_PAUSE = 1
};

#pragma pack(push, 1)
// A sound card (220 bytes); its name (MURMEL_CARD_PREFIX and the endpoint's name) leads the record.
struct MURMEL_API MURMEL_SOUND_CARD_INFO
{
    char szCardName[128];
    char szEndpointName[80];
    uint32_t dwIndex;  // its number, from 1
    uint32_t dwVolume; // endpoint volume 0..100
    uint32_t dwReserved;
};

// Format of a play stream (16 bytes).
struct MURMEL_API MURMEL_STREAM_FORMAT
{
    uint16_t nChannels;
    uint16_t wBitsPerSample;
    uint32_t nSamplesPerSec;
    uint32_t dwFormatInfo; // carried, not interpreted
    uint32_t dwReserved;
};

// What the decode-data callback receives for every piece of sound played.
struct MURMEL_API MURMEL_DECODE_DATA
{
    int32_t nHandle;
    int32_t nLength;
    const void* pData;
};
#pragma pack(pop)

static_assert(sizeof(MURMEL_SOUND_CARD_INFO) == 220, "sound-card record is 220 bytes");
static_assert(sizeof(MURMEL_STREAM_FORMAT) == 16, "stream format is 16 bytes");

// A dropped result hides a failure: callers check it, or cast it to void saying why.
#if defined(__cplusplus) && __cplusplus >= 201703L
#define MURMEL_NODISCARD [[nodiscard]]
#elif defined(__GNUC__)
#define MURMEL_NODISCARD __attribute__((warn_unused_result))
#else
#define MURMEL_NODISCARD
#endif

extern "C" {

typedef void (*MurmelDevStateCallBack)(int32_t result, int32_t event, int32_t device);
// Called on the play handle's render thread.
typedef void (*MurmelDecodeDataCallBack)(const MURMEL_DECODE_DATA* data, void* user);

MURMEL_NODISCARD MURMEL_API int MURMEL_GetCaptureDeviceNum(int* count);
MURMEL_NODISCARD MURMEL_API int MURMEL_GetOneCaptureDeviceName(int index, char* name);
MURMEL_NODISCARD MURMEL_API int MURMEL_GetPlayDeviceNum(int* count);
MURMEL_NODISCARD MURMEL_API int MURMEL_GetOnePlayDeviceName(int index, char* name);
MURMEL_NODISCARD MURMEL_API int MURMEL_GetSoundCardNum(unsigned int* count);
MURMEL_NODISCARD MURMEL_API int MURMEL_GetOneSoundCardInfo(unsigned int index, MURMEL_SOUND_CARD_INFO* info);

// kinds: MurmelDevKind. captureCallBack hears of microphones, playCallBack of speakers; either may
// be null. A new registration replaces the previous one.
MURMEL_NODISCARD MURMEL_API int MURMEL_RegisterDevStateChangedCallBack(int kinds,
                                                                       MurmelDevStateCallBack captureCallBack,
                                                                       MurmelDevStateCallBack playCallBack);

// deviceName: a sound-card name as listed (or the speaker's bare card or endpoint name).
MURMEL_NODISCARD MURMEL_API int MURMEL_CreatePlayHandle(int* handle, const char* deviceName);
MURMEL_NODISCARD MURMEL_API int MURMEL_OpenStreamEx(int handle, const MURMEL_STREAM_FORMAT* format);
MURMEL_NODISCARD MURMEL_API int
MURMEL_RegisterDecodeDataCallBackEx(int handle, MurmelDecodeDataCallBack callBack, void* user);
MURMEL_NODISCARD MURMEL_API int MURMEL_StartPlay(int handle);
MURMEL_NODISCARD MURMEL_API int MURMEL_InputStreamData(int handle, const void* data, int length);
// Waits until everything fed has been played, or the handle is stopped, paused or its device lost.
MURMEL_NODISCARD MURMEL_API int MURMEL_WaitPlayEnd(int handle);
MURMEL_NODISCARD MURMEL_API int MURMEL_StopPlay(int handle);
MURMEL_NODISCARD MURMEL_API int MURMEL_SetVolume(int handle, float volume); // 0.0 to 1.0
MURMEL_NODISCARD MURMEL_API int MURMEL_GetVolume(int handle, float* volume);
MURMEL_NODISCARD MURMEL_API int MURMEL_SetPlayStatus(int handle, unsigned char status); // MurmelPlayStatus
MURMEL_NODISCARD MURMEL_API int MURMEL_ReleasePlayHandle(int handle);
// The reason of the last failure on that handle; for a handle the library never gave out, of the
// calling thread's last call.
MURMEL_API int MURMEL_GetLastError(int handle);

// Number of active render endpoints (plugged speakers).
MURMEL_NODISCARD MURMEL_API int MURMEL_GetRenderEndpointCount(int* count);
}
