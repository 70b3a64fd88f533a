/*
 * Forwards each method to the audio library's import of the same name and returns its result
 * unchanged. OpenStreamEx alone does more: it copies the caller's PlayStreamFormat byte for byte
 * into the library's own format record and passes that copy. The static_assert on the two sizes is
 * what makes the copy sound. A null format is passed on as null and nothing is copied.
 */
#include "audio/MurmelCall.h"

#include <cstring>

#include "murmel/Murmel.h"

namespace camwise {

// If either record ever changes size, the build stops here instead of the memcpy in OpenStreamEx
// copying too few or too many bytes.
static_assert(sizeof(PlayStreamFormat) == sizeof(MURMEL_STREAM_FORMAT), "same record as the library's");

int MurmelCall::GetCaptureDeviceNum(int* count)
{
    return MURMEL_GetCaptureDeviceNum(count);
}

int MurmelCall::GetOneCaptureDeviceName(int index, char* name)
{
    return MURMEL_GetOneCaptureDeviceName(index, name);
}

int MurmelCall::GetPlayDeviceNum(int* count)
{
    return MURMEL_GetPlayDeviceNum(count);
}

int MurmelCall::GetOnePlayDeviceName(int index, char* name)
{
    return MURMEL_GetOnePlayDeviceName(index, name);
}

int MurmelCall::GetSoundCardNum(unsigned int* count)
{
    return MURMEL_GetSoundCardNum(count);
}

int MurmelCall::GetOneSoundCardInfo(unsigned int index, MURMEL_SOUND_CARD_INFO* info)
{
    return MURMEL_GetOneSoundCardInfo(index, info);
}

int MurmelCall::CreatePlayHandle(int* handle, const char* deviceName)
{
    return MURMEL_CreatePlayHandle(handle, deviceName);
}

int MurmelCall::OpenStreamEx(int handle, const PlayStreamFormat* format)
{
    if (!format) {
        // Null goes straight through, so whatever the library does with a missing format is what
        // the caller gets.
        return MURMEL_OpenStreamEx(handle, nullptr);
    }
    MURMEL_STREAM_FORMAT f;
    // The copy goes by offset, so each PlayStreamFormat field lands on the library field at the
    // same position.
    std::memcpy(&f, format, sizeof f);
    return MURMEL_OpenStreamEx(handle, &f);
}

int MurmelCall::InputStreamData(int handle, const void* data, int length)
{
    return MURMEL_InputStreamData(handle, data, length);
}

int MurmelCall::StartPlay(int handle)
{
    return MURMEL_StartPlay(handle);
}

int MurmelCall::StopPlay(int handle)
{
    return MURMEL_StopPlay(handle);
}

int MurmelCall::SetVolume(int handle, float volume)
{
    return MURMEL_SetVolume(handle, volume);
}

int MurmelCall::GetVolume(int handle, float* volume)
{
    return MURMEL_GetVolume(handle, volume);
}

int MurmelCall::ReleasePlayHandle(int handle)
{
    return MURMEL_ReleasePlayHandle(handle);
}

int MurmelCall::GetLastError(int handle)
{
    return MURMEL_GetLastError(handle);
}

int MurmelCall::SetPlayStatus(int handle, unsigned char status)
{
    return MURMEL_SetPlayStatus(handle, status);
}

} // namespace camwise
