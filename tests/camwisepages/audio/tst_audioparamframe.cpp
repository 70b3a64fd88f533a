// The audio page on the simulated world, driven through its own controls: the microphone list and
// volume (followed through to the test recording's samples), the camera's audio parameters and reset,
// the speaker list and its render endpoint's volume, the render endpoints themselves, retranslation.
#include "AudioPageWorld.h"
#include "TestMain.h"
#include <QSignalSpy>
#include <QStandardPaths>

using namespace audiotest;

class tst_AudioParamFrame : public QObject, private AudioPageWorld
{
    Q_OBJECT

    // Counts the waiting dialogs that open.
    class DialogCounter : public QObject
    {
    public:
        int shown = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && watched->inherits("camwise::CChaseDialog")) {
                ++shown;
            }
            return false;
        }
    } dialogs;

private slots:
    void initTestCase()
    {
        qRegisterMetaType<UsbDev*>("UsbDev*");
        QStandardPaths::setTestModeEnabled(true);
        qApp->installEventFilter(&dialogs);
    }

    void cleanup() { tearDown(); }

    // At start no microphone is chosen; the list ends with the "close" item.
    void startsWithNoMicrophone()
    {
        QVERIFY(setUp({microphone(1), microphone(2), speaker("Speakers", 40)}));
        QCOMPARE(PagesWorld::items(form()->m_pMicroComboBox),
                 QStringList({"Microphone 1", "Microphone 2", "close"}));
        QCOMPARE(form()->m_pMicroComboBox->currentIndex(), -1);
        QCOMPARE(form()->m_pMicroComboBox->itemData(2).toString(), QString("00FF00FF"));
        QVERIFY(!form()->m_pVolumeSlider->isEnabled());
        QVERIFY(!form()->m_pMicroVolumnBtn->isEnabled());
        QVERIFY(!form()->m_pPlayBtn->isEnabled());
        QVERIFY(!form()->m_pReSetBtn->isEnabled());
        QCOMPARE(shown(), QString("suppress=- reduction=- pickup=- reset=-"));
        // The speaker volume shows the default endpoint's level; nothing was written to it.
        QCOMPARE(form()->m_pSpeakVolumeSlider->value(), 40);
        QCOMPARE(form()->m_pVolumeSpeakLineEdit->text(), QString("40"));
        QVERIFY(endpointSets().isEmpty());
        // The record button without a chosen microphone only says so.
        QTest::mouseClick(form()->m_pStartRecordingBtn, Qt::LeftButton);
        QCOMPARE(world.tips(), QStringList({"PleaseSelectMax"}));
        QVERIFY(!page->isRecording());
    }

    // Choosing a microphone reads its volume (3053) and enables its controls and the record button;
    // "close" disables them again. Play stays disabled until a recording exists.
    void choosingMicrophone()
    {
        QVERIFY(setUp({microphone(1), microphone(2), speaker("Speakers", 40)}));
        chooseMicrophone(1);
        QVERIFY(page->currentMicrophone());
        QCOMPARE(page->currentMicrophone()->deviceName(), std::string("Microphone 2"));
        QCOMPARE(form()->m_pVolumeSlider->value(), 80);
        QCOMPARE(form()->m_pVolumeLineEdit->text(), QString("80"));
        for (QWidget* w : {static_cast<QWidget*>(form()->m_pStartRecordingBtn),
                           static_cast<QWidget*>(form()->m_pVolumeSlider),
                           static_cast<QWidget*>(form()->m_pVolumeLineEdit),
                           static_cast<QWidget*>(form()->m_pMicroVolumnBtn)}) {
            QVERIFY(w->isEnabled());
        }
        QVERIFY(!form()->m_pPlayBtn->isEnabled());
        // Reading the volume wrote nothing back.
        QVERIFY(microphoneVolumeWrites().isEmpty());

        chooseMicrophone(2); // "close"
        for (QWidget* w :
             {static_cast<QWidget*>(form()->m_pStartRecordingBtn),
              static_cast<QWidget*>(form()->m_pVolumeSlider),
              static_cast<QWidget*>(form()->m_pVolumeLineEdit),
              static_cast<QWidget*>(form()->m_pMicroVolumnBtn), static_cast<QWidget*>(form()->m_pPlayBtn)}) {
            QVERIFY(!w->isEnabled());
        }
    }

    // A microphone plugged or unplugged elsewhere refills the list; the choice survives while its
    // microphone is there.
    void microphoneListFollowsDevices()
    {
        QVERIFY(setUp({microphone(1), microphone(2)}));
        chooseMicrophone(1);
        const usbsim::DeviceId third = usbsim::Bus::Instance()->plug(microphone(3));
        manager()->updateDevInfo(true);
        QCOMPARE(PagesWorld::items(form()->m_pMicroComboBox),
                 QStringList({"Microphone 1", "Microphone 2", "Microphone 3", "close"}));
        QCOMPARE(form()->m_pMicroComboBox->currentText(), QString("Microphone 2"));
        QVERIFY(form()->m_pVolumeSlider->isEnabled());

        usbsim::Bus::Instance()->unplug(third);
        for (const auto& d : usbsim::Bus::Instance()->devices(usbsim::DeviceKind::Microphone)) {
            if (d->desc().serial == "MIC_2") {
                usbsim::Bus::Instance()->unplug(d->id());
            }
        }
        manager()->updateDevInfo(false);
        QCOMPARE(PagesWorld::items(form()->m_pMicroComboBox), QStringList({"Microphone 1", "close"}));
        QCOMPARE(form()->m_pMicroComboBox->currentIndex(), -1);
        QVERIFY(!page->currentMicrophone());
        QVERIFY(!form()->m_pVolumeSlider->isEnabled());
        QVERIFY(!form()->m_pVolumeLineEdit->isEnabled());
        QVERIFY(!form()->m_pMicroVolumnBtn->isEnabled());
    }

    // The volume slider, its field and the mute button write 3054 to the microphone's own login.
    void microphoneVolume_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("slide");
        QTest::addColumn<int>("mutes");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<int>("volume");
        QTest::newRow("slider to 57") << "" << 57 << 0 << QStringList{"value=57"} << 57;
        QTest::newRow("typed 35") << "35" << -1 << 0 << QStringList{"value=3", "value=35"} << 35;
        // The slider clamps a number past its range, and the field then shows the bound.
        QTest::newRow("typed past the range")
            << "250" << -1 << 0 << QStringList{"value=2", "value=25", "value=100"} << 100;
        QTest::newRow("mute") << "" << -1 << 1 << QStringList{"value=0"} << 0;
        QTest::newRow("mute and unmute") << "" << -1 << 2 << QStringList{"value=0", "value=80"} << 80;
        QTest::newRow("slider moved while muted")
            << "" << 30 << 1 << QStringList{"value=0", "value=30"} << 30;
    }
    void microphoneVolume()
    {
        QFETCH(QString, keys);
        QFETCH(int, slide);
        QFETCH(int, mutes);
        QFETCH(QStringList, writes);
        QFETCH(int, volume);
        QVERIFY(setUp({microphone(1)}));
        chooseMicrophone(0);
        trellis::test::ClearJournal();
        for (int i = 0; i < mutes; ++i) {
            QTest::mouseClick(form()->m_pMicroVolumnBtn, Qt::LeftButton);
        }
        if (!keys.isEmpty()) {
            form()->m_pVolumeLineEdit->selectAll();
            QTest::keyClicks(form()->m_pVolumeLineEdit, keys);
        }
        if (slide >= 0) {
            form()->m_pVolumeSlider->setValue(slide);
        }
        QCOMPARE(microphoneVolumeWrites(), writes);
        QCOMPARE(form()->m_pVolumeSlider->value(), volume);
        QCOMPARE(form()->m_pVolumeLineEdit->text(), QString::number(volume));
        QCOMPARE(microphoneLevel(1), volume);
    }

    // Muting with no microphone chosen only changes the widgets.
    void muteWithoutMicrophone()
    {
        QVERIFY(setUp({microphone(1)}));
        form()->m_pVolumeSlider->setValue(40);
        page->onMicroVolumnBtnClicked(); // the button itself is disabled
        QCOMPARE(form()->m_pVolumeSlider->value(), 0);
        QCOMPARE(form()->m_pVolumeLineEdit->text(), QString("0"));
        page->onMicroVolumnBtnClicked();
        QCOMPARE(form()->m_pVolumeSlider->value(), 40);
        QVERIFY(microphoneVolumeWrites().isEmpty());
        QCOMPARE(microphoneLevel(1), 80);
    }

    // The microphone volume reaches the samples of the test recording.
    void microphoneVolumeReachesRecording_data()
    {
        QTest::addColumn<int>("volume");
        QTest::newRow("full") << 100;
        QTest::newRow("half") << 50;
        QTest::newRow("muted") << 0;
    }
    void microphoneVolumeReachesRecording()
    {
        QFETCH(int, volume);
        QVERIFY(setUp({microphone(1)}));
        chooseMicrophone(0);
        form()->m_pVolumeSlider->setValue(volume);
        const Wav wav = readWav(record(kFramesPerSecond));
        QVERIFY(wav.valid);
        QCOMPARE(wav.dataSize, 16000u); // a second at 8 kHz
        // The simulated microphone hears a tone at 0.3 of full scale.
        QVERIFY2(std::abs(wav.peak() - 0.3 * volume / 100.0) < 0.002,
                 qPrintable(QString::number(wav.peak())));
    }

    // What a preview start shows of the camera's audio parameters.
    void cameraAudioControls_data()
    {
        QTest::addColumn<QString>("caps");
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all, primed") << kAllAudio << Values{{6, 1}, {16, 1}, {17, 4}}
                                     << "suppress=on reduction=4 pickup=1 reset=yes";
        QTest::newRow("all, zero") << kAllAudio << Values{} << "suppress=off reduction=0 pickup=0 reset=yes";
        QTest::newRow("no reset") << kNoReset << Values{{17, 2}}
                                  << "suppress=off reduction=2 pickup=0 reset=-";
        QTest::newRow("no audio types") << kNoAudio << Values{} << "suppress=- reduction=- pickup=- reset=-";
        QTest::newRow("serial without capabilities")
            << "CAMERA" << Values{} << "suppress=- reduction=- pickup=- reset=-";
    }
    void cameraAudioControls()
    {
        QFETCH(QString, caps);
        QFETCH(Values, values);
        QFETCH(QString, expected);
        QVERIFY(setUp({camera(1, {}, caps.toStdString())}));
        prime("Camera 1", values);
        QVERIFY(startPreview("Camera 1"));
        QCOMPARE(shown(), expected);
    }

    // The camera controls follow preview starts and camera removals, not window switches; a stopped
    // preview keeps them; Reset, once enabled, stays enabled.
    void cameraAudioControlsFollowEvents()
    {
        QVERIFY(setUp({camera(1, {}, kAllAudio), camera(2, {}, kNoAudio)}));
        QVERIFY(startPreview("Camera 1"));
        const QString filled("suppress=off reduction=0 pickup=0 reset=yes");
        QCOMPARE(shown(), filled);
        world.switchWindow(2);
        page->onSourceBtnChanged(2);
        QCOMPARE(shown(), filled);
        QVERIFY(startPreview("Camera 2"));
        QCOMPARE(shown(), QString("suppress=- reduction=- pickup=- reset=yes"));
        world.switchWindow(1);
        PreviewEvent stopped{PreviewEvent::PreviewStopped};
        page->notify(stopped);
        QCOMPARE(shown(), QString("suppress=- reduction=- pickup=- reset=yes"));
        PreviewEvent removed{PreviewEvent::CameraRemoved};
        page->notify(removed); // window 1 still has camera 1
        QCOMPARE(shown(), filled);
    }

    // Each camera control writes its private type behind the waiting dialog.
    void cameraAudioWrites_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("suppression on")
            << "switch" << QStringList{"6=1"} << "suppress=on reduction=0 pickup=0 reset=yes";
        QTest::newRow("directional pickup")
            << "pickup 1" << QStringList{"16=1"} << "suppress=off reduction=0 pickup=1 reset=yes";
        QTest::newRow("level slider")
            << "slide 3" << QStringList{"17=3"} << "suppress=off reduction=3 pickup=0 reset=yes";
        QTest::newRow("typed past the range")
            << "type 9" << QStringList{"17=6"} << "suppress=off reduction=6 pickup=0 reset=yes";
        QTest::newRow("typed a letter") << "slide 4 type x" << QStringList{"17=4", "17=0"}
                                        << "suppress=off reduction=0 pickup=0 reset=yes";
    }
    void cameraAudioWrites()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, writes);
        QFETCH(QString, expected);
        QVERIFY(setUp({camera(1, {}, kAllAudio)}));
        QVERIFY(startPreview("Camera 1"));
        trellis::test::ClearJournal();
        dialogs.shown = 0;
        const QStringList steps = action.split(' ');
        for (int i = 0; i + 1 <= steps.size(); ++i) {
            if (steps[i] == "switch") {
                click(form()->m_pSondDeleteSwitch);
            } else if (steps[i] == "pickup") {
                form()->m_pPickupPatternCombox->setCurrentIndex(steps[++i].toInt());
            } else if (steps[i] == "slide") {
                form()->m_pNoiseRedSlider->setValue(steps[++i].toInt());
            } else if (steps[i] == "type") {
                form()->m_pNoiseRedLineEdit->selectAll();
                QTest::keyClicks(form()->m_pNoiseRedLineEdit, steps[++i]);
            }
        }
        QCOMPARE(privateWrites(), writes);
        // One waiting dialog per write.
        QCOMPARE(dialogs.shown, writes.size());
        QCOMPARE(shown(), expected);
        UsbDev* dev = world.cameraNamed("Camera 1");
        const QString last = writes.last();
        QCOMPARE(dev->privateCap().value(last.section('=', 0, 0).toInt()), last.section('=', 1).toInt());
    }

    // A write the camera refuses keeps the control where the user put it and shows nothing.
    void refusedCameraWrite()
    {
        QVERIFY(setUp({camera(1, {}, kAllAudio)}));
        QVERIFY(startPreview("Camera 1"));
        trellis::test::FailCall(trellis::test::Fault("USB_SetDeviceConfig", USB_ERR_NOT_SUPPORT)
                                    .onCommand(USB_SET_PRIVATE_VALUE));
        click(form()->m_pSondDeleteSwitch);
        QVERIFY(form()->m_pSondDeleteSwitch->isChecked());
        QVERIFY(world.tips().isEmpty());
        QCOMPARE(world.cameraNamed("Camera 1")->privateCap().value(6), 0);
    }

    // Reset writes type 15 and shows what the camera then reports.
    void resetShowsCameraValues()
    {
        QVERIFY(setUp({camera(1, {}, kAllAudio)}));
        prime("Camera 1", {{6, 1}, {16, 1}, {17, 5}});
        QVERIFY(startPreview("Camera 1"));
        QCOMPARE(shown(), QString("suppress=on reduction=5 pickup=1 reset=yes"));
        trellis::test::ClearJournal();
        const int64_t slept = world.clock->sleptMs();
        QTest::mouseClick(form()->m_pReSetBtn, Qt::LeftButton);
        QCOMPARE(privateWrites(), QStringList({"15=0"}));
        QCOMPARE(shown(), QString("suppress=off reduction=0 pickup=0 reset=yes"));
        // 1000 ms inside the write, 1500 ms settling, 1000 ms inside the read.
        QCOMPARE(world.clock->sleptMs() - slept, int64_t(3500));
    }

    void resetWithoutCameraDoesNothing()
    {
        QVERIFY(setUp({camera(1, {}, kAllAudio)}));
        QVERIFY(startPreview("Camera 1"));
        world.switchWindow(2);
        trellis::test::ClearJournal();
        QTest::mouseClick(form()->m_pReSetBtn, Qt::LeftButton);
        QVERIFY(privateWrites().isEmpty());
    }

    void saveAsksForRestart()
    {
        QVERIFY(setUp({}));
        QSignalSpy save(page.get(), &AudioParamFrame::signalAudioParamFrameSave);
        QTest::mouseClick(form()->m_pSaveBtn, Qt::LeftButton);
        QCOMPARE(save.count(), 1);
    }

    // The speaker list shows each play device without its 15-character card prefix; each item keeps
    // the whole name. Zero play devices disable the speaker volume.
    void speakerList_data()
    {
        QTest::addColumn<QStringList>("endpoints");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("two") << QStringList{"Speakers (A)", "Headset (B)"}
                             << QStringList{"Speakers (A)", "Headset (B)"} << true;
        QTest::newRow("none") << QStringList{} << QStringList{} << false;
        // A name no longer than the prefix is listed whole.
        QTest::newRow("no endpoint name") << QStringList{""} << QStringList{"Murmel output: "} << true;
    }
    void speakerList()
    {
        QFETCH(QStringList, endpoints);
        QFETCH(QStringList, items);
        QFETCH(bool, enabled);
        std::vector<usbsim::DeviceDesc> devices;
        for (const QString& e : endpoints) {
            auto d = speaker(e.toStdString(), 30);
            d.path = "usbsim/speaker/" + std::to_string(devices.size());
            devices.push_back(d);
        }
        QVERIFY(setUp(devices));
        QCOMPARE(PagesWorld::items(form()->m_pSpeakSettingComboBox), items);
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(form()->m_pSpeakSettingComboBox->itemData(i).toString(),
                     "Murmel output: " + endpoints[i]);
        }
        QCOMPARE(form()->m_pSpeakVolumeSlider->isEnabled(), enabled);
        QCOMPARE(form()->m_pVolumeSpeakLineEdit->isEnabled(), enabled);
        QCOMPARE(form()->m_pSpeakVolumnBtn->isEnabled(), enabled);
        if (!endpoints.isEmpty()) {
            // The volume goes to the endpoint of that name, or to the first one when none has it.
            form()->m_pSpeakVolumeSlider->setValue(64);
            QCOMPARE(speakerLevel(endpoints.first().toStdString()), 64);
            QVERIFY(world.tips().isEmpty());
        }
    }

    // A speaker plugged later reaches the list with event 13.
    void speakerListFollowsEvent13()
    {
        QVERIFY(setUp({speaker("Speakers (A)", 30)}));
        usbsim::Bus::Instance()->plug(speaker("Headset (B)", 30));
        PreviewEvent changed{PreviewEvent::PlayDevicesChanged};
        page->notify(changed);
        QCOMPARE(PagesWorld::items(form()->m_pSpeakSettingComboBox),
                 QStringList({"Speakers (A)", "Headset (B)"}));
    }

    // The speaker slider sets the chosen speaker's endpoint: 57 is the scalar 0.57; choosing a speaker
    // shows its level truncated (0.499 shows 49) without writing it back.
    void speakerVolume()
    {
        QVERIFY(setUp({speaker("Speakers (A)", 30), speaker("Headset (B)", 70)}));
        QVERIFY(setEndpointLevel(1, 0.499f));
        form()->m_pSpeakSettingComboBox->setCurrentIndex(1);
        QCOMPARE(form()->m_pSpeakVolumeSlider->value(), 49);
        QCOMPARE(form()->m_pVolumeSpeakLineEdit->text(), QString("49"));
        QCOMPARE(endpointSets(), QStringList({"set Headset (B) level=0.499"})); // the test's own

        form()->m_pSpeakVolumeSlider->setValue(57);
        QCOMPARE(endpointCalls().last(), QString("set Headset (B) level=0.570"));
        QCOMPARE(speakerLevel("Headset (B)"), 57);
        QCOMPARE(speakerLevel("Speakers (A)"), 30);
        QCOMPARE(endpointLevel(1), 0.57f);

        // Muting travels the slider's road; unmuting restores the remembered level.
        QTest::mouseClick(form()->m_pSpeakVolumnBtn, Qt::LeftButton);
        QCOMPARE(speakerLevel("Headset (B)"), 0);
        QCOMPARE(form()->m_pVolumeSpeakLineEdit->text(), QString("0"));
        QTest::mouseClick(form()->m_pSpeakVolumnBtn, Qt::LeftButton);
        QCOMPARE(speakerLevel("Headset (B)"), 57);
        QVERIFY(world.tips().isEmpty());
    }

    // The chosen speaker is found among every endpoint, even when the list is shorter than the set of
    // endpoints (it was filled before more speakers came).
    void endpointSearchCoversEveryEndpoint()
    {
        QVERIFY(setUp({speaker("Headset (C)", 30)}));
        usbsim::DeviceDesc a = speaker("Speakers (A)", 30);
        usbsim::Bus::Instance()->plug(a);
        usbsim::Bus::Instance()->plug(speaker("Monitor (B)", 30));
        // Endpoints now: C, A, B; the list still holds C alone.
        form()->m_pSpeakVolumeSlider->setValue(45);
        QCOMPARE(speakerLevel("Headset (C)"), 45);
        QCOMPARE(speakerLevel("Speakers (A)"), 30);
    }

    // A Core Audio step that fails makes the volume write a visible failure and changes nothing.
    void speakerVolumeFailures_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("enumerator") << "CoCreateInstance";
        QTest::newRow("endpoint list") << "EnumAudioEndpoints";
        QTest::newRow("activation") << "Activate";
        QTest::newRow("volume call") << "SetMasterVolumeLevelScalar";
    }
    void speakerVolumeFailures()
    {
        QFETCH(QString, step);
        QVERIFY(setUp({speaker("Speakers (A)", 30)}));
        win32::test::FailEndpointCall(keelson::test::Fault(step.toStdString(), int(E_FAIL)));
        form()->m_pSpeakVolumeSlider->setValue(80);
        QCOMPARE(world.tips(), QStringList({"SetVolumnFailed"}));
        QCOMPARE(world.tipKinds(), QStringList({"iconBtnFailed"}));
        QCOMPARE(speakerLevel("Speakers (A)"), 30);
    }

    // A level that cannot be read leaves the slider where it was and never silences the speaker.
    void failedReadKeepsSpeakerVolume_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("endpoint list") << "EnumAudioEndpoints";
        QTest::newRow("volume call") << "GetMasterVolumeLevelScalar";
    }
    void failedReadKeepsSpeakerVolume()
    {
        QFETCH(QString, step);
        QVERIFY(setUp({speaker("Speakers (A)", 30), speaker("Headset (B)", 70)}));
        win32::test::FailEndpointCall(keelson::test::Fault(step.toStdString(), int(E_FAIL)));
        form()->m_pSpeakSettingComboBox->setCurrentIndex(1);
        QCOMPARE(form()->m_pSpeakVolumeSlider->value(), 30);
        QCOMPARE(speakerLevel("Headset (B)"), 70);
        QCOMPARE(speakerLevel("Speakers (A)"), 30);
        QVERIFY(endpointSets().isEmpty());
    }

    // The render endpoints are the plugged speakers in plug order, each with its friendly name and its
    // speaker's volume; levels outside 0..1 are refused and an unplugged speaker's endpoint is gone.
    void renderEndpoints()
    {
        QVERIFY(setUp({speaker("Speakers (A)", 30), speaker("Headset (B)", 70)}));
        IMMDeviceEnumerator* enumerator = nullptr;
        QCOMPARE(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                  reinterpret_cast<void**>(&enumerator)),
                 S_OK);
        IMMDeviceCollection* endpoints = nullptr;
        QCOMPARE(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &endpoints), S_OK);
        UINT count = 0;
        QCOMPARE(endpoints->GetCount(&count), S_OK);
        QCOMPARE(count, 2u);
        QStringList names;
        for (UINT i = 0; i < count; ++i) {
            IMMDevice* endpoint = nullptr;
            QCOMPARE(endpoints->Item(i, &endpoint), S_OK);
            IPropertyStore* store = nullptr;
            QCOMPARE(endpoint->OpenPropertyStore(STGM_READ, &store), S_OK);
            PROPVARIANT name;
            PropVariantInit(&name);
            QCOMPARE(store->GetValue(PKEY_Device_FriendlyName, &name), S_OK);
            QCOMPARE(name.vt, VT_LPWSTR);
            names << QString::fromUtf16(name.pwszVal);
            QCOMPARE(PropVariantClear(&name), S_OK);
            store->Release();
            endpoint->Release();
        }
        QCOMPARE(names, QStringList({"Speakers (A)", "Headset (B)"}));
        IMMDevice* past = nullptr;
        QCOMPARE(endpoints->Item(2, &past), E_INVALIDARG);
        QCOMPARE(endpointLevel(1), 0.70f);

        IMMDevice* first = nullptr;
        QCOMPARE(endpoints->Item(0, &first), S_OK);
        IAudioEndpointVolume* volume = nullptr;
        QCOMPARE(
            first->Activate(IID_IMMDeviceEnumerator, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&volume)),
            E_NOINTERFACE);
        QCOMPARE(
            first->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&volume)),
            S_OK);
        QCOMPARE(volume->SetMasterVolumeLevelScalar(1.5f, &GUID_NULL), E_INVALIDARG);
        QCOMPARE(volume->SetMasterVolumeLevelScalar(-0.1f, &GUID_NULL), E_INVALIDARG);
        QCOMPARE(speakerLevel("Speakers (A)"), 30);
        usbsim::Bus::Instance()->unplug(speakerNamed("Speakers (A)")->id());
        float level = 0.0f;
        QCOMPARE(volume->GetMasterVolumeLevelScalar(&level), AUDCLNT_E_DEVICE_INVALIDATED);
        QCOMPARE(volume->SetMasterVolumeLevelScalar(0.5f, &GUID_NULL), AUDCLNT_E_DEVICE_INVALIDATED);
        DWORD state = 0;
        QCOMPARE(first->GetState(&state), S_OK);
        QCOMPARE(state, DEVICE_STATE_UNPLUGGED);
        IMMDevice* fallback = nullptr;
        QCOMPARE(enumerator->GetDefaultAudioEndpoint(eRender, eMultimedia, &fallback), S_OK);
        LPWSTR id = nullptr;
        QCOMPARE(fallback->GetId(&id), S_OK);
        QVERIFY(
            QString::fromUtf16(id).endsWith("-" + QString::number(speakerNamed("Headset (B)")->id()) + "}"));
        CoTaskMemFree(id);
        for (IUnknown* object :
             std::initializer_list<IUnknown*>{fallback, volume, first, endpoints, enumerator}) {
            object->Release();
        }
    }

    // Without any render endpoint nothing is read or written, and a write says it failed.
    void zeroEndpoints()
    {
        QVERIFY(setUp({microphone(1)}));
        QCOMPARE(form()->m_pSpeakSettingComboBox->count(), 0);
        QCOMPARE(form()->m_pSpeakVolumeSlider->value(), 0);
        form()->m_pSpeakVolumeSlider->setValue(50);
        QCOMPARE(world.tips(), QStringList({"SetVolumnFailed"}));
        QTest::mouseClick(form()->m_pPlayBtn, Qt::LeftButton); // disabled
        page->onAudioPlay();
        QCOMPARE(world.tips().count("PleaseSelectSpeaking"), 1);
    }

    // Retranslation keeps the microphone and pickup choices and gives the test buttons their font.
    void retranslateKeepsChoices_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("English") << int(basalt::LanguageEnglish) << "QPushButton{font-size:12px;}"
                                 << "QPushButton{font-size:12px;}";
        QTest::newRow("Chinese") << int(basalt::LanguageSimplifiedChinese) << ""
                                 << "QPushButton{font-size:14px;}";
        QTest::newRow("Russian") << int(basalt::LanguageRussian) << "QPushButton{font-size:12px;}"
                                 << "QPushButton{font-size:12px;}";
    }
    void retranslateKeepsChoices()
    {
        QFETCH(int, language);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QVERIFY(setUp({camera(1, {}, kAllAudio), microphone(1), microphone(2)}, language));
        QCOMPARE(form()->m_pStartRecordingBtn->styleSheet(), before);
        chooseMicrophone(1);
        QVERIFY(startPreview("Camera 1"));
        form()->m_pPickupPatternCombox->setCurrentIndex(1);
        trellis::test::ClearJournal();
        page->retranslate();
        QCOMPARE(form()->m_pStartRecordingBtn->styleSheet(), after);
        QCOMPARE(form()->m_pPlayBtn->styleSheet(), after);
        QCOMPARE(form()->m_pMicroComboBox->currentText(), QString("Microphone 2"));
        QCOMPARE(form()->m_pPickupPatternCombox->currentData().toInt(), 1);
        QCOMPARE(form()->m_pPickupPatternCombox->count(), 2);
        QVERIFY(privateWrites().isEmpty());
    }
};

VISTRO_TEST_MAIN(tst_AudioParamFrame)
#include "tst_audioparamframe.moc"
