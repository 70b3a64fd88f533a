#pragma once
// Windows Core Audio's endpoint enumeration and endpoint volume, on Linux, over the speakers of the
// simulated USB world: every plugged speaker is one active render endpoint, in plug order; its friendly
// name is the speaker's endpoint name and its master volume the speaker's volume. The first active
// render endpoint is the default one for every role. There are no capture endpoints.
//
// Objects are reference counted as in COM: each interface handed out carries one reference that the
// caller gives back with Release. An endpoint object stays valid after its speaker is unplugged, but its
// operations then fail with AUDCLNT_E_DEVICE_INVALIDATED. No apartment needs to be entered first. All
// functions and objects are thread-safe.
#include "win32/Win32Export.h"
#include <cstdint>

#include "win32/DeviceNotify.h"

using HRESULT = int32_t;
using ULONG = uint32_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_NOTFOUND = static_cast<HRESULT>(0x80070490u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT AUDCLNT_E_DEVICE_INVALIDATED = static_cast<HRESULT>(0x88890004u);

[[nodiscard]] inline bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
[[nodiscard]] inline bool FAILED(HRESULT hr)
{
    return hr < 0;
}

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

constexpr DWORD STGM_READ = 0x0;

constexpr DWORD DEVICE_STATE_ACTIVE = 0x1;
constexpr DWORD DEVICE_STATE_DISABLED = 0x2;
constexpr DWORD DEVICE_STATE_NOTPRESENT = 0x4;
constexpr DWORD DEVICE_STATE_UNPLUGGED = 0x8;
constexpr DWORD DEVICE_STATEMASK_ALL = 0xF;

enum EDataFlow
{
    eRender = 0,
    eCapture = 1,
    eAll = 2
};

enum ERole
{
    eConsole = 0,
    eMultimedia = 1,
    eCommunications = 2
};

struct WIN32_API PROPERTYKEY
{
    GUID fmtid;
    DWORD pid;
};

// Variant types of PROPVARIANT that the endpoints hand out.
constexpr uint16_t VT_EMPTY = 0;
constexpr uint16_t VT_LPWSTR = 31;

struct WIN32_API PROPVARIANT
{
    uint16_t vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        LPWSTR pwszVal;
        uint64_t uhVal;
    };
};

// Empties a variant.
WIN32_API void PropVariantInit(PROPVARIANT* pvar);
// Frees what the variant holds and empties it.
[[nodiscard]] WIN32_API HRESULT PropVariantClear(PROPVARIANT* pvar);
// Frees a text that an interface handed out (IMMDevice::GetId).
WIN32_API void CoTaskMemFree(void* pv);

extern WIN32_API const GUID GUID_NULL;
extern WIN32_API const GUID IID_IUnknown;
extern WIN32_API const GUID CLSID_MMDeviceEnumerator;
extern WIN32_API const GUID IID_IMMDeviceEnumerator;
extern WIN32_API const GUID IID_IAudioEndpointVolume;
extern WIN32_API const PROPERTYKEY PKEY_Device_FriendlyName;

struct WIN32_API IUnknown
{
    [[nodiscard]] virtual HRESULT QueryInterface(const GUID& riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

struct WIN32_API IPropertyStore : IUnknown
{
    [[nodiscard]] virtual HRESULT GetCount(DWORD* cProps) = 0;
    // The friendly name as VT_LPWSTR (free with PropVariantClear); VT_EMPTY for a key it does not hold.
    [[nodiscard]] virtual HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* pv) = 0;
};

struct WIN32_API IAudioEndpointVolume : IUnknown
{
    // fLevel from 0.0 to 1.0; anything else is E_INVALIDARG. pguidEventContext may be null.
    [[nodiscard]] virtual HRESULT SetMasterVolumeLevelScalar(float fLevel, const GUID* pguidEventContext) = 0;
    [[nodiscard]] virtual HRESULT GetMasterVolumeLevelScalar(float* pfLevel) = 0;
    [[nodiscard]] virtual HRESULT SetMute(BOOL bMute, const GUID* pguidEventContext) = 0;
    [[nodiscard]] virtual HRESULT GetMute(BOOL* pbMute) = 0;
};

struct WIN32_API IMMDevice : IUnknown
{
    // IID_IAudioEndpointVolume only; other interfaces give E_NOINTERFACE.
    [[nodiscard]] virtual HRESULT Activate(const GUID& iid, DWORD dwClsCtx, PROPVARIANT* pActivationParams,
                                           void** ppInterface) = 0;
    [[nodiscard]] virtual HRESULT OpenPropertyStore(DWORD stgmAccess, IPropertyStore** ppProperties) = 0;
    // The endpoint id, NUL-terminated 2-byte text; free with CoTaskMemFree.
    [[nodiscard]] virtual HRESULT GetId(LPWSTR* ppstrId) = 0;
    [[nodiscard]] virtual HRESULT GetState(DWORD* pdwState) = 0;
};

struct WIN32_API IMMDeviceCollection : IUnknown
{
    [[nodiscard]] virtual HRESULT GetCount(UINT* pcDevices) = 0;
    // E_INVALIDARG for an index past the end.
    [[nodiscard]] virtual HRESULT Item(UINT nDevice, IMMDevice** ppDevice) = 0;
};

struct WIN32_API IMMDeviceEnumerator : IUnknown
{
    // The endpoints present when it is called; the collection does not change afterwards.
    [[nodiscard]] virtual HRESULT EnumAudioEndpoints(EDataFlow dataFlow, DWORD dwStateMask,
                                                     IMMDeviceCollection** ppDevices) = 0;
    // E_NOTFOUND when no render endpoint is active.
    [[nodiscard]] virtual HRESULT GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole role,
                                                          IMMDevice** ppEndpoint) = 0;
    [[nodiscard]] virtual HRESULT GetDevice(LPCWSTR pwstrId, IMMDevice** ppDevice) = 0;
};

// CLSID_MMDeviceEnumerator with IID_IMMDeviceEnumerator (or IID_IUnknown) only; no aggregation.
[[nodiscard]] WIN32_API HRESULT CoCreateInstance(const GUID& rclsid, IUnknown* pUnkOuter, DWORD dwClsContext,
                                                 const GUID& riid, void** ppv);
