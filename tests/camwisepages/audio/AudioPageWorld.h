#pragma once
// Fixture of the audio page's tests: microphones, speakers and cameras of the test's own choosing on
// the simulated world, the audio page attached to the preview area as the central frame attaches it,
// and readers for what reaches the devices (SDK and endpoint journals, WAV files, speaker levels).
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QtEndian>

#include <cmath>

#include "AudioParamFrame.h"
#include "CSlider.h"
#include "ClockSettle.h"
#include "ClockTimer.h"
#include "PagesWorld.h"
#include "ParamPageKit.h"
#include "audio/AudioPlayThread.h"
#include "basalt/AppConfig.h"
#include "devices/AudioDev.h"
#include "murmel/Murmel.h"
#include "murmel/MurmelTestControl.h"
#include "ui_AudioParamFrame.h"
#include "usbsim/SpeakerOutput.h"
#include "win32/MMDeviceApi.h"
#include "win32/MMDeviceApiTestControl.h"

namespace audiotest {

using namespace pagestest;
using camwise::AudioParamFrame;
using camwise::PreviewEvent;
using camwise::UsbDev;
using Values = QMap<int, int>;

// Private types of the page: 6 noise suppression, 15 reset, 16 pickup, 17 noise reduction.
const char* const kAllAudio = "10000E00";
const char* const kNoReset = "10000600";
const char* const kNoAudio = "00004000";

inline usbsim::DeviceDesc microphone(int n, std::vector<usbsim::AudioFormat> formats = {})
{
    usbsim::DeviceDesc d;
    d.kind = usbsim::DeviceKind::Microphone;
    d.vid = 0x2E1A;
    d.pid = 0x4C02;
    d.serial = "MIC_" + std::to_string(n);
    d.name = "Microphone " + std::to_string(n);
    d.path = "usbsim/mic/" + std::to_string(n);
    d.parentId = "USB\\ROOT\\" + std::to_string(n);
    d.audioFormats = std::move(formats);
    return d;
}

inline usbsim::DeviceDesc speaker(const std::string& endpoint, int volume)
{
    usbsim::DeviceDesc d;
    d.kind = usbsim::DeviceKind::Speaker;
    d.name = endpoint;
    d.soundCard = endpoint;
    d.endpoint = endpoint;
    d.path = "usbsim/speaker/" + endpoint;
    d.volume = volume;
    return d;
}

inline usbsim::AudioFormat pcm(uint16_t channels, uint32_t rate, uint16_t bits)
{
    usbsim::AudioFormat f;
    f.channels = channels;
    f.sampleRate = rate;
    f.bitsPerSample = bits;
    return f;
}

inline std::shared_ptr<usbsim::Speaker> speakerNamed(const std::string& endpoint)
{
    for (const auto& d : usbsim::Bus::Instance()->devices(usbsim::DeviceKind::Speaker)) {
        auto s = std::static_pointer_cast<usbsim::Speaker>(d);
        if (s->endpoint() == endpoint) {
            return s;
        }
    }
    return nullptr;
}

inline int speakerLevel(const std::string& endpoint)
{
    int32_t volume = -1;
    if (auto s = speakerNamed(endpoint)) {
        s->getVolume(volume);
    }
    return volume;
}

inline int microphoneLevel(int n)
{
    int32_t volume = -1;
    for (const auto& d : usbsim::Bus::Instance()->devices(usbsim::DeviceKind::Microphone)) {
        if (d->desc().serial == "MIC_" + std::to_string(n)) {
            std::static_pointer_cast<usbsim::Microphone>(d)->getVolume(volume);
        }
    }
    return volume;
}

// The endpoint volume calls that reached the render endpoints, as "<set|get> <name> level=<x>".
inline QStringList endpointCalls()
{
    QStringList out;
    for (const auto& entry : win32::test::EndpointJournal()) {
        if (entry.result == 0) {
            out << QString::fromStdString((entry.function[0] == 'S' ? "set " : "get ") + entry.detail);
        }
    }
    return out;
}

// The endpoint volume writes alone.
inline QStringList endpointSets()
{
    QStringList out;
    for (const QString& call : endpointCalls()) {
        if (call.startsWith("set ")) {
            out << call;
        }
    }
    return out;
}

// The level a render endpoint holds, read through Core Audio as any caller would.
inline float endpointLevel(int index)
{
    IMMDeviceEnumerator* enumerator = nullptr;
    IMMDeviceCollection* endpoints = nullptr;
    IMMDevice* endpoint = nullptr;
    IAudioEndpointVolume* volume = nullptr;
    float level = -1.0f;
    if (SUCCEEDED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                   reinterpret_cast<void**>(&enumerator))) &&
        SUCCEEDED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &endpoints)) &&
        SUCCEEDED(endpoints->Item(UINT(index), &endpoint)) &&
        SUCCEEDED(endpoint->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr,
                                     reinterpret_cast<void**>(&volume)))) {
        volume->GetMasterVolumeLevelScalar(&level);
    }
    for (IUnknown* object : std::initializer_list<IUnknown*>{volume, endpoint, endpoints, enumerator}) {
        if (object) {
            object->Release();
        }
    }
    return level;
}

inline bool setEndpointLevel(int index, float level)
{
    IMMDeviceEnumerator* enumerator = nullptr;
    IMMDeviceCollection* endpoints = nullptr;
    IMMDevice* endpoint = nullptr;
    IAudioEndpointVolume* volume = nullptr;
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL,
                                         IID_IMMDeviceEnumerator, reinterpret_cast<void**>(&enumerator))) &&
              SUCCEEDED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &endpoints)) &&
              SUCCEEDED(endpoints->Item(UINT(index), &endpoint)) &&
              SUCCEEDED(endpoint->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr,
                                           reinterpret_cast<void**>(&volume))) &&
              SUCCEEDED(volume->SetMasterVolumeLevelScalar(level, &GUID_NULL));
    for (IUnknown* object : std::initializer_list<IUnknown*>{volume, endpoint, endpoints, enumerator}) {
        if (object) {
            object->Release();
        }
    }
    return ok;
}

// A WAV file as the page wrote it: header fields and samples.
struct Wav
{
    bool valid = false;
    uint32_t riffSize = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    uint32_t dataSize = 0;
    QByteArray samples;

    // Loudest 16-bit sample as a fraction of full scale.
    double peak() const
    {
        int largest = 0;
        for (int i = 0; i + 1 < samples.size(); i += 2) {
            const int16_t s = qFromLittleEndian<int16_t>(samples.constData() + i);
            largest = std::max(largest, std::abs(int(s)));
        }
        return largest / 32768.0;
    }
};

inline Wav readWav(const QString& path)
{
    Wav w;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return w;
    }
    const QByteArray all = f.readAll();
    if (all.size() < 44 || !all.startsWith("RIFF") || all.mid(8, 8) != "WAVEfmt " ||
        all.mid(36, 4) != "data") {
        return w;
    }
    const char* p = all.constData();
    w.riffSize = qFromLittleEndian<uint32_t>(p + 4);
    w.channels = qFromLittleEndian<uint16_t>(p + 22);
    w.rate = qFromLittleEndian<uint32_t>(p + 24);
    w.bits = qFromLittleEndian<uint16_t>(p + 34);
    w.dataSize = qFromLittleEndian<uint32_t>(p + 40);
    w.samples = all.mid(44);
    w.valid = true;
    return w;
}

inline QStringList microphoneVolumeWrites()
{
    QStringList out;
    for (const auto& entry : trellis::test::Journal("USB_SetDeviceConfig")) {
        if (entry.command == USB_SET_MIC_VOLUME) {
            out << QString::fromStdString(entry.detail);
        }
    }
    return out;
}

// A PCM frame of the simulated microphone lasts 20 ms.
constexpr int kFramesPerSecond = 50;

} // namespace audiotest

namespace audiotest {

// The test classes derive from it; every test starts with setUp and ends with tearDown.
class AudioPageWorld
{
public:
    Ui::AudioParamFrame* form() const { return page->form(); }

    // The world with these devices and the audio page attached to the preview area and given its
    // speaker list, as the central frame does.
    // language: the UI language the page is built in (the world's store starts in English).
    bool setUp(const std::vector<usbsim::DeviceDesc>& devices, int language = basalt::LanguageEnglish)
    {
        murmel::test::Reset();
        win32::test::ResetEndpoints();
        if (!world.setUp(devices) || !basalt::AppConfig::Instance()->changeLanguage(language)) {
            return false;
        }
        page = std::make_unique<AudioParamFrame>();
        world.area->attach(page.get());
        page->upDatePlayDevice();
        page->show();
        return true;
    }

    void chooseMicrophone(int index) { world.pick(form()->m_pMicroComboBox, index); }

    bool startPreview(const std::string& name)
    {
        world.pick(world.ui()->camCombox, world.cameraIndex(name));
        UsbDev* dev = world.cameraNamed(name);
        return dev && dev->isPreviewing();
    }

    // Records n frames of the chosen microphone, stopped by the button.
    QString record(int frames)
    {
        QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
        if (!page->isRecording()) {
            return QString();
        }
        trellis::test::PumpFrames(frames);
        QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
        recordings << page->recordFilePath();
        return page->recordFilePath();
    }

    // What the camera audio controls show: each "-" when disabled, else its value.
    QString shown() const
    {
        const Ui::AudioParamFrame* f = form();
        auto state = [](const QWidget* label, const QWidget* control, const QString& value) {
            if (label->isEnabled() != control->isEnabled()) {
                return QStringLiteral("mixed");
            }
            return control->isEnabled() ? value : QStringLiteral("-");
        };
        QString level = QString::number(f->m_pNoiseRedSlider->value());
        if (f->m_pNoiseRedLineEdit->text() != level ||
            f->m_pNoiseRedLineEdit->isEnabled() != f->m_pNoiseRedSlider->isEnabled()) {
            level = QStringLiteral("field %1").arg(f->m_pNoiseRedLineEdit->text());
        }
        return QStringList{"suppress=" + state(f->m_pSondDeleteLabel, f->m_pSondDeleteSwitch,
                                               f->m_pSondDeleteSwitch->isChecked() ? "on" : "off"),
                           "reduction=" + state(f->m_pNoiseRedLabel, f->m_pNoiseRedSlider, level),
                           "pickup=" + state(f->m_pPickupPatternLabel, f->m_pPickupPatternCombox,
                                             f->m_pPickupPatternCombox->currentData().toString()),
                           "reset=" + QString(f->m_pReSetBtn->isEnabled() ? "yes" : "-")}
            .join(QLatin1Char(' '));
    }

    void prime(const std::string& name, const Values& values)
    {
        UsbDev* dev = world.cameraNamed(name);
        QVERIFY(dev);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            QVERIFY(manager()->setPrivateParamInfo(dev, it.key(), it.value(), false));
        }
    }

    // A click on the switch's indicator, where the user clicks it.
    static void click(QCheckBox* box)
    {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
    }

    bool waitPlayEnd()
    {
        return QTest::qWaitFor([this] { return !page->isPlaying(); }, 20000) &&
               page->playThread()->wait(20000);
    }

    void tearDown()
    {
        if (page) {
            world.area->detach(page.get());
        }
        page.reset();
        world.tearDown();
        murmel::test::Reset();
        QCOMPARE(win32::test::LiveEndpointObjects(), 0);
        win32::test::ResetEndpoints();
        for (const QString& path : qAsConst(recordings)) {
            QFile::remove(path);
        }
        recordings.clear();
    }

    PagesWorld world;
    std::unique_ptr<AudioParamFrame> page;
    // Test recordings to remove at the end of the test.
    QStringList recordings;
};

} // namespace audiotest
