// The audio library on the machine's own sound cards, through a scripted ALSA device: the cards it
// lists and their volumes, a play handle that plays on a card, refuses a format, and loses its card,
// and the Core Audio render endpoints that stand on those cards.
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>

#include "ScriptedAlsa.h"
#include "TestMain.h"
#include "murmel/Murmel.h"
#include "murmel/MurmelAlsaTestControl.h"
#include "murmel/MurmelTestControl.h"
#include "win32/MMDeviceApi.h"

using alsaio::Card;

namespace {

Card MakeCard(int index, const char* id, const char* name, bool playback, bool capture)
{
    Card c;
    c.index = index;
    c.id = id;
    c.name = name;
    c.playback = playback;
    c.capture = capture;
    return c;
}

// The ALSA device name for card 1 (id "Speaker") opened for playback; playsOnCard looks for it in
// the journal, and it is the only device init scripts, so the HDMI card has no device to open.
const std::string kUsbSpeaker = "plughw:CARD=Speaker,DEV=0";

} // namespace

class tst_MurmelAlsa : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lists();
    void soundCards_data();
    void soundCards();
    void playsOnCard();
    void openRefused_data();
    void openRefused();
    void cardLostWhilePlaying();
    void renderEndpoints();

private:
    int createOpenedHandle(const char* name);
    // init() makes a new one before each test function; the library gets only the raw pointer, so
    // cleanup() detaches it before the next init() replaces it.
    std::unique_ptr<ScriptedAlsa> m_alsa;
};

void tst_MurmelAlsa::init()
{
    m_alsa = std::make_unique<ScriptedAlsa>();
    // A camera's microphone, a USB speaker and a display's sound without a volume control.
    m_alsa->cardList = {MakeCard(0, "Cam", "HD Webcam C1", false, true),
                        MakeCard(1, "Speaker", "USB Audio Device", true, false),
                        MakeCard(2, "HDMI", "HDA Intel HDMI", true, false)};
    // Card 2 has no mixer element: soundCards expects it at volume 100, and renderEndpoints
    // expects a volume change on it to fail.
    m_alsa->noMixer = {2};
    m_alsa->devices[kUsbSpeaker] = ScriptedAlsa::Device();
    // 22050 is missing from this list, so openRefused's rate row expects MURMEL_ERR_BAD_FORMAT;
    // playsOnCard opens at 48000 and then 16000.
    m_alsa->devices[kUsbSpeaker].rates = {8000, 16000, 44100, 48000};
    m_alsa->devices[kUsbSpeaker].channels = {1, 2};
    murmel::test::UseAlsa(m_alsa.get());
}

void tst_MurmelAlsa::cleanup()
{
    // Runs after each test function and resets the library's state; it then drops the pointer to
    // the scripted device, which init() is about to replace.
    murmel::test::Reset();
    murmel::test::UseAlsa(nullptr);
}

void tst_MurmelAlsa::lists()
{
    int count = 0;
    char name[MURMEL_NAME_LEN];
    QVERIFY(MURMEL_GetCaptureDeviceNum(&count));
    QCOMPARE(count, 1);
    // Indices start at 1: capture index 1 is card 0, the only card with capture set.
    QVERIFY(MURMEL_GetOneCaptureDeviceName(1, name));
    QCOMPARE(QString(name), QString("HD Webcam C1"));
    QVERIFY(MURMEL_GetPlayDeviceNum(&count));
    QCOMPARE(count, 2);
    QVERIFY(MURMEL_GetOnePlayDeviceName(2, name));
    QCOMPARE(QString(name), QString("HDA Intel HDMI"));
    // The render endpoint count equals the play device count, because both come from the two
    // playback cards.
    QVERIFY(MURMEL_GetRenderEndpointCount(&count));
    QCOMPARE(count, 2);
    QVERIFY(!MURMEL_GetOnePlayDeviceName(3, name));
    // Index 3 is one past the two play devices; with no handle, the error is read with -1.
    QCOMPARE(MURMEL_GetLastError(-1), int(MURMEL_ERR_BAD_INDEX));
}

void tst_MurmelAlsa::soundCards_data()
{
    QTest::addColumn<unsigned>("index");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<unsigned>("volume");

    // 20 of the element's 0..31 is 65 %.
    QTest::newRow("USB speaker, mixer 20 of 0..31") << 1u << "Murmel output: USB Audio Device"
                                                    << "USB Audio Device" << 65u;
    QTest::newRow("no volume control plays at full level") << 2u << "Murmel output: HDA Intel HDMI"
                                                           << "HDA Intel HDMI" << 100u;
}

void tst_MurmelAlsa::soundCards()
{
    QFETCH(unsigned, index);
    QFETCH(QString, card);
    QFETCH(QString, endpoint);
    QFETCH(unsigned, volume);
    unsigned count = 0;
    QVERIFY(MURMEL_GetSoundCardNum(&count));
    // The capture-only webcam is not a sound card here; only cards 1 and 2 are counted.
    QCOMPARE(count, 2u);
    MURMEL_SOUND_CARD_INFO info;
    QVERIFY(MURMEL_GetOneSoundCardInfo(index, &info));
    QCOMPARE(QString(info.szCardName), card);
    // Callers drop the prefix to find the endpoint by name.
    QCOMPARE(QString(info.szCardName + MURMEL_CARD_PREFIX_LEN), endpoint);
    QCOMPARE(QString(info.szEndpointName), endpoint);
    QCOMPARE(info.dwIndex, index);
    QCOMPARE(info.dwVolume, volume);
}

int tst_MurmelAlsa::createOpenedHandle(const char* name)
{
    int handle = 0;
    if (!MURMEL_CreatePlayHandle(&handle, name)) {
        return 0;
    }
    // The fields are channels, bits per sample and rate, as the mono format and openRefused's {1,
    // bits, rate} show. Any failure returns 0, so callers can QVERIFY the handle.
    const MURMEL_STREAM_FORMAT stereo{2, 16, 48000, 0, 0};
    return MURMEL_OpenStreamEx(handle, &stereo) ? handle : 0;
}

void tst_MurmelAlsa::playsOnCard()
{
    // The play name is accepted both with the "Murmel output: " prefix and without it
    // (cardLostWhilePlaying, openRefused).
    const int handle = createOpenedHandle("Murmel output: USB Audio Device");
    QVERIFY(handle);
    QVERIFY(m_alsa->journal().contains("open " + QString::fromStdString(kUsbSpeaker) + " playback"));
    QVERIFY(MURMEL_StartPlay(handle));
    // 4000 samples × 2 bytes = 8000 bytes.
    std::vector<int16_t> sound(4000); // within the input queue of 8192 bytes
    for (size_t i = 0; i < sound.size(); ++i) {
        // Products above 32767 wrap on the cast. The pattern is not constant, so the comparison of
        // written data catches dropped or reordered samples.
        sound[i] = static_cast<int16_t>(i * 13);
    }
    // The length is given in bytes, not samples.
    QVERIFY(MURMEL_InputStreamData(handle, sound.data(), int(sound.size() * 2)));
    QVERIFY(MURMEL_WaitPlayEnd(handle));
    QCOMPARE(m_alsa->device(kUsbSpeaker).written, sound);
    murmel::test::PlayStats played;
    QVERIFY(murmel::test::GetPlayStats(handle, played));
    QCOMPARE(played.renderedBytes, uint64_t(sound.size() * 2));
    // The hash checks the bytes the library counted as rendered, apart from what the device
    // received.
    QCOMPARE(played.renderedHash, murmel::test::Hash(sound.data(), sound.size() * 2));
    // Opened again on the same card: the first stream lets go of the card before the second opens.
    const MURMEL_STREAM_FORMAT mono{1, 16, 16000, 0, 0};
    QVERIFY(MURMEL_OpenStreamEx(handle, &mono));
    // Two opens in the journal: the second OpenStreamEx opens the device again on the same handle.
    QCOMPARE(m_alsa->journal().filter("open ").size(), 2);
    QVERIFY(MURMEL_StartPlay(handle));
    QVERIFY(MURMEL_ReleasePlayHandle(handle));
    murmel::test::PlayStats stats;
    QVERIFY(murmel::test::GetPlayStats(handle, stats));
    // The mono stream received no data, so accepted bytes are still the first stream's 8000. The
    // statistics can still be read after the handle is released.
    QCOMPARE(stats.acceptedBytes, uint64_t(sound.size() * 2));
    QCOMPARE(m_alsa->journal().last(), QString("close"));
}

void tst_MurmelAlsa::openRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bits");
    QTest::addColumn<unsigned>("rate");
    // The error expected from MURMEL_CreatePlayHandle, or 0 when creation must succeed; "open" is
    // the error expected from MURMEL_OpenStreamEx.
    QTest::addColumn<int>("create");
    QTest::addColumn<int>("open");

    QTest::newRow("no such card") << "Murmel output: Vistro Speaker" << 16 << 48000u
                                  << int(MURMEL_ERR_NO_DEVICE) << 0;
    QTest::newRow("a capture-only card") << "HD Webcam C1" << 16 << 48000u << int(MURMEL_ERR_NO_DEVICE) << 0;
    QTest::newRow("8-bit samples") << "USB Audio Device" << 8 << 48000u << 0 << int(MURMEL_ERR_BAD_FORMAT);
    QTest::newRow("a rate the card refuses")
        << "USB Audio Device" << 16 << 22050u << 0 << int(MURMEL_ERR_BAD_FORMAT);
    // The HDMI card has no scripted device, so opening it fails as a lost device and not as a bad
    // format.
    QTest::newRow("a card that does not open")
        << "HDA Intel HDMI" << 16 << 48000u << 0 << int(MURMEL_ERR_DEVICE_LOST);
}

void tst_MurmelAlsa::openRefused()
{
    QFETCH(QString, name);
    QFETCH(int, bits);
    QFETCH(unsigned, rate);
    QFETCH(int, create);
    QFETCH(int, open);
    int handle = 0;
    const QByteArray n = name.toUtf8();
    // A failed create must return exactly 0 and a successful one exactly 1.
    QCOMPARE(MURMEL_CreatePlayHandle(&handle, n.constData()), create ? 0 : 1);
    if (create) {
        // No handle exists yet, so the error is read with -1.
        QCOMPARE(MURMEL_GetLastError(-1), create);
        return;
    }
    const MURMEL_STREAM_FORMAT f{1, uint16_t(bits), rate, 0, 0};
    QCOMPARE(MURMEL_OpenStreamEx(handle, &f), 0);
    QCOMPARE(MURMEL_GetLastError(handle), open);
    QVERIFY(!MURMEL_StartPlay(handle));
    // The failed open leaves the handle unopened, so the last error changes from the open's error
    // to MURMEL_ERR_NOT_OPEN.
    QCOMPARE(MURMEL_GetLastError(handle), int(MURMEL_ERR_NOT_OPEN));
}

void tst_MurmelAlsa::cardLostWhilePlaying()
{
    const int handle = createOpenedHandle("USB Audio Device");
    QVERIFY(handle);
    QVERIFY(MURMEL_StartPlay(handle));
    // Queued answers are used in order: -EPIPE first, then -ENODEV.
    m_alsa->queueAnswer(kUsbSpeaker, -EPIPE); // an underrun first: recovered
    m_alsa->queueAnswer(kUsbSpeaker, -ENODEV);
    // 960 samples × 2 = 1920 bytes.
    std::vector<int16_t> sound(960, 7);
    QVERIFY(MURMEL_InputStreamData(handle, sound.data(), int(sound.size() * 2)));
    QVERIFY(MURMEL_WaitPlayEnd(handle)); // ends with the card gone
    // Once the card is gone, further input fails.
    QVERIFY(!MURMEL_InputStreamData(handle, sound.data(), int(sound.size() * 2)));
    QCOMPARE(MURMEL_GetLastError(handle), int(MURMEL_ERR_DEVICE_LOST));
    // Only one prepare is journaled in the whole test, so the ENODEV answer did not lead to
    // another prepare.
    QCOMPARE(m_alsa->journal().count("prepare"), 1);
    QVERIFY(MURMEL_ReleasePlayHandle(handle));
}

// The volume page's way: the endpoint found by the card's name, its level set and read back through
// the card's mixer element.
void tst_MurmelAlsa::renderEndpoints()
{
    IMMDeviceEnumerator* enumerator = nullptr;
    QCOMPARE(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                              reinterpret_cast<void**>(&enumerator)),
             S_OK);
    IMMDeviceCollection* endpoints = nullptr;
    QCOMPARE(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &endpoints), S_OK);
    UINT count = 0;
    QCOMPARE(endpoints->GetCount(&count), S_OK);
    // Only the two playback cards become render endpoints.
    QCOMPARE(count, 2u);
    QStringList names;
    for (UINT i = 0; i < count; ++i) {
        IMMDevice* endpoint = nullptr;
        QCOMPARE(endpoints->Item(i, &endpoint), S_OK);
        IPropertyStore* store = nullptr;
        QCOMPARE(endpoint->OpenPropertyStore(STGM_READ, &store), S_OK);
        PROPVARIANT name;
        QCOMPARE(store->GetValue(PKEY_Device_FriendlyName, &name), S_OK);
        // The string is copied before PropVariantClear frees it.
        names << QString::fromUtf16(name.pwszVal);
        QCOMPARE(PropVariantClear(&name), S_OK);
        store->Release();

        IAudioEndpointVolume* volume = nullptr;
        QCOMPARE(endpoint->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr,
                                    reinterpret_cast<void**>(&volume)),
                 S_OK);
        float level = 0.0f;
        if (i == 0) {
            QCOMPARE(volume->SetMasterVolumeLevelScalar(0.5f, &GUID_NULL), S_OK);
            // 0.5 × 31 = 15.5, rounded to 16 on card 1's element.
            QVERIFY(m_alsa->journal().contains("set 1 16")); // half of 0..31, rounded
            QCOMPARE(volume->GetMasterVolumeLevelScalar(&level), S_OK);
            // The readback is exactly 0.5, though 16 of 31 would be about 0.516.
            QCOMPARE(level, 0.5f);
            // A raw value changed behind the library is seen on the next read: 31 of 0..31 reads
            // back as 1.0.
            m_alsa->raw = 31; // turned up outside the program
            QCOMPARE(volume->GetMasterVolumeLevelScalar(&level), S_OK);
            QCOMPARE(level, 1.0f);
        } else {
            // No volume control: full level, and a change is refused rather than claimed.
            QCOMPARE(volume->GetMasterVolumeLevelScalar(&level), S_OK);
            QCOMPARE(level, 1.0f);
            // FAILED accepts any failing HRESULT, not one particular code.
            QVERIFY(FAILED(volume->SetMasterVolumeLevelScalar(0.3f, &GUID_NULL)));
        }
        volume->Release();
        endpoint->Release();
    }
    // The endpoints come in card order: card 1, then card 2.
    QCOMPARE(names, (QStringList{"USB Audio Device", "HDA Intel HDMI"}));
    endpoints->Release();
    enumerator->Release();
}

VISTRO_TEST_GUILESS_MAIN(tst_MurmelAlsa)
#include "tst_murmelalsa.moc"
