// The audio page: construction, the microphone list, device events and retranslation.
#include "AudioParamFrame.h"

#include <QListView>
#include <QSignalBlocker>

#include "ClockTimer.h"
#include "PageShared.h"
#include "ParamPageKit.h"
#include "StreamCallBack.h"
#include "audio/AudioDevManage.h"
#include "audio/AudioPlayThread.h"
#include "basalt/AppConfig.h"
#include "devices/AudioDev.h"
#include "devices/UsbDevManage.h"
#include "keelson/CodeConvert.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "ui_AudioParamFrame.h"

namespace camwise {

const char* const AudioParamFrame::kCloseId = "00FF00FF";

namespace {

// Applied to the record and play buttons for English and Russian. initWidgets sets only this one
// and otherwise keeps the form's own style, while retranslate picks between the two, so switching
// back to another language restores 14px.
const char* const kSmallButtonFont = "QPushButton{font-size:12px;}";
const char* const kLargeButtonFont = "QPushButton{font-size:14px;}";

// English and Russian texts need the smaller font to fit the test buttons.
bool smallFontLanguage(int language)
{
    return language == basalt::LanguageEnglish || language == basalt::LanguageRussian;
}

} // namespace

AudioParamFrame::AudioParamFrame(QWidget* parent) : QWidget(parent), ui(new Ui::AudioParamFrame)
{
    ui->setupUi(this);
    // The combo box takes ownership of the list view, so nothing here deletes it.
    ui->m_pMicroComboBox->setView(new QListView(ui->m_pMicroComboBox));
    // Runs before connectSignals, so filling the list reaches no slot. With no selection the combo
    // sits at index -1 and the microphone volume controls stay disabled.
    updateMicroCombox(nullptr);
    // Must exist before connectSignals connects to it through get(). The destructor resets it only
    // after the play worker has ended, because setPlayer hands the worker this object.
    m_pStreamCallBack = std::make_unique<CStreamCallBack>();
    m_pAudioPlayThread = new AudioPlayThread(this);
    m_pRecordTimer = new ClockTimer(this);
    initWidgets();
    // Last, so that nothing the steps above set reaches a device.
    connectSignals();
}

AudioParamFrame::~AudioParamFrame()
{
    // Stops the stream and completes the file before the stream object goes, without the notice
    // that endRecording would show.
    if (m_bRecording) {
        finishRecording();
    }
    if (m_bPlaying && m_pPlayHandle) {
        AudioDevManage* audio = CSingleton<AudioDevManage>::Instance();
        // A refused stop cannot keep the page alive: the handle is released all the same, which ends
        // the worker's feed.
        audio->stopPlay(*m_pPlayHandle);
        audio->releasePlayHandle(*m_pPlayHandle);
        m_bPlaying = false;
    }
    // The worker reads the stream object and the handle storage, so this wait must come before the
    // reset below. After the stop and release above, the worker ends at its next chunk.
    m_pAudioPlayThread->wait();
    m_pStreamCallBack.reset();
}

void AudioParamFrame::onSourceBtnChanged(int)
{
    // The camera audio controls follow preview starts and camera removals only.
}

void AudioParamFrame::notify(PreviewEvent& event)
{
    // Each case only emits a signal that connectSignals connected with the default connection, so
    // when another thread calls notify the slot runs queued on the GUI thread. Adding and removing
    // a microphone share one refresh.
    switch (event.code) {
    case PreviewEvent::CameraRemoved:
        emit signalDeleteDevice();
        break;
    case PreviewEvent::MicrophoneAdded:
    case PreviewEvent::MicrophoneRemoved:
        emit signalAddDeleteAudio();
        break;
    case PreviewEvent::PreviewStarted:
        emit signalStartPreview();
        break;
    case PreviewEvent::PlayDevicesChanged:
        emit signalAudioDevChange();
        break;
    default:
        break;
    }
}

void AudioParamFrame::initWidgets()
{
    if (smallFontLanguage(basalt::AppConfig::Instance()->getAppBaseInfo().iLanguage)) {
        ui->m_pStartRecordingBtn->setStyleSheet(kSmallButtonFont);
        ui->m_pPlayBtn->setStyleSheet(kSmallButtonFont);
    }
    ui->m_pReSetBtn->setEnabled(false);
    ui->m_pMicroVolumnBtn->setIcon(QIcon(kVolumeIconOn));
    ui->m_pSpeakVolumnBtn->setIcon(QIcon(kVolumeIconOn));

    // Noise reduction spans 0 to 6. Both volume sliders span 0 to 100, matching the integer
    // validators set on their text fields below.
    ui->m_pNoiseRedSlider->setRange(0, 6);
    ui->m_pSpeakVolumeSlider->setRange(0, 100);
    ui->m_pVolumeSlider->setRange(0, 100);
    // Set before connectSignals, so neither the slider nor the text change writes a volume to a
    // device.
    ui->m_pVolumeSlider->setValue(0);
    ui->m_pVolumeLineEdit->setText(QStringLiteral("0"));
    ui->m_pVolumeLineEdit->setValidator(new QIntValidator(0, 100, this));
    ui->m_pVolumeSpeakLineEdit->setValidator(new QIntValidator(0, 100, this));

    // Reads the default render endpoint's volume (true) and shows it without writing it back.
    showSpeakerVolume(getSystemVolume(true));

    fillPickupList();
    ui->m_pPlayBtn->setEnabled(false);
    // Clears every camera audio control first, then fills them only when a camera is current; with
    // none they stay cleared.
    onClearUIAllParam();
    if (UsbDev* dev = parampage::currentCamera()) {
        updateParamFromDev(dev);
    }
}

void AudioParamFrame::connectSignals()
{
    // Each widget signal is connected once, here. The constructor and initWidgets ran first, so
    // their setup writes reached no slot.
    connect(ui->m_pMicroComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &AudioParamFrame::onChangeAudio);
    connect(ui->m_pSpeakSettingComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &AudioParamFrame::onChangeSpeakerSetting);
    connect(ui->m_pSpeakVolumnBtn, &QPushButton::clicked, this, &AudioParamFrame::onSpeakVolumnBtnClicked);
    connect(ui->m_pMicroVolumnBtn, &QPushButton::clicked, this, &AudioParamFrame::onMicroVolumnBtnClicked);
    connect(ui->m_pVolumeLineEdit, &QLineEdit::textChanged, this,
            &AudioParamFrame::onMicroVolumnLineEditChange);
    connect(ui->m_pVolumeSpeakLineEdit, &QLineEdit::textChanged, this,
            &AudioParamFrame::onSpeakVolumnLineEditChange);
    connect(ui->m_pNoiseRedLineEdit, &QLineEdit::textChanged, this,
            &AudioParamFrame::onNoiseRedLineEditChange);
    connect(ui->m_pVolumeSlider, &QSlider::valueChanged, this, &AudioParamFrame::onMicroVolumnSliderChange);
    connect(ui->m_pSpeakVolumeSlider, &QSlider::valueChanged, this,
            &AudioParamFrame::onSpeakVolumnSliderChange);
    connect(ui->m_pNoiseRedSlider, &QSlider::valueChanged, this, &AudioParamFrame::onNoiseRedSliderChange);
    connect(ui->m_pSondDeleteSwitch, &QCheckBox::stateChanged, this,
            &AudioParamFrame::onSondDeleteSwitchChanged);
    connect(ui->m_pStartRecordingBtn, &QPushButton::clicked, this, &AudioParamFrame::onStartRecording);
    connect(ui->m_pPlayBtn, &QPushButton::clicked, this, &AudioParamFrame::onAudioPlay);
    connect(ui->m_pPickupPatternCombox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &AudioParamFrame::onPickupPatternChanged);
    connect(ui->m_pReSetBtn, &QPushButton::clicked, this, &AudioParamFrame::onResetBtnClicked);
    connect(ui->m_pSaveBtn, &QPushButton::clicked, this, &AudioParamFrame::onSaveBtnClicked);
    connect(m_pAudioPlayThread, &AudioPlayThread::signalPlayFinish, this,
            &AudioParamFrame::onAudioPlayFinish);
    connect(m_pRecordTimer, &ClockTimer::timeout, this, &AudioParamFrame::onTimeOut);
    // Emitted on the camera SDK's stream thread.
    connect(m_pStreamCallBack.get(), &CStreamCallBack::signalDiskFull, this,
            &AudioParamFrame::onRecordingDiskFull, Qt::QueuedConnection);
    // These four relay signals use the default connection, which queues them when notify emits
    // from another thread.
    connect(this, &AudioParamFrame::signalDeleteDevice, this, &AudioParamFrame::onDeleteDevice);
    connect(this, &AudioParamFrame::signalStartPreview, this, &AudioParamFrame::onStartPreview);
    connect(this, &AudioParamFrame::signalAddDeleteAudio, this, &AudioParamFrame::onAddDeleteDevice);
    connect(this, &AudioParamFrame::signalAudioDevChange, this, &AudioParamFrame::upDatePlayDevice);
}

void AudioParamFrame::updateMicroCombox(AudioDev* selected)
{
    const std::list<AudioDev*> microphones = manager()->getAudioDevList();
    // Blocks currentIndexChanged while the list is rebuilt, so clear, addItem and setCurrentIndex
    // do not call onChangeAudio. The block ends when the function returns.
    const QSignalBlocker block(ui->m_pMicroComboBox);
    ui->m_pMicroComboBox->clear();
    bool chosenListed = false;
    for (AudioDev* dev : microphones) {
        ui->m_pMicroComboBox->addItem(QString::fromStdString(LocalToUTF8(dev->deviceName())),
                                      QString::fromStdString(dev->identity()));
        // Tests the page's chosen microphone m_pAudioDev, not selected. A chosen device that is no
        // longer among the listed ones is dropped below.
        chosenListed = chosenListed || dev == m_pAudioDev;
    }
    // The close item always comes last. onChangeAudio checks its data, kCloseId, to turn the
    // microphone off.
    ui->m_pMicroComboBox->addItem(tr("close"), QString::fromLatin1(kCloseId));
    // findData gives -1 when selected is null or not listed, and the combo then shows no item with
    // the volume controls disabled. For example, with two microphones listed and the second
    // selected, index is 1.
    const int index =
        selected ? ui->m_pMicroComboBox->findData(QString::fromStdString(selected->identity())) : -1;
    ui->m_pMicroComboBox->setCurrentIndex(index);
    const bool enable = index >= 0;
    ui->m_pVolumeSlider->setEnabled(enable);
    ui->m_pVolumeLineEdit->setEnabled(enable);
    ui->m_pMicroVolumnBtn->setEnabled(enable);
    if (!chosenListed) {
        m_pAudioDev = nullptr;
    }
}

void AudioParamFrame::onChangeAudio(int index)
{
    // A -1 index means the combo has no current item, so there is nothing to apply.
    if (index < 0) {
        return;
    }
    const QString id = ui->m_pMicroComboBox->itemData(index).toString();
    // The close item disables the record, play and microphone volume controls and stops a running
    // playback. m_pAudioDev is left as it was.
    if (id == QLatin1String(kCloseId)) {
        enableMicroWidget(false);
        if (m_bPlaying) {
            stopAudioPlay();
        }
        ui->m_pStartRecordingBtn->setEnabled(false);
        ui->m_pPlayBtn->setEnabled(false);
        return;
    }
    // If the manager no longer knows the id, m_pAudioDev becomes null: the widgets are enabled but
    // no volume is read.
    m_pAudioDev = manager()->getAudioDevById(id.toStdString());
    enableMicroWidget(true);
    if (m_pAudioDev) {
        updateMicroVolume();
    }
}

void AudioParamFrame::enableMicroWidget(bool bEnable)
{
    ui->m_pStartRecordingBtn->setEnabled(bEnable);
    ui->m_pMicroVolumnBtn->setEnabled(bEnable);
    ui->m_pVolumeSlider->setEnabled(bEnable);
    ui->m_pVolumeLineEdit->setEnabled(bEnable);
}

void AudioParamFrame::onDeleteDevice()
{
    // With the removed camera gone, another current camera refills the controls; with none they
    // are cleared.
    if (UsbDev* dev = parampage::currentCamera()) {
        updateParamFromDev(dev);
    } else {
        onClearUIAllParam();
    }
}

void AudioParamFrame::onStartPreview()
{
    updateParamFromDev(parampage::currentCamera());
}

void AudioParamFrame::onAddDeleteDevice()
{
    // Looks up the chosen microphone by the identity stored in the combo. After the rebuild it
    // stays selected if the manager still has it; otherwise the combo shows no item.
    const QString id = ui->m_pMicroComboBox->currentData().toString();
    updateMicroCombox(manager()->getAudioDevById(id.toStdString()));
    // A recording whose microphone left the list ends here, with what it recorded so far.
    if (m_bRecording && m_pRecordingDev) {
        bool listed = false;
        // Checked against the fresh list rather than m_pAudioDev, since the recording device may
        // differ from the one now chosen.
        for (AudioDev* dev : manager()->getAudioDevList()) {
            listed = listed || dev == m_pRecordingDev;
        }
        if (!listed) {
            KLOG_INFO("The recording microphone is gone; the test recording ends.");
            // onTimeOut ends the recording as ending by itself, so the user gets the finish notice
            // and the play button is enabled again.
            onTimeOut();
        }
    }
}

void AudioParamFrame::fillPickupList()
{
    QComboBox* list = ui->m_pPickupPatternCombox;
    const QSignalBlocker block(list);
    // Keeps the current item's data, or -1 when nothing is current; findData(-1) matches no item,
    // so the list stays unselected. For example, with data 1 current, findData(1) returns index 1
    // again after the rebuild.
    const QVariant current = list->currentIndex() >= 0 ? list->currentData() : QVariant(-1);
    list->clear();
    list->addItem(tr("ToPickUpnXxogApGb"), 0);
    list->addItem(tr("DirectionalSoundPickUpPAeaTe"), 1);
    list->setCurrentIndex(list->findData(current));
}

void AudioParamFrame::retranslate()
{
    // Resets the form's texts to the idle ones; the rebuilds below translate the list items.
    ui->retranslateUi(this);
    const char* const font = smallFontLanguage(basalt::AppConfig::Instance()->getLanguageType())
                                 ? kSmallButtonFont
                                 : kLargeButtonFont;
    ui->m_pStartRecordingBtn->setStyleSheet(font);
    ui->m_pPlayBtn->setStyleSheet(font);
    // The form's texts are the idle ones; a running test keeps its own.
    if (m_bRecording) {
        ui->m_pStartRecordingBtn->setText(tr("StopRecording"));
    }
    if (m_bPlaying) {
        ui->m_pPlayBtn->setText(tr("Stop"));
    }
    // Rebuilt so the close item gets the new language's text, while the chosen microphone is kept
    // by its identity.
    updateMicroCombox(
        manager()->getAudioDevById(ui->m_pMicroComboBox->currentData().toString().toStdString()));
    fillPickupList();
}

} // namespace camwise
