// Core Audio's render endpoints over the simulated speakers or the machine's sound cards.
#include "win32/MMDeviceApi.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MMDeviceDetail.h"
#include "RenderTarget.h"
#include "usbsim/Bus.h"

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID CLSID_MMDeviceEnumerator = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
const GUID IID_IMMDeviceEnumerator = {
    0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
const GUID IID_IAudioEndpointVolume = {
    0x5CDF2C82, 0x841E, 0x4546, {0x97, 0x22, 0x0C, 0xF7, 0x40, 0x78, 0x22, 0x9A}};
const PROPERTYKEY PKEY_Device_FriendlyName = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};

namespace win32 {
namespace detail {

// A function-local static, built on first call and shared by every object below for faults, the
// journal, remembered levels and the live-object count.
EndpointState& EndpointState::Get()
{
    static EndpointState state;
    return state;
}

} // namespace detail
} // namespace win32

using win32::detail::ActiveRenderTargets;
using win32::detail::EndpointState;
using win32::detail::RenderTarget;

namespace {

// The step's injected failure, 0 when it goes through.
HRESULT injected(const char* step)
{
    // Callers rely on S_OK being 0: any nonzero value taken from the injector becomes the call's
    // failure, which is why `if (const HRESULT hr = injected(...))` reads as "this step failed".
    return static_cast<HRESULT>(EndpointState::Get().faults.take(step));
}

// A NUL-terminated 2-byte copy of 8-bit text (the names are ASCII or UTF-8; bytes above 0x7F pass as
// they are, which is enough for comparing and showing them).
LPWSTR wideCopy(const std::string& text)
{
    // calloc zero-fills, so the element after the text is already the terminator. The buffer is
    // later released with std::free by PropVariantClear or CoTaskMemFree, which matches this
    // allocator. Null on allocation failure is handed back for the caller to turn into
    // E_OUTOFMEMORY.
    auto* out = static_cast<char16_t*>(std::calloc(text.size() + 1, sizeof(char16_t)));
    if (out) {
        for (size_t i = 0; i < text.size(); ++i) {
            // The unsigned char cast keeps bytes 0x80 to 0xFF as 0x0080 to 0x00FF instead of
            // sign-extending them.
            out[i] = static_cast<unsigned char>(text[i]);
        }
    }
    return out;
}

std::string narrow(LPCWSTR text)
{
    std::string out;
    // A null pointer yields an empty string. Each unit keeps only its low byte, which undoes
    // wideCopy for any text it produced.
    for (; text && *text; ++text) {
        out.push_back(static_cast<char>(*text & 0xFF));
    }
    return out;
}

std::string endpointId(usbsim::DeviceId id)
{
    // For example, id 7 gives "{0.0.0.00000000}.{usbsim-speaker-7}". GetDevice finds a speaker by
    // matching this exact text.
    return "{0.0.0.00000000}.{usbsim-speaker-" + std::to_string(id) + "}";
}

// Reference counting shared by every object; counts the objects alive for the test seam.
template <class Interface> class RefCounted : public Interface
{
public:
    RefCounted() { ++EndpointState::Get().liveObjects; }
    ~RefCounted() override { --EndpointState::Get().liveObjects; }

    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0) {
            // The last Release deletes through the virtual destructor, which also lowers
            // liveObjects.
            delete this;
        }
        return left;
    }

protected:
    // The count starts at one, so each `new` below hands its object to the caller already holding
    // that reference, with no extra AddRef.
    std::atomic<ULONG> m_refs{1};
};

class EndpointVolume : public RefCounted<IAudioEndpointVolume>
{
public:
    explicit EndpointVolume(std::shared_ptr<RenderTarget> speaker) : m_speaker(std::move(speaker)) {}

    HRESULT QueryInterface(const GUID&, void** ppv) override
    {
        if (ppv) {
            *ppv = nullptr;
        }
        return E_NOINTERFACE;
    }

    HRESULT SetMasterVolumeLevelScalar(float fLevel, const GUID*) override
    {
        // An injected fault takes precedence over the range check. The call is journaled either
        // way, with the level exactly as passed.
        HRESULT hr = injected("SetMasterVolumeLevelScalar");
        if (hr == S_OK) {
            hr = setLevel(fLevel);
        }
        KEELSON_JOURNAL(journal("SetMasterVolumeLevelScalar", hr, fLevel));
        return hr;
    }

    HRESULT GetMasterVolumeLevelScalar(float* pfLevel) override
    {
        HRESULT hr = injected("GetMasterVolumeLevelScalar");
        if (hr == S_OK) {
            hr = pfLevel ? getLevel(*pfLevel) : E_POINTER;
        }
        // On failure pfLevel may be null or *pfLevel unset, so 0 is journaled instead of reading
        // it.
        KEELSON_JOURNAL(journal("GetMasterVolumeLevelScalar", hr, SUCCEEDED(hr) ? *pfLevel : 0.0f));
        return hr;
    }

    HRESULT SetMute(BOOL bMute, const GUID*) override { return hresult(m_speaker->setMute(bMute != 0)); }

    HRESULT GetMute(BOOL* pbMute) override
    {
        if (!pbMute) {
            return E_POINTER;
        }
        bool mute = false;
        // Any result other than Ok returns early and leaves *pbMute untouched.
        if (const HRESULT hr = hresult(m_speaker->getMute(mute))) {
            return hr;
        }
        *pbMute = mute ? 1 : 0;
        return S_OK;
    }

private:
    static HRESULT hresult(RenderTarget::Result r)
    {
        // Ok maps to S_OK and Unsupported to E_NOTIMPL; any other result is reported as
        // AUDCLNT_E_DEVICE_INVALIDATED.
        return r == RenderTarget::Result::Ok            ? S_OK
               : r == RenderTarget::Result::Unsupported ? E_NOTIMPL
                                                        : AUDCLNT_E_DEVICE_INVALIDATED;
    }

    HRESULT setLevel(float level)
    {
        // NaN and infinities fail isfinite. The bounds are inclusive, so 0.0 and 1.0 are accepted.
        if (!std::isfinite(level) || level < 0.0f || level > 1.0f) {
            return E_INVALIDARG;
        }
        EndpointState& state = EndpointState::Get();
        // Holding the lock across the speaker call and the map write keeps a concurrent getLevel
        // from pairing a new percent with an old scalar.
        std::lock_guard<std::mutex> lock(state.levelMutex);
        // For example, 0.333f gives 33.3 and rounds to 33, while 0.125f gives 12.5 and rounds to
        // 13, because lround rounds halves away from zero.
        const int32_t percent = static_cast<int32_t>(std::lround(level * 100.0f));
        if (const HRESULT hr = hresult(m_speaker->setVolume(percent))) {
            return hr;
        }
        // The exact scalar is stored beside the percent, and only after the speaker has accepted
        // the value, so a later get can return what was set rather than the rounded value.
        state.levels[m_speaker->id()] = {level, percent};
        return S_OK;
    }

    HRESULT getLevel(float& level)
    {
        EndpointState& state = EndpointState::Get();
        std::lock_guard<std::mutex> lock(state.levelMutex);
        int32_t percent = 0;
        if (const HRESULT hr = hresult(m_speaker->getVolume(percent))) {
            return hr;
        }
        const auto it = state.levels.find(m_speaker->id());
        // After setting 0.333, the speaker reports 33, which matches the stored percent, so 0.333
        // comes back. If the volume became 50 by another route, the stored entry no longer matches
        // and 0.5 is returned.
        level =
            it != state.levels.end() && it->second.percent == percent ? it->second.scalar : percent / 100.0f;
        return S_OK;
    }

    void journal(const char* function, HRESULT hr, float level)
    {
        keelson::test::CallRecord record;
        record.function = function;
        record.loginId = static_cast<int>(m_speaker->id());
        record.result = hr;
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(level));
        // The detail reads like "<endpoint> level=0.500", with three decimals.
        record.detail = m_speaker->endpoint() + " level=" + text;
        EndpointState::Get().journal.add(record);
    }

    std::shared_ptr<RenderTarget> m_speaker;
};

class PropertyStore : public RefCounted<IPropertyStore>
{
public:
    explicit PropertyStore(std::string friendlyName) : m_friendlyName(std::move(friendlyName)) {}

    HRESULT QueryInterface(const GUID&, void** ppv) override
    {
        if (ppv) {
            *ppv = nullptr;
        }
        return E_NOINTERFACE;
    }
    HRESULT GetCount(DWORD* cProps) override
    {
        if (!cProps) {
            return E_POINTER;
        }
        *cProps = 1;
        return S_OK;
    }
    HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* pv) override
    {
        if (!pv) {
            return E_POINTER;
        }
        // Clearing first means every return path leaves a VT_EMPTY variant that the caller can
        // pass to PropVariantClear.
        PropVariantInit(pv);
        if (const HRESULT hr = injected("GetValue")) {
            return hr;
        }
        // GUID offers only ==, hence the negation. Any other key succeeds with an empty value,
        // even though GetCount reports one property.
        if (!(key.fmtid == PKEY_Device_FriendlyName.fmtid) || key.pid != PKEY_Device_FriendlyName.pid) {
            return S_OK;
        }
        pv->pwszVal = wideCopy(m_friendlyName);
        // vt is still VT_EMPTY on this failure, so a later PropVariantClear frees nothing.
        if (!pv->pwszVal) {
            return E_OUTOFMEMORY;
        }
        pv->vt = VT_LPWSTR;
        return S_OK;
    }

private:
    std::string m_friendlyName;
};

class Endpoint : public RefCounted<IMMDevice>
{
public:
    explicit Endpoint(std::shared_ptr<RenderTarget> speaker) : m_speaker(std::move(speaker)) {}

    HRESULT QueryInterface(const GUID&, void** ppv) override
    {
        if (ppv) {
            *ppv = nullptr;
        }
        return E_NOINTERFACE;
    }
    HRESULT Activate(const GUID& iid, DWORD, PROPVARIANT*, void** ppInterface) override
    {
        if (!ppInterface) {
            return E_POINTER;
        }
        *ppInterface = nullptr;
        // The fault is checked before the iid, so a test can fail Activate whatever interface is
        // asked for.
        if (const HRESULT hr = injected("Activate")) {
            return hr;
        }
        if (!(iid == IID_IAudioEndpointVolume)) {
            return E_NOINTERFACE;
        }
        // A speaker that is no longer plugged is reported as invalidated. Each success returns a
        // new EndpointVolume that shares this speaker.
        if (!m_speaker->plugged()) {
            return AUDCLNT_E_DEVICE_INVALIDATED;
        }
        *ppInterface = static_cast<IAudioEndpointVolume*>(new EndpointVolume(m_speaker));
        return S_OK;
    }
    HRESULT OpenPropertyStore(DWORD, IPropertyStore** ppProperties) override
    {
        if (!ppProperties) {
            return E_POINTER;
        }
        *ppProperties = nullptr;
        if (const HRESULT hr = injected("OpenPropertyStore")) {
            return hr;
        }
        *ppProperties = new PropertyStore(m_speaker->endpoint());
        return S_OK;
    }
    HRESULT GetId(LPWSTR* ppstrId) override
    {
        if (!ppstrId) {
            return E_POINTER;
        }
        *ppstrId = nullptr;
        if (const HRESULT hr = injected("GetId")) {
            return hr;
        }
        *ppstrId = wideCopy(endpointId(m_speaker->id()));
        return *ppstrId ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetState(DWORD* pdwState) override
    {
        if (!pdwState) {
            return E_POINTER;
        }
        *pdwState = m_speaker->plugged() ? DEVICE_STATE_ACTIVE : DEVICE_STATE_UNPLUGGED;
        return S_OK;
    }

private:
    std::shared_ptr<RenderTarget> m_speaker;
};

std::vector<std::shared_ptr<RenderTarget>> activeSpeakers()
{
    return ActiveRenderTargets();
}

class EndpointCollection : public RefCounted<IMMDeviceCollection>
{
public:
    // The list is a snapshot: speakers plugged or unplugged afterwards change neither the count
    // nor the indices.
    explicit EndpointCollection(std::vector<std::shared_ptr<RenderTarget>> speakers)
        : m_speakers(std::move(speakers))
    {
    }

    HRESULT QueryInterface(const GUID&, void** ppv) override
    {
        if (ppv) {
            *ppv = nullptr;
        }
        return E_NOINTERFACE;
    }
    HRESULT GetCount(UINT* pcDevices) override
    {
        if (!pcDevices) {
            return E_POINTER;
        }
        *pcDevices = static_cast<UINT>(m_speakers.size());
        return S_OK;
    }
    HRESULT Item(UINT nDevice, IMMDevice** ppDevice) override
    {
        if (!ppDevice) {
            return E_POINTER;
        }
        *ppDevice = nullptr;
        if (const HRESULT hr = injected("Item")) {
            return hr;
        }
        // Checked after the fault, so a queued fault is returned even for an out-of-range index.
        if (nDevice >= m_speakers.size()) {
            return E_INVALIDARG;
        }
        *ppDevice = new Endpoint(m_speakers[nDevice]);
        return S_OK;
    }

private:
    std::vector<std::shared_ptr<RenderTarget>> m_speakers;
};

class DeviceEnumerator : public RefCounted<IMMDeviceEnumerator>
{
public:
    HRESULT QueryInterface(const GUID& riid, void** ppv) override
    {
        if (!ppv) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (!(riid == IID_IUnknown) && !(riid == IID_IMMDeviceEnumerator)) {
            return E_NOINTERFACE;
        }
        // The reference is taken before `this` is handed out, so the caller owns one reference on
        // success.
        AddRef();
        *ppv = static_cast<IMMDeviceEnumerator*>(this);
        return S_OK;
    }
    HRESULT EnumAudioEndpoints(EDataFlow dataFlow, DWORD dwStateMask,
                               IMMDeviceCollection** ppDevices) override
    {
        if (!ppDevices) {
            return E_POINTER;
        }
        *ppDevices = nullptr;
        if (const HRESULT hr = injected("EnumAudioEndpoints")) {
            return hr;
        }
        // dataFlow must lie within eRender to eAll, and the mask may hold only
        // DEVICE_STATEMASK_ALL bits.
        if (dataFlow < eRender || dataFlow > eAll || (dwStateMask & ~DEVICE_STATEMASK_ALL) != 0) {
            return E_INVALIDARG;
        }
        std::vector<std::shared_ptr<RenderTarget>> speakers;
        // Only active render endpoints exist here. A capture request, or a mask without
        // DEVICE_STATE_ACTIVE such as DEVICE_STATE_UNPLUGGED alone, still succeeds with an empty
        // collection.
        if (dataFlow != eCapture && (dwStateMask & DEVICE_STATE_ACTIVE) != 0) {
            speakers = activeSpeakers();
        }
        *ppDevices = new EndpointCollection(std::move(speakers));
        return S_OK;
    }
    HRESULT GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole role, IMMDevice** ppEndpoint) override
    {
        if (!ppEndpoint) {
            return E_POINTER;
        }
        *ppEndpoint = nullptr;
        if (const HRESULT hr = injected("GetDefaultAudioEndpoint")) {
            return hr;
        }
        // eAll is rejected. eCapture passes validation but gets an empty list, so it ends in
        // E_NOTFOUND.
        if (dataFlow != eRender && dataFlow != eCapture) {
            return E_INVALIDARG;
        }
        if (role < eConsole || role > eCommunications) {
            return E_INVALIDARG;
        }
        const auto speakers = dataFlow == eRender ? activeSpeakers() : decltype(activeSpeakers())();
        if (speakers.empty()) {
            return E_NOTFOUND;
        }
        *ppEndpoint = new Endpoint(speakers.front());
        return S_OK;
    }
    HRESULT GetDevice(LPCWSTR pwstrId, IMMDevice** ppDevice) override
    {
        if (!ppDevice || !pwstrId) {
            return E_POINTER;
        }
        *ppDevice = nullptr;
        // The id is matched as narrowed text against currently active speakers only, so an
        // unplugged speaker's id gives E_NOTFOUND. No fault is taken here.
        const std::string id = narrow(pwstrId);
        for (const auto& speaker : activeSpeakers()) {
            if (endpointId(speaker->id()) == id) {
                *ppDevice = new Endpoint(speaker);
                return S_OK;
            }
        }
        return E_NOTFOUND;
    }
};

} // namespace

void PropVariantInit(PROPVARIANT* pvar)
{
    if (pvar) {
        // Zeroing also sets vt to VT_EMPTY.
        std::memset(pvar, 0, sizeof *pvar);
    }
}

HRESULT PropVariantClear(PROPVARIANT* pvar)
{
    if (!pvar) {
        return S_OK;
    }
    // Only VT_LPWSTR owns memory here; any other type is just zeroed.
    if (pvar->vt == VT_LPWSTR) {
        std::free(pvar->pwszVal);
    }
    PropVariantInit(pvar);
    return S_OK;
}

void CoTaskMemFree(void* pv)
{
    // Releases strings such as those from GetId, which wideCopy allocated with calloc.
    std::free(pv);
}

HRESULT CoCreateInstance(const GUID& rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, const GUID& riid,
                         void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    // Checks run in a fixed order: pointer, fault, aggregation, then class and context. A queued
    // fault is therefore returned even for an unknown class.
    if (const HRESULT hr = injected("CoCreateInstance")) {
        return hr;
    }
    if (pUnkOuter) {
        return CLASS_E_NOAGGREGATION;
    }
    if (!(rclsid == CLSID_MMDeviceEnumerator) || (dwClsContext & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    auto* enumerator = new DeviceEnumerator();
    // The new enumerator starts with a count of 1. A supported riid adds a reference, making 2,
    // and Release drops it back to 1, owned by the caller. An unsupported riid leaves the count at
    // 1, so Release deletes the object and *ppv stays null.
    const HRESULT hr = enumerator->QueryInterface(riid, ppv);
    enumerator->Release();
    return hr;
}
