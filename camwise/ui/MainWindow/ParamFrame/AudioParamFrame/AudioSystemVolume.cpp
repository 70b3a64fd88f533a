// The audio page's speaker: the play-device list and the master volume of the matching render
// endpoint (Core Audio, on the GUI thread).
#include <QSignalBlocker>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "AudioParamFrame.h"
#include "ParamPageKit.h"
#include "audio/AudioDevManage.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "ui_AudioParamFrame.h"
#include "win32/MMDeviceApi.h"

namespace camwise {

namespace {

// Releases a Core Audio object when it goes out of scope.
template <class T> class ComRef
{
public:
    ComRef() = default;
    ~ComRef()
    {
        if (m_p) {
            m_p->Release();
        }
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T** out() { return &m_p; }
    void** outVoid() { return reinterpret_cast<void**>(&m_p); }
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }

private:
    T* m_p = nullptr;
};

QString fromWide(LPCWSTR text)
{
    if (!text) {
        return QString();
    }
    size_t length = 0;
    while (text[length]) {
        ++length;
    }
    return QString::fromUtf16(text, static_cast<int>(length));
}

// What a play device is called on the page: its name without the sound-card prefix. A name no longer
// than the prefix carries no endpoint name after it and is shown whole.
QString speakerName(const QString& playDevice)
{
    return playDevice.size() > AudioParamFrame::kPlayDevicePrefixLen
               ? playDevice.mid(AudioParamFrame::kPlayDevicePrefixLen)
               : playDevice;
}

// The active render endpoint whose friendly name is wanted, else the first one. Every listed endpoint
// is looked at; false (with the failed step in step) when there is none or the list cannot be had.
bool findEndpoint(const QString& wanted, IMMDevice** endpoint, const char*& step)
{
    ComRef<IMMDeviceEnumerator> enumerator;
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                enumerator.outVoid()))) {
        step = "CoCreateInstance";
        return false;
    }
    ComRef<IMMDeviceCollection> endpoints;
    UINT count = 0;
    if (FAILED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, endpoints.out())) ||
        FAILED(endpoints->GetCount(&count))) {
        step = "EnumAudioEndpoints";
        return false;
    }
    if (count == 0) {
        step = "EnumAudioEndpoints (no active render endpoint)";
        return false;
    }
    for (UINT i = 0; i < count; ++i) {
        ComRef<IMMDevice> candidate;
        if (FAILED(endpoints->Item(i, candidate.out()))) {
            continue;
        }
        LPWSTR id = nullptr;
        candidate->GetId(&id);
        ComRef<IPropertyStore> store;
        PROPVARIANT name;
        PropVariantInit(&name);
        if (SUCCEEDED(candidate->OpenPropertyStore(STGM_READ, store.out()))) {
            store->GetValue(PKEY_Device_FriendlyName, &name);
        }
        const QString friendly = name.vt == VT_LPWSTR ? fromWide(name.pwszVal) : QString();
        const QString endpointId = fromWide(id);
        (void)PropVariantClear(&name); // only frees the name
        CoTaskMemFree(id);
        KLOG_DEBUG("[fffffff] varName.pwszVal:  %s", friendly.toUtf8().constData());
        KLOG_DEBUG("[fffffff] ui.m_pSpeakSettingComboBox->currentData().toString():  %s",
                   wanted.toUtf8().constData());
        if (friendly == wanted) {
            *endpoint = candidate.get();
            (*endpoint)->AddRef();
            return true;
        }
        KLOG_DEBUG("EndPoint %u: %s %s", i, friendly.toUtf8().constData(), endpointId.toUtf8().constData());
    }
    // No friendly name matches: the first endpoint stands in.
    if (FAILED(endpoints->Item(0, endpoint))) {
        step = "EnumAudioEndpoints";
        return false;
    }
    return true;
}

} // namespace

void AudioParamFrame::upDatePlayDevice()
{
    std::vector<std::string> names;
    std::ignore =
        CSingleton<AudioDevManage>::Instance()->getPlayDeviceName(names); // none read: an empty list
    const QSignalBlocker block(ui->m_pSpeakSettingComboBox);
    ui->m_pSpeakSettingComboBox->clear();
    const bool any = !names.empty();
    ui->m_pSpeakVolumnBtn->setEnabled(any);
    ui->m_pSpeakVolumeSlider->setEnabled(any);
    ui->m_pVolumeSpeakLineEdit->setEnabled(any);
    m_mapPlayDevice.clear();
    int counter = 0;
    for (const std::string& name : names) {
        KLOG_INFO("updatePlayDevice name is %s", name.c_str());
        const QString whole = QString::fromLocal8Bit(name.c_str());
        m_mapPlayDevice[counter++] = speakerName(whole);
        ui->m_pSpeakSettingComboBox->addItem(speakerName(whole), whole);
    }
}

void AudioParamFrame::showSpeakerVolume(int percent)
{
    // Showing what the endpoint holds writes nothing back to it.
    const QSignalBlocker slider(ui->m_pSpeakVolumeSlider);
    const QSignalBlocker edit(ui->m_pVolumeSpeakLineEdit);
    ui->m_pSpeakVolumeSlider->setValue(percent);
    ui->m_pVolumeSpeakLineEdit->setText(QString::number(ui->m_pSpeakVolumeSlider->value()));
}

void AudioParamFrame::onChangeSpeakerSetting(int index)
{
    if (index < 0) {
        return;
    }
    int percent = 0;
    // A volume that cannot be read leaves the controls as they are, rather than showing (and so
    // setting) silence.
    if (readSystemVolume(false, percent)) {
        showSpeakerVolume(percent);
    }
}

void AudioParamFrame::onSpeakVolumnSliderChange(int value)
{
    ui->m_pVolumeSpeakLineEdit->setText(QString::number(value));
    if (!SetSystemVolume(value)) {
        parampage::showTip(MessageTipFailed, [] { return tr("SetVolumnFailed"); });
    }
}

bool AudioParamFrame::SetSystemVolume(int percent)
{
    const auto it = m_mapPlayDevice.find(ui->m_pSpeakSettingComboBox->currentIndex());
    const QString wanted = it != m_mapPlayDevice.end() ? it->second : QString();
    ComRef<IMMDevice> endpoint;
    const char* step = "";
    if (!findEndpoint(wanted, endpoint.out(), step)) {
        KLOG_ERROR("Audio SetSystemVolume %s", step);
        return false;
    }
    ComRef<IAudioEndpointVolume> volume;
    if (FAILED(endpoint->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, volume.outVoid()))) {
        KLOG_ERROR("Audio SetSystemVolume pDevice->Active");
        return false;
    }
    if (FAILED(volume->SetMasterVolumeLevelScalar(static_cast<float>(percent / 100.0), &GUID_NULL))) {
        KLOG_ERROR("Audio SetSystemVolume SetMasterVolumeLevelScalar");
        return false;
    }
    return true;
}

bool AudioParamFrame::readSystemVolume(bool useDefault, int& percent)
{
    ComRef<IMMDevice> endpoint;
    if (useDefault) {
        ComRef<IMMDeviceEnumerator> enumerator;
        if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                    enumerator.outVoid()))) {
            KLOG_ERROR("Audio getSystemVolume CoCreateInstance");
            return false;
        }
        if (FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eMultimedia, endpoint.out()))) {
            KLOG_ERROR("Audio getSystemVolume GetDefaultAudioEndpoint");
            return false;
        }
    } else {
        const auto it = m_mapPlayDevice.find(ui->m_pSpeakSettingComboBox->currentIndex());
        const char* step = "";
        if (!findEndpoint(it != m_mapPlayDevice.end() ? it->second : QString(), endpoint.out(), step)) {
            KLOG_ERROR("Audio getSystemVolume %s",
                       std::string(step) == "CoCreateInstance" ? step : "GetDefaultAudioEndpoint");
            return false;
        }
    }
    ComRef<IAudioEndpointVolume> volume;
    if (FAILED(endpoint->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, volume.outVoid()))) {
        KLOG_ERROR("Audio getSystemVolume pDevice->Active");
        return false;
    }
    float level = 0.0f;
    if (FAILED(volume->GetMasterVolumeLevelScalar(&level))) {
        KLOG_ERROR("Audio getSystemVolume SetMasterVolumeLevelScalar");
        return false;
    }
    // Truncated, so 0.499 shows 49.
    percent = static_cast<int>(level * 100.0f);
    return true;
}

int AudioParamFrame::getSystemVolume(bool useDefault)
{
    int percent = 0;
    return readSystemVolume(useDefault, percent) ? percent : 0;
}

} // namespace camwise
