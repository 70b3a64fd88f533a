// The SDK driven the way the plug-in drives it: init, enumerate, log in, read and write configuration,
// the private protocol, a white-balance calibration, and the refusals with their last errors.
#include <QTest>

#include <QTemporaryDir>
#include <cstring>

#include "TestMain.h"
#include "TrellisTestSupport.h"
#include "keelson/TimeTestControl.h"
#include "keelson/TimeUtil.h"
#include "sdk/TrellisCall.h"
#include "trellis/TrellisSdk.h"
#include "trellis/TrellisTestControl.h"
#include "usbsim/UsbSim.h"
#include <thread>

using camwise::TrellisCall;

namespace {

// Every helper and test reaches the SDK through this one shared instance, so state left by one
// call is seen by the next unless init and cleanup reset it.
TrellisCall* Sdk()
{
    return CSingleton<TrellisCall>::Instance();
}

// Pairs the input and output descriptors that usbGetDeviceConfig and usbSetDeviceConfig both take,
// zeroed so that any buffer pointer or size a helper does not set stays null or zero.
struct Descriptors
{
    UsbConfigInputInfo in;
    UsbConfigOutputInfo out;
    Descriptors() { std::memset(this, 0, sizeof(*this)); }
};

// Fills only the output side, so a read hands the SDK no input buffer; the result is whatever flag
// usbGetDeviceConfig returns, and buf is filled only as far as the SDK writes it.
bool Read(int login, int command, void* buf, uint32_t len)
{
    Descriptors d;
    d.out.lpOutBuffer = buf;
    d.out.dwOutBufferSize = len;
    return Sdk()->usbGetDeviceConfig(login, command, &d.in, &d.out);
}

// Fills only the input side; the const_cast is needed only because the descriptor field is a
// non-const pointer, and the bytes are passed in for the SDK to read.
bool Write(int login, int command, const void* buf, uint32_t len)
{
    Descriptors d;
    d.in.lpInBuffer = const_cast<void*>(buf);
    d.in.dwInBufferSize = len;
    return Sdk()->usbSetDeviceConfig(login, command, &d.in, &d.out);
}

// Wraps a single 32-bit value in a UsbPrivateParam so that the private protocol's commands go
// through the ordinary Write path with that record's exact size.
bool WritePrivate(int login, int command, int32_t value)
{
    UsbPrivateParam p{};
    p.lValue = value;
    return Write(login, command, &p, sizeof(p));
}

// The value is copied out whether or not the read succeeded, so a caller must check the returned
// flag before trusting it.
bool ReadPrivate(int login, int32_t& value)
{
    UsbPrivateParam p{};
    const bool ok = Read(login, USB_GET_PRIVATE_VALUE, &p, sizeof(p));
    value = p.lValue;
    return ok;
}

// Builds the request and result records from an enumerated device; the returned login id may be 0,
// and -1 marks a refusal in the tests below.
int Login(const tagUSB_DEVICE_INFO& info)
{
    UsbLoginRequest req;
    UsbLoginResult res;
    trellistest::FillLogin(info, &req, &res);
    return Sdk()->usbLogin(&req, &res);
}

// Caps enumeration at 40 records: with 3 devices present it asks for min(3, 40) = 3 and trims the
// vector to 3, and a count of 0 or less, or a failed enumeration, gives an empty vector.
std::vector<tagUSB_DEVICE_INFO> Enumerate()
{
    uint8_t flag = 1;
    const int count = Sdk()->usbGetDeviceCountEx(&flag);
    std::vector<tagUSB_DEVICE_INFO> infos(40);
    if (count <= 0 || !Sdk()->usbEnumDevices(std::min(count, 40), infos.data())) {
        return {};
    }
    infos.resize(std::min(count, 40));
    return infos;
}

} // namespace

class TestSdk : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts from a reset SDK with the default devices plugged in, which
    // enumerationCounts relies on as two cameras and a microphone; usbSDKInit is not called here,
    // so each test calls it itself.
    void init()
    {
        trellis::test::Reset();
        for (const auto& d : usbsim::World::DefaultDevices()) {
            usbsim::Bus::Instance()->plug(d);
        }
    }
    // Resetting again after the test keeps its logins, faults and journal from reaching the next
    // test.
    void cleanup() { trellis::test::Reset(); }

    // No usbSDKInit has run, so the count call returns -1 and sets the last error to
    // USB_ERR_NOT_INIT.
    void callsBeforeInitFail()
    {
        uint8_t flag = 1;
        QCOMPARE(Sdk()->usbGetDeviceCountEx(&flag), -1);
        QCOMPARE(Sdk()->usbGetLastError(), int(USB_ERR_NOT_INIT));
    }

    // A 4000-character part, a slash and a 200-character part make a folder name far longer than a
    // path, and "-" is passed through to the SDK as a null folder.
    void initAndLogFolder_data()
    {
        QTest::addColumn<QString>("folder"); // under the temporary folder; "-" for none at all
        QTest::addColumn<int>("error");      // 0: accepted
        QTest::newRow("nested folder is created") << "sdk/log" << 0;
        QTest::newRow("folder longer than a path is refused, not cut")
            << QString(4000, 'a') + "/" + QString(200, 'b') << int(USB_ERR_PARAMETER);
        QTest::newRow("no folder") << "-" << int(USB_ERR_PARAMETER);
    }

    // Enumerate runs after the log setup so that at least one call is logged; an accepted folder
    // must then hold a non-empty Trellis.log, and a refused one must leave the temporary folder
    // with nothing created in it.
    void initAndLogFolder()
    {
        QFETCH(QString, folder);
        QFETCH(int, error);
        QTemporaryDir dir;
        const QByteArray path = dir.filePath(folder).toLocal8Bit();
        QVERIFY(Sdk()->usbSDKInit());
        QCOMPARE(Sdk()->usbSetLogToFile(3, folder == "-" ? nullptr : path.constData(), 1), error == 0);
        QCOMPARE(Sdk()->usbGetLastError(), error);
        Enumerate();
        if (error == 0) {
            QVERIFY(QFileInfo(dir.filePath(folder + "/Trellis.log")).size() > 0);
        } else {
            QVERIFY(QDir(dir.path()).isEmpty());
        }
    }

    // Making kJournalLimit + 10 calls overflows the journal; the size checks allow it to be
    // trimmed anywhere above a quarter of the limit, but the newest entry must survive with its
    // flag recorded.
    void journalKeepsTheLatestCalls()
    {
        QVERIFY(Sdk()->usbSDKInit());
        for (size_t i = 0; i < trellis::test::kJournalLimit + 10; ++i) {
            Sdk()->usbGetDeviceCount();
        }
        uint8_t flag = 7;
        Sdk()->usbGetDeviceCountEx(&flag);
        const auto journal = trellis::test::Journal();
        QVERIFY(journal.size() <= trellis::test::kJournalLimit);
        QVERIFY(journal.size() > trellis::test::kJournalLimit / 4);
        QCOMPARE(journal.back().function, std::string("USB_GetDeviceCountEx"));
        QCOMPARE(journal.back().detail, std::string("flag=7"));
    }

    void enumerationCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("fewer than present") << 2;
        QTest::newRow("as many as present") << 3;
        QTest::newRow("more than present") << 10;
    }

    // Each row asks for count records of a buffer one record longer, pre-filled with 0xAB bytes so
    // that untouched bytes can be told from written ones.
    void enumerationCounts()
    {
        QFETCH(int, count);
        QVERIFY(Sdk()->usbSDKInit());
        uint8_t flag = 1;
        QCOMPARE(Sdk()->usbGetDeviceCountEx(&flag), 3); // two cameras and a microphone
        std::vector<tagUSB_DEVICE_INFO> infos(count + 1);
        std::memset(infos.data(), 0xAB, infos.size() * sizeof(tagUSB_DEVICE_INFO));
        QVERIFY(Sdk()->usbEnumDevices(count, infos.data()));
        // The first three records must be real devices whose text fields each contain a
        // terminator; for count 10, records 3 to 9 must come back with zero VID and PID rather
        // than stale bytes.
        for (int i = 0; i < count; ++i) {
            if (i < 3) {
                QVERIFY(infos[i].dwVID != 0);
                QVERIFY(std::memchr(infos[i].szDeviceName, 0, sizeof(infos[i].szDeviceName)));
                QVERIFY(std::memchr(infos[i].szSerialNumber, 0, sizeof(infos[i].szSerialNumber)));
                QVERIFY(std::memchr(infos[i].szDevicePath, 0, sizeof(infos[i].szDevicePath)));
            } else {
                QCOMPARE(infos[i].dwVID, 0u);
                QCOMPARE(infos[i].dwPID, 0u);
            }
        }
        // The record past the count is untouched.
        QCOMPARE(infos[count].dwIndex, 0xABABABABu);
        QCOMPARE(infos[0].byDeviceType, uint8_t(USB_DEVICE_TYPE_CAMERA));
        if (count >= 3) {
            QCOMPARE(infos[2].byDeviceType, uint8_t(USB_DEVICE_TYPE_MICROPHONE));
        }
        // Asking for zero records is refused with USB_ERR_PARAMETER rather than treated as an
        // empty success.
        QVERIFY(!Sdk()->usbEnumDevices(0, infos.data()));
        QCOMPARE(Sdk()->usbGetLastError(), int(USB_ERR_PARAMETER));
    }

    // A single device with a 100-character name, a serial beyond its field and a 400-character
    // path must come back cut to exactly the field size minus one, so the terminator still fits,
    // and the cut record must still log in.
    void longTextsAreBounded()
    {
        usbsim::DeviceDesc d = usbsim::World::DefaultDevices().front();
        d.name = std::string(100, 'N');
        d.serial = "80000000_" + std::string(100, 'S');
        d.path = std::string(400, 'P');
        usbsim::Bus::Instance()->unplugAll();
        usbsim::Bus::Instance()->plug(d);
        QVERIFY(Sdk()->usbSDKInit());
        const auto infos = Enumerate();
        QCOMPARE(infos.size(), size_t(1));
        QCOMPARE(std::strlen(infos[0].szDeviceName), sizeof(infos[0].szDeviceName) - 1);
        QCOMPARE(std::strlen(infos[0].szSerialNumber), sizeof(infos[0].szSerialNumber) - 1);
        QCOMPARE(std::strlen(infos[0].szDevicePath), sizeof(infos[0].szDevicePath) - 1);
        QVERIFY(Login(infos[0]) >= 0);
    }

    void driveLikeThePlugIn()
    {
        keelson::VirtualClock clock;
        QVERIFY(Sdk()->usbSDKInit());
        const auto infos = Enumerate();
        QCOMPARE(infos.size(), size_t(3));
        std::vector<int> logins;
        for (const auto& info : infos) {
            logins.push_back(Login(info));
        }
        // The third enumerated device is the microphone, so logins[2] is used for the audio
        // commands.
        QCOMPARE(logins[0], 0); // 0 is a valid id
        QVERIFY(logins[1] > 0 && logins[2] > 0);
        const int cam = logins[0];
        const int mic = logins[2];

        // Capabilities.
        std::vector<UsbVideoCap> caps(USB_VIDEO_CAP_COUNT);
        QVERIFY(Read(cam, USB_GET_VIDEO_CAP, caps.data(), sizeof(UsbVideoCap) * USB_VIDEO_CAP_COUNT));
        int entries = 0;
        // The capability table ends at the first entry whose frame-rate numerator is zero, or at
        // USB_VIDEO_CAP_COUNT if none is.
        while (entries < USB_VIDEO_CAP_COUNT && caps[entries].dwFrameRateNum != 0) {
            ++entries;
        }
        QVERIFY(entries >= 4);
        QCOMPARE(int(caps[0].byStreamType), int(USB_STREAM_MJPEG));
        std::vector<UsbAudioParam> audio(USB_AUDIO_CAP_COUNT);
        QVERIFY(Read(mic, USB_GET_AUDIO_CAP, audio.data(), sizeof(UsbAudioParam) * USB_AUDIO_CAP_COUNT));
        QCOMPARE(audio[0].nChannels, uint16_t(1));
        QCOMPARE(audio[0].nSamplesPerSec, 8000u);
        QVERIFY(audio[0].nAvgBytesPerSec != 0);
        UsbPropertyCap block{};
        QVERIFY(Read(cam, USB_GET_PROPERTY_CAP, &block, sizeof(block)));

        // Every supported property reads, and a write reads back.
        const int props[] = {3029, 3015, 3017, 3023, 3021, 3043, 3049, 3045, 3051, 3035, 3037, 3039};
        // Each read command indexes the property block by (command - 3015) / 2, so 3015 maps to
        // entry 0 and 3029 to entry 7; the matching write command is command + 1, and a read must
        // succeed exactly when that entry's mode is non-zero.
        for (int command : props) {
            const tagUSB_PROPERTY& cap = block.struProperty[(command - 3015) / 2];
            tagUSB_VIDEO_PROPERTY value{};
            QCOMPARE(Read(cam, command, &value, sizeof(value)), cap.byMode != 0);
            if (cap.byMode == 0) {
                continue;
            }
            // Writing the entry's maximum with mode 2 and reading it back checks that the value is
            // stored at the very top of its range.
            tagUSB_VIDEO_PROPERTY w{};
            w.lValue = cap.lMax;
            w.byMode = 2;
            QVERIFY2(Write(cam, command + 1, &w, sizeof(w)), qPrintable(QString::number(command)));
            QVERIFY(Read(cam, command, &value, sizeof(value)));
            QCOMPARE(value.lValue, cap.lMax);
        }

        // Page commands.
        UsbVideoParam vp{};
        vp.dwStreamType = USB_STREAM_MJPEG;
        vp.dwWidth = 1920;
        vp.dwHeight = 1080;
        vp.dwFrameRate = 5;
        QVERIFY(Write(cam, USB_SET_VIDEO_PARAM, &vp, sizeof(vp)));
        UsbStreamParam sp{};
        sp.dwStreamType = USB_STREAM_MJPEG;
        QVERIFY(Write(cam, USB_SET_STREAM_PARAM, &sp, sizeof(sp)));
        UsbVideoParam back{};
        QVERIFY(Read(cam, USB_GET_VIDEO_PARAM, &back, sizeof(back)));
        QCOMPARE(back.dwFrameRate, 5);
        UsbRotateParam rot{};
        rot.iRotate = 1;
        QVERIFY(Write(cam, USB_SET_ROTATE, &rot, sizeof(rot)));
        auto osd = std::make_unique<UsbOsdConfig>();
        std::memset(osd.get(), 0, sizeof(UsbOsdConfig));
        osd->byEnable = 1;
        osd->wLineCount = 2;
        osd->dwPlaneWidth = 1408;
        osd->dwPlaneHeight = 1152;
        osd->struLine[1].y = 100;
        std::strcpy(osd->struLine[1].szText, "ab12");
        QVERIFY(Write(cam, USB_SET_OSD, osd.get(), sizeof(UsbOsdConfig)));
        // The simulated devices are checked directly, so the writes are proven to have reached the
        // hardware and not only the SDK's copy.
        auto camera = usbsim::Bus::Instance()->camera(infos[0].dwIndex);
        QCOMPARE(camera->rotation(), 1);
        QCOMPARE(camera->osd().lines.at(1).text, std::string("ab12"));
        QCOMPARE(camera->videoMode().frameRate, 5);
        // Entry 1 of the audio capabilities is written back unchanged, and the microphone must
        // then run at 16000 Hz.
        UsbAudioParam ap = audio[1];
        QVERIFY(Write(mic, USB_SET_AUDIO_PARAM, &ap, sizeof(ap)));
        QCOMPARE(usbsim::Bus::Instance()->microphone(infos[2].dwIndex)->audioFormat().sampleRate, 16000u);
        tagUSB_VIDEO_PROPERTY vol{};
        vol.lValue = 33;
        QVERIFY(Write(mic, USB_SET_MIC_VOLUME, &vol, sizeof(vol)));
        QVERIFY(Read(mic, USB_GET_MIC_VOLUME, &vol, sizeof(vol)));
        QCOMPARE(vol.lValue, 33);

        // Private write sequence for type 2 (0x89), then the read-all sequence.
        QVERIFY(WritePrivate(cam, 3034, 0));
        QVERIFY(WritePrivate(cam, 3034, 0x89));
        QVERIFY(WritePrivate(cam, 3042, 3));
        QVERIFY(WritePrivate(cam, 3034, 0));
        QVERIFY(WritePrivate(cam, 3034, 0xFF));
        const int order[][2] = {{2, 0x89},  {3, 0x80},  {4, 0x85},  {5, 0x81},  {6, 0x83},
                                {7, 0x8D},  {8, 0x8B},  {9, 0x8C},  {1, 0x84},  {12, 0x91},
                                {13, 0x93}, {17, 0x95}, {16, 0x96}, {18, 0x97}, {19, 0x98},
                                {21, 0x9A}, {22, 0x9B}, {23, 0x9C}, {24, 0x9D}};
        // Each pair's second value is written to 3042 before a read; only the reads for entries 2
        // and 23 are checked, and entry 2 must give back the 3 written at 505.
        for (const auto& t : order) {
            QVERIFY(WritePrivate(cam, 3042, t[1]));
            int32_t v = -1;
            QVERIFY(ReadPrivate(cam, v));
            if (t[0] == 2) {
                QCOMPARE(v, 3);
            }
            if (t[0] == 23) {
                QCOMPARE(v, 1); // device kind of the default camera 1
            }
        }
        // After 0xFF the read must give 0.
        QVERIFY(WritePrivate(cam, 3042, 0xFF));
        int32_t end = -1;
        QVERIFY(ReadPrivate(cam, end));
        QCOMPARE(end, 0);

        // White-balance calibration: 3 while running, then 4.
        QVERIFY(WritePrivate(cam, 3034, 0));
        QVERIFY(WritePrivate(cam, 3034, 0x84));
        QVERIFY(WritePrivate(cam, 3042, 2));
        // Each poll writes 0 to 3034, sleeps 1000 ms, then writes 0xFF and selects 0x84 before
        // reading, so two polls read the value at two points one second apart.
        auto readWb = [&]() {
            int32_t v = -1;
            WritePrivate(cam, 3034, 0);
            keelson::TimeUtil::SleepMs(1000);
            WritePrivate(cam, 3034, 0xFF);
            WritePrivate(cam, 3042, 0x84);
            ReadPrivate(cam, v);
            return v;
        };
        QCOMPARE(readWb(), 3);
        QCOMPARE(readWb(), 4);

        // The journal must record the video-parameter write with its type, size and frame rate in
        // the detail text.
        const auto sets = trellis::test::Journal("USB_SetDeviceConfig");
        QVERIFY(std::any_of(sets.begin(), sets.end(), [](const trellis::test::JournalEntry& e) {
            return e.command == USB_SET_VIDEO_PARAM && e.detail == "type=101 1920x1080@5";
        }));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("error");
        QTest::newRow("property with the wrong length") << 3016 << 32 << int(USB_ERR_BUF_SIZE);
        QTest::newRow("video parameters with the wrong length") << 3004 << 160 << int(USB_ERR_BUF_SIZE);
        QTest::newRow("empty descriptor") << 3100 << 0 << int(USB_ERR_BUF_SIZE);
        QTest::newRow("unknown combination") << 3004 << 156 << int(USB_ERR_NOT_SUPPORT);
        QTest::newRow("command outside the table") << 3008 << 0 << int(USB_ERR_NOT_SUPPORT);
        QTest::newRow("value out of range") << 3016 << 36 << int(USB_ERR_PARAMETER);
        QTest::newRow("private value without a selection") << 3042 << 36 << int(USB_ERR_ORDER);
    }

    void refusals()
    {
        QFETCH(int, command);
        QFETCH(int, length);
        QFETCH(int, error);
        QVERIFY(Sdk()->usbSDKInit());
        const int cam = Login(Enumerate().front());
        QVERIFY(cam >= 0);
        // 3004: NV12 at 1920x1080 is not in the table; 3016: 1000 is above brightness's maximum.
        std::vector<uint8_t> record(std::max(length, 4368), 0);
        UsbVideoParam vp{};
        vp.dwStreamType = USB_STREAM_NV12;
        vp.dwWidth = 1920;
        vp.dwHeight = 1080;
        vp.dwFrameRate = 30;
        if (command == 3004) {
            std::memcpy(record.data(), &vp, sizeof(vp));
        } else {
            const int32_t big = 1000;
            std::memcpy(record.data(), &big, sizeof(big));
        }
        // The camera's video mode is taken before the write, when a first device exists, so the
        // comparison after it proves that a refused write left the device unchanged.
        const usbsim::VideoMode before =
            usbsim::Bus::Instance()->devices().front()
                ? std::dynamic_pointer_cast<usbsim::Camera>(usbsim::Bus::Instance()->devices().front())
                      ->videoMode()
                : usbsim::VideoMode();
        // A zero length passes a null buffer, which must fail with USB_ERR_BUF_SIZE rather than
        // being read.
        QVERIFY(!Write(cam, command, length ? record.data() : nullptr, static_cast<uint32_t>(length)));
        QCOMPARE(Sdk()->usbGetLastError(), error);
        const auto cameraNow =
            std::dynamic_pointer_cast<usbsim::Camera>(usbsim::Bus::Instance()->devices().front());
        QCOMPARE(cameraNow->videoMode(), before);
        // A wrong read length is refused too, and leaves the buffer alone.
        tagUSB_VIDEO_PROPERTY p{};
        p.lValue = 77;
        // A read of 20 bytes is too short for the property record; p.lValue must still hold 77
        // afterwards.
        QVERIFY(!Read(cam, 3015, &p, 20));
        QCOMPARE(Sdk()->usbGetLastError(), int(USB_ERR_BUF_SIZE));
        QCOMPARE(p.lValue, 77);
    }

    void unpluggedDevice()
    {
        QVERIFY(Sdk()->usbSDKInit());
        const auto infos = Enumerate();
        const int cam = Login(infos[0]);
        QVERIFY(cam >= 0);
        // The description is saved before unplugging so that the same device can be plugged back
        // later.
        usbsim::DeviceDesc desc = usbsim::Bus::Instance()->find(infos[0].dwIndex)->desc();
        QVERIFY(usbsim::Bus::Instance()->unplug(infos[0].dwIndex));
        tagUSB_VIDEO_PROPERTY p{};
        // An existing login to the unplugged device fails with USB_ERR_DEVICE_OFFLINE, while a new
        // login fails with USB_ERR_DEVICE_NOT_FOUND, and the count drops from 3 to 2.
        QVERIFY(!Read(cam, 3015, &p, sizeof(p)));
        QCOMPARE(Sdk()->usbGetLastError(), int(USB_ERR_DEVICE_OFFLINE));
        QCOMPARE(Login(infos[0]), -1);
        QCOMPARE(Sdk()->usbGetLastError(), int(USB_ERR_DEVICE_NOT_FOUND));
        uint8_t flag = 1;
        QCOMPARE(Sdk()->usbGetDeviceCountEx(&flag), 2);
        // Plugged back on the same port, the old login serves again.
        usbsim::Bus::Instance()->plug(desc);
        QVERIFY(Read(cam, 3015, &p, sizeof(p)));
        // After logout the same id reports USB_ERR_USER_NOT_EXIST instead of offline.
        QVERIFY(Sdk()->usbLogout(cam));
        QVERIFY(!Read(cam, 3015, &p, sizeof(p)));
        QCOMPARE(Sdk()->usbGetLastError(), int(USB_ERR_USER_NOT_EXIST));
    }

    void injectedFailuresAndThreadLocalError()
    {
        QVERIFY(Sdk()->usbSDKInit());
        const auto infos = Enumerate();
        // The fault makes the next login fail with error 1234; the login at 638 succeeds, so the
        // fault is used up after one failure.
        trellis::test::FailCall(trellis::test::Fault("USB_Login", 1234));
        QCOMPARE(Login(infos[0]), -1);
        QCOMPARE(Sdk()->usbGetLastError(), 1234);
        // Another thread's last error is its own.
        int other = -1;
        // A fresh thread reads 0, so the 1234 set on this thread is not shared with it.
        std::thread t([&other] { other = Sdk()->usbGetLastError(); });
        t.join();
        QCOMPARE(other, 0);
        const int cam = Login(infos[0]);
        QVERIFY(cam >= 0);
        // Two failures are armed for command 3014 only: the first and second reads of 3014 fail,
        // the read of 3015 between them passes, and the third read of 3014 succeeds.
        trellis::test::FailCall(trellis::test::Fault("USB_GetDeviceConfig", 55).times(2).onCommand(3014));
        UsbPropertyCap block{};
        QVERIFY(!Read(cam, 3014, &block, sizeof(block)));
        tagUSB_VIDEO_PROPERTY p{};
        QVERIFY(Read(cam, 3015, &p, sizeof(p))); // other commands pass
        QVERIFY(!Read(cam, 3014, &block, sizeof(block)));
        QVERIFY(Read(cam, 3014, &block, sizeof(block)));
        // Both login attempts are journaled: the first with the injected error and the second with
        // the id it returned.
        const auto logins = trellis::test::Journal("USB_Login");
        QCOMPARE(logins.size(), size_t(2));
        QCOMPARE(logins[0].error, 1234);
        QCOMPARE(logins[1].result, cam);
    }
};

VISTRO_TEST_GUILESS_MAIN(TestSdk)
#include "tst_sdk.moc"
