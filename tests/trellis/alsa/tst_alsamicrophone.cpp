// A camera's microphone on the machine's own devices: the SDK lists the camera's USB capture card
// beside the camera, reads and sets its own formats and its capture volume, and streams what the
// card captures in the format set, with a scripted node in place of the camera and a scripted ALSA in
// place of the sound card.
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "AlsaMicrophoneWorld.h"
#include "TestMain.h"
#include "win32/CfgMgr.h"

using namespace alsamic;

namespace {

const char* const kMicPath =
    "\\\\?\\usb#vid_046d&pid_0825&mi_02#1-3:1.2#{2eef81be-33fa-4800-9670-1cd474972c3f}\\wave";

int Get(int login, uint32_t command, void* record, uint32_t length)
{
    UsbConfigInputInfo in{};
    UsbConfigOutputInfo out{};
    out.lpOutBuffer = record;
    out.dwOutBufferSize = length;
    return USB_GetDeviceConfig(login, command, &in, &out);
}

int Set(int login, uint32_t command, const void* record, uint32_t length)
{
    UsbConfigInputInfo in{};
    UsbConfigOutputInfo out{};
    in.lpInBuffer = const_cast<void*>(record);
    in.dwInBufferSize = length;
    return USB_SetDeviceConfig(login, command, &in, &out);
}

UsbAudioParam Format(uint16_t channels, uint32_t rate, uint16_t bits = 16)
{
    UsbAudioParam p{};
    p.wFormatTag = 1;
    p.nChannels = channels;
    p.nSamplesPerSec = rate;
    p.nBlockAlign = uint16_t(channels * bits / 8);
    p.nAvgBytesPerSec = rate * p.nBlockAlign;
    p.wBitsPerSample = bits;
    return p;
}

} // namespace

class TestAlsaMicrophone : public QObject, private World
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listedBesideItsCamera();
    void formats();
    void setFormat_data();
    void setFormat();
    void volume();
    void streamDeliversCapture_data();
    void streamDeliversCapture();
    void cardClockSetsThePace_data();
    void cardClockSetsThePace();
    void overrunIsRecovered();
    void unplugEndsStream();
    void busyCardRefusesStream();
};

void TestAlsaMicrophone::init()
{
    QVERIFY(setUp());
}

void TestAlsaMicrophone::cleanup()
{
    tearDown();
}

void TestAlsaMicrophone::listedBesideItsCamera()
{
    const std::vector<tagUSB_DEVICE_INFO> infos = trellistest::EnumerateDevices();
    QCOMPARE(infos.size(), size_t(2)); // the speaker and the card without USB are no microphones
    QCOMPARE(int(infos[0].byDeviceType), int(USB_DEVICE_TYPE_CAMERA));
    const tagUSB_DEVICE_INFO& mic = infos[1];
    QCOMPARE(int(mic.byDeviceType), int(USB_DEVICE_TYPE_MICROPHONE));
    QCOMPARE(mic.dwVID, 0x046Du);
    QCOMPARE(mic.dwPID, 0x0825u);
    QCOMPARE(mic.dwBCD, 0x0012u);
    QCOMPARE(QByteArray(mic.szSerialNumber), QByteArray("5A1B2C3D"));
    QCOMPARE(QByteArray(mic.szDeviceName), QByteArray("C270 HD WEBCAM"));
    QCOMPARE(int(mic.byChannel), 1);
    QCOMPARE(QByteArray(mic.szDevicePath), QByteArray(kMicPath));
    // Its instance id names the card's USB interface, whose parent is the camera's USB device.
    QCOMPARE(win32::DeviceInstanceIdFromPath(mic.szDevicePath),
             std::string("USB\\VID_046D&PID_0825&MI_02\\1-3:1.2"));
    QCOMPARE(QByteArray(mic.szParentId), QByteArray(infos[0].szParentId));

    // The index stays while the card does; a login needs the listed identity.
    QCOMPARE(trellistest::EnumerateDevices()[1].dwIndex, mic.dwIndex);
    tagUSB_DEVICE_INFO other = mic;
    std::strcpy(other.szSerialNumber, "OTHER");
    QCOMPARE(trellistest::LoginDevice(other), -1);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_DEVICE_NOT_FOUND));
    QVERIFY(trellistest::LoginDevice(mic) >= 0);
}

void TestAlsaMicrophone::formats()
{
    const int login = loginMicrophone();
    QVERIFY(login >= 0);
    UsbAudioParam table[USB_AUDIO_CAP_COUNT];
    QVERIFY(Get(login, USB_GET_AUDIO_CAP, table, sizeof table));
    // The card's own formats, mono first, each by rate; the table ends with a zero entry.
    const std::vector<std::pair<int, int>> expected = {{1, 16000}, {1, 48000}, {2, 16000}, {2, 48000}};
    for (size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(int(table[i].nChannels), expected[i].first);
        QCOMPARE(int(table[i].nSamplesPerSec), expected[i].second);
        QCOMPARE(int(table[i].wBitsPerSample), 16);
        QCOMPARE(table[i].nAvgBytesPerSec, uint32_t(expected[i].first * expected[i].second * 2));
    }
    QCOMPARE(int(table[expected.size()].nChannels), 0);
    // Read once: the card is opened for its formats a single time.
    QVERIFY(Get(login, USB_GET_AUDIO_CAP, table, sizeof table));
    QCOMPARE(m_alsa->journal().filter(QString::fromStdString("open " + kMicDevice)).size(), 1);
    UsbAudioParam current{};
    QVERIFY(Get(login, USB_GET_AUDIO_PARAM, &current, sizeof current));
    QCOMPARE(int(current.nChannels), 1);
    QCOMPARE(current.nSamplesPerSec, 16000u);
}

void TestAlsaMicrophone::setFormat_data()
{
    QTest::addColumn<uint32_t>("command");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<uint32_t>("length");
    QTest::addColumn<int>("error"); // 0: accepted

    const uint32_t size = sizeof(UsbAudioParam);
    QTest::newRow("one of its own") << uint32_t(USB_SET_AUDIO_PARAM) << 2 << 48000 << 16 << size << 0;
    QTest::newRow("a rate it does not take")
        << uint32_t(USB_SET_AUDIO_PARAM) << 1 << 44100 << 16 << size << int(USB_ERR_NOT_SUPPORT);
    QTest::newRow("8-bit") << uint32_t(USB_SET_AUDIO_PARAM) << 1 << 16000 << 8 << size
                           << int(USB_ERR_NOT_SUPPORT);
    QTest::newRow("short record") << uint32_t(USB_SET_AUDIO_PARAM) << 1 << 16000 << 16 << size - 4
                                  << int(USB_ERR_BUF_SIZE);
    QTest::newRow("a camera's command")
        << uint32_t(USB_SET_VIDEO_PARAM) << 1 << 16000 << 16 << size << int(USB_ERR_NOT_SUPPORT);
}

void TestAlsaMicrophone::setFormat()
{
    QFETCH(uint32_t, command);
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(uint32_t, length);
    QFETCH(int, error);
    const int login = loginMicrophone();
    QVERIFY(login >= 0);
    const UsbAudioParam record = Format(uint16_t(channels), uint32_t(rate), uint16_t(bits));
    QCOMPARE(Set(login, command, &record, length) != 0, error == 0);
    UsbAudioParam current{};
    QVERIFY(Get(login, USB_GET_AUDIO_PARAM, &current, sizeof current));
    if (error != 0) {
        QCOMPARE(USB_GetLastError(), USB_NOERROR);    // the read after it succeeded
        QCOMPARE(int(current.nSamplesPerSec), 16000); // a refused format leaves the first one
        return;
    }
    QCOMPARE(int(current.nChannels), channels);
    QCOMPARE(int(current.nSamplesPerSec), rate);
}

void TestAlsaMicrophone::volume()
{
    const int login = loginMicrophone();
    QVERIFY(login >= 0);
    tagUSB_VIDEO_PROPERTY p{};
    QVERIFY(Get(login, USB_GET_MIC_VOLUME, &p, sizeof p));
    QCOMPARE(p.lValue, 50); // raw 8 of the element's 0..16
    QCOMPARE(int(p.byMode), 2);

    p.lValue = 25;
    QVERIFY(Set(login, USB_SET_MIC_VOLUME, &p, sizeof p));
    QVERIFY(m_alsa->journal().contains("capture set 0 4"));
    p.lValue = 101;
    QVERIFY(!Set(login, USB_SET_MIC_VOLUME, &p, sizeof p));
    QCOMPARE(USB_GetLastError(), int(USB_ERR_PARAMETER));

    // A card without a capture volume element has no volume to offer.
    m_alsa->noCaptureMixer = {0};
    QVERIFY(!Get(login, USB_GET_MIC_VOLUME, &p, sizeof p));
    QCOMPARE(USB_GetLastError(), int(USB_ERR_NOT_SUPPORT));
}

void TestAlsaMicrophone::streamDeliversCapture_data()
{
    // The format set by 3006, what the card takes when the stream starts, and the samples expected
    // from the card's ramp (frame n: n on the first channel, n + 1000 on the second): sample k of the
    // stream is scale * k + offset, each output channel alike.
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QVector<unsigned>>("cardRates");
    QTest::addColumn<QVector<unsigned>>("cardChannels");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("offset");

    QTest::newRow("as the card captures")
        << 1 << 16000 << QVector<unsigned>{16000, 48000} << QVector<unsigned>{1, 2} << 1 << 0;
    // A card that no longer takes the format set: captured at what it takes, then converted.
    QTest::newRow("stereo 48 kHz to mono 16 kHz")
        << 1 << 16000 << QVector<unsigned>{48000} << QVector<unsigned>{2} << 3 << 500;
    QTest::newRow("mono to stereo") << 2 << 16000 << QVector<unsigned>{16000} << QVector<unsigned>{1} << 1
                                    << 0;
}

void TestAlsaMicrophone::streamDeliversCapture()
{
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(QVector<unsigned>, cardRates);
    QFETCH(QVector<unsigned>, cardChannels);
    QFETCH(int, scale);
    QFETCH(int, offset);
    const int login = loginMicrophone();
    QVERIFY(login >= 0);
    const UsbAudioParam record = Format(uint16_t(channels), uint32_t(rate));
    QVERIFY(Set(login, USB_SET_AUDIO_PARAM, &record, sizeof record));
    m_alsa->setFormats(kMicDevice, std::vector<unsigned>(cardRates.begin(), cardRates.end()),
                       std::vector<unsigned>(cardChannels.begin(), cardChannels.end()));

    Packets packets;
    const int handle = startStream(login, &packets);
    QVERIFY(handle >= 0);
    QCOMPARE(trellis::test::PumpChannel(handle, 3), 3);
    QVERIFY(USB_StopChannel(login, handle));

    std::lock_guard<std::mutex> lock(packets.mutex);
    QCOMPARE(packets.infos.size(), size_t(3));
    const int perPacket = rate * 20 / 1000;
    for (int p = 0; p < 3; ++p) {
        const tagUSB_FRAME_INFO& info = packets.infos[size_t(p)];
        QCOMPARE(info.dwStreamType, uint32_t(USB_STREAM_PCM));
        QCOMPARE(info.dwPacketType, 6u);
        QCOMPARE(info.dwFrameNum, uint32_t(p));
        QCOMPARE(info.nTimeStamp, 20 * p);
        const std::vector<int16_t>& s = packets.samples[size_t(p)];
        QCOMPARE(int(s.size()), perPacket * channels);
        for (int k = 0; k < perPacket; ++k) {
            for (int c = 0; c < channels; ++c) {
                QCOMPARE(int(s[size_t(k * channels + c)]), scale * (p * perPacket + k) + offset);
            }
        }
    }
}

void TestAlsaMicrophone::cardClockSetsThePace_data()
{
    // The card's clock against ours, in parts per million.
    QTest::addColumn<int>("ppm");
    QTest::newRow("1 % fast") << 10000;
    QTest::newRow("1 % slow") << -10000;
    QTest::newRow("on time") << 0;
}

// Ten minutes of the card's clock at 16 kHz mono, in 20 ms ticks of ours: after each tick every whole
// packet the card has captured is delivered (none held back, none early), its buffer of 200 ms never
// overruns, and the samples come in order, none lost or repeated.
void TestAlsaMicrophone::cardClockSetsThePace()
{
    QFETCH(int, ppm);
    const int login = loginMicrophone();
    QVERIFY(login >= 0);
    m_alsa->setFormats(kMicDevice, {16000}, {1});
    m_alsa->setClocked(kMicDevice, 3200);

    struct Checker
    {
        std::mutex mutex;
        uint32_t packets = 0;
        QString fault; // the first packet out of order or with a sample out of place
    } check;
    UsbStreamCallbackParam request{};
    request.dwSize = sizeof request;
    request.dwStreamType = USB_STREAM_PCM;
    request.fnStreamCallBack = [](int, tagUSB_FRAME_INFO* info, void* user) {
        auto* c = static_cast<Checker*>(user);
        const auto* s = reinterpret_cast<const int16_t*>(info->pBuffer);
        std::lock_guard<std::mutex> lock(c->mutex);
        if (c->fault.isEmpty()) {
            if (info->dwFrameNum != c->packets || info->dwBufSize != 640) {
                c->fault = QString("packet %1 arrived as %2 of %3 bytes")
                               .arg(c->packets)
                               .arg(info->dwFrameNum)
                               .arg(info->dwBufSize);
            }
            for (uint32_t k = 0; k < 320 && c->fault.isEmpty(); ++k) {
                if (s[k] != static_cast<int16_t>(c->packets * 320 + k)) {
                    c->fault = QString("packet %1 sample %2 is %3").arg(c->packets).arg(k).arg(s[k]);
                }
            }
        }
        ++c->packets;
    };
    request.pUser = &check;
    request.byChannel = 1;
    const int handle = USB_StartStreamCallback(login, &request);
    QVERIFY(handle >= 0);

    // Ten minutes of the card's clock; each of our ticks it captures 20 ms of its own time.
    const uint64_t total = 10 * 60 * 16000;
    const double perTick = 320.0 * (1e6 + ppm) / 1e6;
    uint64_t captured = 0;
    for (uint64_t tick = 1; captured < total; ++tick) {
        const auto now = std::min(total, static_cast<uint64_t>(double(tick) * perTick));
        m_alsa->capture(kMicDevice, now - captured);
        captured = now;
        QCOMPARE(trellis::test::PumpChannel(handle, 1), 1);
        std::lock_guard<std::mutex> lock(check.mutex);
        QVERIFY2(check.fault.isEmpty(), qPrintable(check.fault));
        if (check.packets != captured / 320) {
            QFAIL(qPrintable(QString("after %1 s of the card: %2 packets of %3 delivered")
                                 .arg(double(captured) / 16000)
                                 .arg(check.packets)
                                 .arg(captured / 320)));
        }
    }
    QVERIFY(USB_StopChannel(login, handle));
    QCOMPARE(m_alsa->device(kMicDevice).overruns, 0u);
    QCOMPARE(check.packets, uint32_t(total / 320));
}

// A reader held up past the card's buffer (a stalled machine): the overrun loses what the buffer held,
// the capture is prepared again and the stream goes on with the card's next samples.
void TestAlsaMicrophone::overrunIsRecovered()
{
    const int login = loginMicrophone();
    QVERIFY(login >= 0);
    m_alsa->setFormats(kMicDevice, {16000}, {1});
    m_alsa->setClocked(kMicDevice, 3200);
    Packets packets;
    const int handle = startStream(login, &packets);
    QVERIFY(handle >= 0);
    m_alsa->capture(kMicDevice, 320);
    QCOMPARE(trellis::test::PumpChannel(handle, 1), 1);
    m_alsa->capture(kMicDevice, 4000);
    QCOMPARE(trellis::test::PumpChannel(handle, 1), 1);
    QCOMPARE(m_alsa->device(kMicDevice).overruns, 1u);
    QVERIFY(m_alsa->journal().contains("prepare"));
    m_alsa->capture(kMicDevice, 320);
    QCOMPARE(trellis::test::PumpChannel(handle, 1), 1);
    QVERIFY(USB_StopChannel(login, handle));

    std::lock_guard<std::mutex> lock(packets.mutex);
    QCOMPARE(packets.infos.size(), size_t(2));
    QCOMPARE(packets.infos[1].dwFrameNum, 1u);
    QCOMPARE(int(packets.samples[0].front()), 0);
    QCOMPARE(int(packets.samples[1].front()), 4320); // the card's frame after the lost ones
}

void TestAlsaMicrophone::unplugEndsStream()
{
    const int login = loginMicrophone();
    QVERIFY(login >= 0);
    Packets packets;
    const int handle = startStream(login, &packets);
    QVERIFY(handle >= 0);
    QCOMPARE(trellis::test::PumpChannel(handle, 1), 1);

    // Unplugged mid-stream: the capture fails, the channel ends and lets its card go.
    m_alsa->unplug(kMicDevice);
    trellis::test::PumpChannel(handle, 2);
    QCOMPARE(trellis::test::PumpChannel(handle, 1), 0);
    {
        std::lock_guard<std::mutex> lock(packets.mutex);
        QCOMPARE(packets.infos.size(), size_t(1));
    }
    const QStringList journal = m_alsa->journal();
    const int lost = journal.indexOf(QRegularExpression("^(avail|readi) -ENODEV$"));
    QVERIFY(lost >= 0);
    QVERIFY(journal.lastIndexOf("close") > lost);
    QVERIFY(USB_StopChannel(login, handle));

    // The card gone from the list: the microphone is no longer listed and its login is offline.
    m_alsa->setCards({Cards()[1], Cards()[2]});
    QCOMPARE(trellistest::EnumerateDevices().size(), size_t(1));
    tagUSB_VIDEO_PROPERTY p{};
    QVERIFY(!Get(login, USB_GET_MIC_VOLUME, &p, sizeof p));
    QCOMPARE(USB_GetLastError(), int(USB_ERR_DEVICE_OFFLINE));

    // Back, perhaps as another card number: the same login serves again.
    alsaio::Card back = Cards()[0];
    back.index = 5;
    m_alsa->setCards({back});
    m_alsa->setFormats(kMicDevice, {16000}, {1});
    QVERIFY(Get(login, USB_GET_MIC_VOLUME, &p, sizeof p));
    QVERIFY(m_alsa->journal().contains("capture get 5"));
}

void TestAlsaMicrophone::busyCardRefusesStream()
{
    const int login = loginMicrophone();
    QVERIFY(login >= 0);
    // Another program captures from the card.
    alsaio::Access::Pcm other = nullptr;
    QCOMPARE(m_alsa->open(kMicDevice, true, other), 0);
    Packets packets;
    QCOMPARE(startStream(login, &packets), -1);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_ALLOC));
    m_alsa->close(other);
    const int handle = startStream(login, &packets);
    QVERIFY(handle >= 0);
    QVERIFY(USB_StopChannel(login, handle));
}

VISTRO_TEST_GUILESS_MAIN(TestAlsaMicrophone)
#include "tst_alsamicrophone.moc"
