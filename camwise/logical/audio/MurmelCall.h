#pragma once
// One thin method per import of the audio library; arguments and results pass unchanged (nonzero is
// success). Reached through CSingleton<MurmelCall>::Instance.
#include "audio/PlayStreamFormat.h"
#include "keelson/Singleton.h"

struct MURMEL_SOUND_CARD_INFO;

namespace camwise {

class MurmelCall
{
public:
    int GetCaptureDeviceNum(int* count);
    int GetOneCaptureDeviceName(int index, char* name);
    int GetPlayDeviceNum(int* count);
    int GetOnePlayDeviceName(int index, char* name);
    int GetSoundCardNum(unsigned int* count);
    int GetOneSoundCardInfo(unsigned int index, MURMEL_SOUND_CARD_INFO* info); // 220-byte record
    int CreatePlayHandle(int* handle, const char* deviceName);
    int OpenStreamEx(int handle, const PlayStreamFormat* format);
    int InputStreamData(int handle, const void* data, int length);
    int StartPlay(int handle);
    int StopPlay(int handle);
    int SetVolume(int handle, float volume);
    int GetVolume(int handle, float* volume);
    int ReleasePlayHandle(int handle);
    int GetLastError(int handle);
    int SetPlayStatus(int handle, unsigned char status);
};

} // namespace camwise
