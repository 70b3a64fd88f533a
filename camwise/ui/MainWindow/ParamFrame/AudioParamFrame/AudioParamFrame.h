#pragma once
// The audio page: the microphone and its volume, the current camera's audio private parameters (noise
// suppression, noise reduction, pickup pattern, audio reset), the speaker and its render endpoint's
// master volume, and the test section that records the microphone into a WAV file and plays the last
// recording back on the speaker.
//
// Unlike the video pages it does not follow the current window: the camera audio controls are refreshed
// at construction, on a preview start and on a camera removal only.
//
// Threads: everything runs on the GUI thread except notify (also called on device-refresh threads and
// the audio library's callback thread; it only emits the relay signals, which reach their slots queued
// there), the three private-parameter tasks and the reset task (pool tasks behind the waiting dialog;
// they touch no widget), and the playback, fed by m_pAudioPlayThread. The play handle is shared with
// that worker: the page stops and releases it only through AudioDevManage, which keeps a handle from
// being fed after its stop or released twice.
//
// A full disk ends the test recording by itself, with what fit kept and the user told; the page then
// says so with signalDiskFull, and ends its own recording the same way when another recording on the
// same file system found it full (onDiskFull).
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "PreviewEvent.h"
#include "audio/PlayStreamFormat.h"
#include "basalt/ITranslationSupport.h"

class QLineEdit;
class QPushButton;
class QSlider;

namespace Ui {
class AudioParamFrame;
}

namespace camwise {

class AudioDev;
class AudioPlayThread;
class CStreamCallBack;
class ClockTimer;
class UsbDev;
struct DevPrivateCap;

class AudioParamFrame : public QWidget, public basalt::ITranslationSupport, public CPreviewObserver
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    // Data of the microphone list's last item: no microphone.
    static const char* const kCloseId;
    // A play-device name starts with this many characters of sound-card prefix; the rest is the
    // friendly name of its render endpoint.
    static const int kPlayDevicePrefixLen = 15;
    // A test recording ends by itself after this long.
    static const int kRecordLimitMs = 60000;
    // The reset task waits this long before it reads the camera back.
    static const int kResetSettleMs = 1500;

    explicit AudioParamFrame(QWidget* parent = nullptr);
    ~AudioParamFrame() override;

    // The audio page does not follow the current window.
    void onSourceBtnChanged(int window);
    void upDatePlayDevice();
    void retranslate() override;
    void notify(PreviewEvent& event) override;

    Ui::AudioParamFrame* form() const { return ui.get(); }
    AudioDev* currentMicrophone() const { return m_pAudioDev; }
    bool isRecording() const { return m_bRecording; }
    bool isPlaying() const { return m_bPlaying; }
    AudioPlayThread* playThread() const { return m_pAudioPlayThread; }
    ClockTimer* recordTimer() const { return m_pRecordTimer; }
    // The play handle the page created last (0 before the first playback).
    int lastPlayHandle() const { return m_playHandle ? *m_playHandle : 0; }
    // Path of the last test recording, empty before the first.
    QString recordFilePath() const;

signals:
    void signalAudioParamFrameSave();
    void signalDeleteDevice();
    void signalStartPreview();
    void signalAddDeleteAudio();
    void signalAudioDevChange();
    // A full disk ended this page's test recording; folder is the recording's folder.
    void signalDiskFull(const QString& folder);

public slots:
    void onChangeAudio(int index);
    void onChangeSpeakerSetting(int index);
    void onClearUIAllParam();
    void onSpeakVolumnBtnClicked();
    void onMicroVolumnBtnClicked();
    void onMicroVolumnLineEditChange(const QString& value);
    void onSpeakVolumnLineEditChange(const QString& value);
    void onNoiseRedLineEditChange(const QString& value);
    void onMicroVolumnSliderChange(int value);
    void onSpeakVolumnSliderChange(int value);
    void onNoiseRedSliderChange(int value);
    void onSondDeleteSwitchChanged(int iValue);
    void onStartRecording();
    void onAudioPlay();
    void onSaveBtnClicked();
    void onResetBtnClicked();
    void onPickupPatternChanged(int index);
    void onAudioPlayFinish();
    void enableMicroWidget(bool bEnable);
    void onTimeOut();
    void onDeleteDevice();
    void onStartPreview();
    void onAddDeleteDevice();
    // Another recording found the disk of folder full: a test recording on the same file system ends
    // as its own full disk would end it.
    void onDiskFull(const QString& folder);

private:
    // Endpoint master volume of the chosen speaker (useDefault: of the default render endpoint) in
    // percent, truncated; 0 when it cannot be read.
    bool SetSystemVolume(int percent);
    int getSystemVolume(bool useDefault);
    bool resetBtnClicked(int unused);
    bool setNoiseSuppressTask(int value);
    bool setPickupPatternTask(int value);
    bool setNoiseReductionTask(int value);

    void updateMicroCombox(AudioDev* selected);
    void initWidgets();
    void connectSignals();
    void updateMicroVolume();
    void blockParamSignals(bool block);
    void updateParamFromDev(UsbDev* dev);
    void showPrivateParam(const DevPrivateCap& cap);
    // Rebuilds the pickup list with its signals blocked, keeping the item whose data was current.
    void fillPickupList();
    // False (logged) when the endpoint cannot be read; percent is then unchanged.
    bool readSystemVolume(bool useDefault, int& percent);
    // Shows a volume read from the endpoint without writing it back.
    void showSpeakerVolume(int percent);
    // One mute button: on -> off remembers the slider and moves it to 0; off -> on moves it back.
    void toggleMute(bool& on, int& remembered, QPushButton* button, QSlider* slider, QLineEdit* edit);

    void setRecordFilePath();
    // The test recordings' folder: the program folder's storage/.
    static QString recordFolder();
    // False, with the tip, when the folder has less free room than a start needs.
    bool roomToRecord();
    bool getPlayAudioParam(AudioDev* dev, AudioPlayFormat* format);
    void stopAudioPlay();
    // Stops the running recording and completes its file; the notice is the caller's.
    void finishRecording();
    enum class RecordingEnd
    {
        ByUser,      // the record button: no notice
        ByItself,    // the time limit or the microphone's removal ("AudioRecordFinish"), a full disk
        DiskFullHere // another recording found this recording's disk full
    };
    // Ends the running recording and tells the user how; a recording that a full disk ended says so
    // (and the page emits signalDiskFull) however it was ended.
    void endRecording(RecordingEnd end);
    // The stream object's signalDiskFull, queued to the GUI thread.
    void onRecordingDiskFull();
    // A recording whose stream the SDK refused: its file is removed and the last good recording, if
    // any, stays the one to play.
    void abandonRecording(const std::string& previousPath);
    // Releases a play handle that never started playing.
    void dropPlayHandle();
    // After the page stopped a playback: waits for the worker to end and marks its finish signal,
    // still on its way, as one to ignore.
    void settlePlayThread();

    std::unique_ptr<Ui::AudioParamFrame> ui;
    std::unique_ptr<CStreamCallBack> m_pStreamCallBack;
    bool m_bMicroVolumeOn = true;
    bool m_bSpeakVolumeOn = true;
    AudioDev* m_pAudioDev = nullptr;
    bool m_bRecording = false;
    int* m_pPlayHandle = nullptr;
    AudioPlayThread* m_pAudioPlayThread = nullptr;
    bool m_bPlaying = false;
    ClockTimer* m_pRecordTimer = nullptr;
    int m_iMicroVolume = 0;
    int m_iSpeakVolume = 0;
    std::map<int, QString> m_mapPlayDevice;

    // The microphone a running recording streams from: it stays the one to stop even when the user
    // picks another microphone, or this one leaves the list, while it records.
    AudioDev* m_pRecordingDev = nullptr;
    // Storage of the play handle and format of the current playback; the worker and the stream object
    // read them until the next playback.
    std::unique_ptr<int> m_playHandle;
    std::unique_ptr<AudioPlayFormat> m_playFormat;
    // Finish signals of playbacks the page stopped itself, not yet delivered.
    int m_iStaleFinishes = 0;
};

} // namespace camwise
