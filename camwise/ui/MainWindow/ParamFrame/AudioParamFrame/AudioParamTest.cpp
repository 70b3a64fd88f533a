// The audio page's test section: recording the chosen microphone into a WAV file and playing the last
// recording back on the chosen speaker.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "AudioParamFrame.h"
#include "ClockTimer.h"
#include "MessageTip.h"
#include "ParamPageKit.h"
#include "StreamCallBack.h"
#include "audio/AudioDevManage.h"
#include "audio/AudioPlayThread.h"
#include "devices/AudioDev.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "keelson/TimeUtil.h"
#include "recording/DiskRoom.h"
#include "ui_AudioParamFrame.h"

namespace camwise {

namespace {

AudioDevManage* audio()
{
    return CSingleton<AudioDevManage>::Instance();
}

std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

QString AudioParamFrame::recordFilePath() const
{
    return QString::fromLocal8Bit(m_pStreamCallBack->filePath().c_str());
}

void AudioParamFrame::onStartRecording()
{
    // A running recording is always stopped by the button, whatever the list shows now.
    if (m_bRecording) {
        endRecording(RecordingEnd::ByUser);
        return;
    }
    if (ui->m_pMicroComboBox->currentData().isNull()) {
        parampage::showTip(MessageTipFailed, [] { return tr("PleaseSelectMax"); });
        return;
    }
    if (!m_pAudioDev) {
        // The listed microphone is no longer logged in: there is nothing to record from.
        parampage::showTip(MessageTipFailed, [] { return tr("PleaseSelectMax"); });
        return;
    }
    if (!m_pStreamCallBack->setAudioParam(m_pAudioDev)) {
        parampage::showTip(MessageTipFailed, [] { return tr("setAudioParamFalied"); });
        return;
    }
    if (!roomToRecord()) {
        return;
    }
    const std::string previousPath = m_pStreamCallBack->filePath();
    m_bRecording = true;
    m_pRecordingDev = m_pAudioDev;
    ui->m_pStartRecordingBtn->setText(tr("StopRecording"));
    m_pRecordTimer->start(kRecordLimitMs);
    setRecordFilePath();
    m_pStreamCallBack->startAudioStreamCallBack(m_pAudioDev, 0);
    // A stream the SDK refused, or a file that could not be created, is no recording. The handle is
    // the page's own: the microphone's record names the stream started on it last, perhaps a tile's.
    if (m_pStreamCallBack->audioStreamHandle() < 0 || !QFile::exists(recordFilePath())) {
        abandonRecording(previousPath);
        return;
    }
    ui->m_pPlayBtn->setEnabled(false);
}

QString AudioParamFrame::recordFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/storage");
}

bool AudioParamFrame::roomToRecord()
{
    const QString folder = recordFolder();
    // A folder still to be made will lie on the program folder's file system.
    const QString asked = QFileInfo::exists(folder) ? folder : QCoreApplication::applicationDirPath();
    const int64_t freeBytes = FreeBytes(localPath(asked));
    const UsbAudioParam& format = m_pStreamCallBack->chosenAudioParam();
    const uint32_t byteRate = uint32_t(format.nChannels) * format.nSamplesPerSec * format.wBitsPerSample / 8;
    const int64_t needed = StartRoom(int64_t(byteRate));
    // A folder whose room cannot be asked is tried: the recording then ends on a full disk, if at all.
    if (freeBytes < 0 || freeBytes >= needed) {
        return true;
    }
    KLOG_ERROR("The test recording does not start: %lld bytes free in [%s], %lld needed.",
               static_cast<long long>(freeBytes), localPath(folder).c_str(), static_cast<long long>(needed));
    // The folder is the program's own, not the user's choice: only room made on its disk helps.
    parampage::showTip(MessageTipFailed, [folder, freeBytes] {
        return tr("DiskTooFullToTest").arg(QDir::toNativeSeparators(folder), MessageTip::roomText(freeBytes));
    });
    return false;
}

void AudioParamFrame::setRecordFilePath()
{
    const QString folder = recordFolder();
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
    }
    const QString name =
        QString::fromStdString(TimeUtil::TimeT2StrShortDatetime(TimeUtil::Now())) + QStringLiteral(".wav");
    m_pStreamCallBack->setFilePath((folder + QStringLiteral("/") + name).toLocal8Bit().toStdString());
}

void AudioParamFrame::finishRecording()
{
    m_bRecording = false;
    ui->m_pStartRecordingBtn->setText(tr("StartRecording"));
    m_pRecordTimer->stop();
    if (m_pRecordingDev) {
        // Stops the stream, then gives the file its final sizes and closes it.
        m_pStreamCallBack->stopAudioStreamCallBack(m_pRecordingDev);
        m_pRecordingDev = nullptr;
    }
    ui->m_pPlayBtn->setEnabled(true);
}

void AudioParamFrame::abandonRecording(const std::string& previousPath)
{
    KLOG_ERROR("The test recording could not be started; its file is removed.");
    m_bRecording = false;
    ui->m_pStartRecordingBtn->setText(tr("StartRecording"));
    m_pRecordTimer->stop();
    // Closes the file the start opened, so that it can go.
    m_pStreamCallBack->stopAudioStreamCallBack(m_pRecordingDev);
    m_pRecordingDev = nullptr;
    QFile::remove(recordFilePath());
    m_pStreamCallBack->setFilePath(previousPath);
    parampage::showTip(MessageTipFailed, [] { return tr("StartRecordingFailed"); });
}

void AudioParamFrame::endRecording(RecordingEnd end)
{
    const QString folder = QFileInfo(recordFilePath()).absolutePath();
    finishRecording();
    // Asked after the stop: a full disk may have ended the file while the stream was being stopped.
    const bool fullDisk = m_pStreamCallBack->recordingEndedByFullDisk();
    if (fullDisk || end == RecordingEnd::DiskFullHere) {
        const int64_t savedMs = m_pStreamCallBack->recordedMs();
        MessageTip::showMessageWithPath(
            false, MessageTipFailed,
            [savedMs] { return tr("DiskFullTestRecordingStopped").arg(SavedLengthText(savedMs)); }, folder,
            parampage::previewArea());
        if (fullDisk) {
            emit signalDiskFull(folder);
        }
    } else if (end == RecordingEnd::ByItself) {
        parampage::showTip(MessageTipSuccess, [] { return tr("AudioRecordFinish"); });
    }
}

void AudioParamFrame::onRecordingDiskFull()
{
    // The recording the signal was about may have ended (and another started) meanwhile; its end
    // told the user then.
    if (m_bRecording && m_pStreamCallBack->recordingEndedByFullDisk()) {
        KLOG_ERROR("The disk is full: the test recording ends with what fit.");
        endRecording(RecordingEnd::ByItself);
    }
}

void AudioParamFrame::onDiskFull(const QString& folder)
{
    if (!m_bRecording || !SameFileSystem(m_pStreamCallBack->filePath(), localPath(folder))) {
        return;
    }
    KLOG_ERROR("The disk of [%s] is full: the test recording on it ends.", localPath(folder).c_str());
    endRecording(RecordingEnd::DiskFullHere);
}

void AudioParamFrame::onTimeOut()
{
    if (!m_bRecording) {
        m_pRecordTimer->stop();
        return;
    }
    endRecording(RecordingEnd::ByItself);
}

bool AudioParamFrame::getPlayAudioParam(AudioDev* dev, AudioPlayFormat* format)
{
    if (!dev || !format) {
        return false;
    }
    for (const UsbAudioParam& entry : dev->audioCaps()) {
        const bool rateOk =
            entry.nSamplesPerSec == 8000 || entry.nSamplesPerSec == 16000 || entry.nSamplesPerSec == 32000;
        if (entry.nChannels == 1 && rateOk && entry.wBitsPerSample == 16) {
            format->nChannels = 1;
            format->wBitsPerSample = 16;
            format->nSamplesPerSec = entry.nSamplesPerSec;
            format->dwFormatInfo = entry.nAvgBytesPerSec;
            format->dwReserved = 0;
            return true;
        }
    }
    return false;
}

void AudioParamFrame::dropPlayHandle()
{
    audio()->releasePlayHandle(*m_playHandle);
}

void AudioParamFrame::onAudioPlay()
{
    if (m_bPlaying) {
        stopAudioPlay();
        return;
    }
    const QString device = ui->m_pSpeakSettingComboBox->currentData().toString();
    if (device.isEmpty()) {
        parampage::showTip(MessageTipFailed, [] { return tr("PleaseSelectSpeaking"); });
        return;
    }
    // The worker of an earlier playback has ended (its finish signal brought the page here, or the
    // page's stop waited for it), so the storage it read can be replaced.
    m_pAudioPlayThread->wait();
    m_playHandle.reset(new int(0));
    const QByteArray name = device.toLocal8Bit();
    if (!audio()->createPlayHandle(m_playHandle.get(), name.constData())) {
        KLOG_ERROR("createPlayHandle error,ErrorCode is %d", audio()->getLastError(*m_playHandle));
        parampage::showTip(MessageTipFailed, [] { return tr("CreateHandleFailed"); });
        return;
    }
    const int handle = *m_playHandle;
    m_playFormat.reset(new AudioPlayFormat());
    if (!m_pAudioDev) {
        dropPlayHandle();
        return;
    }
    if (!getPlayAudioParam(m_pAudioDev, m_playFormat.get())) {
        dropPlayHandle();
        parampage::showTip(MessageTipFailed, [] { return tr("AudioParamFailed"); });
        return;
    }
    m_pStreamCallBack->setPlayInfo(handle, m_playFormat.get());
    if (!audio()->openStreamEx(handle, m_playFormat.get())) {
        KLOG_ERROR("openStreamEx error,ErrorCode is %d", audio()->getLastError(handle));
        dropPlayHandle();
        parampage::showTip(MessageTipFailed, [] { return tr("OpenStreamFailed"); });
        return;
    }
    if (!audio()->registerDecodeDataCall(handle)) {
        KLOG_ERROR("registerDecodeDataCall error,ErrorCode is %d", audio()->getLastError(handle));
        dropPlayHandle();
        parampage::showTip(MessageTipFailed, [] { return tr("registerDecodeDataCallBackFailed"); });
        return;
    }
    if (!audio()->startPlay(handle)) {
        KLOG_ERROR("startPlay error,ErrorCode is %d", audio()->getLastError(handle));
        dropPlayHandle();
        parampage::showTip(MessageTipFailed, [] { return tr("startPlayFailed"); });
        return;
    }
    audio()->setVolume(handle, static_cast<float>(ui->m_pSpeakVolumeSlider->value() / 100.0));
    m_bPlaying = true;
    ui->m_pPlayBtn->setText(tr("Stop"));
    m_pAudioPlayThread->setPlayer(m_pStreamCallBack.get(), m_playHandle.get());
    m_pAudioPlayThread->start(QThread::InheritPriority);
    m_pPlayHandle = m_playHandle.get();
}

void AudioParamFrame::stopAudioPlay()
{
    if (!m_pPlayHandle) {
        return;
    }
    if (!audio()->stopPlay(*m_pPlayHandle)) {
        if (m_pAudioPlayThread->isFinished()) {
            // The file had already been played to its end: the worker released the handle and its
            // finish signal is on its way.
            return;
        }
        parampage::showTip(MessageTipFailed, [] { return tr("StopPlayFailed"); });
        return;
    }
    audio()->releasePlayHandle(*m_pPlayHandle);
    ui->m_pPlayBtn->setText(tr("Play"));
    m_bPlaying = false;
    settlePlayThread();
}

void AudioParamFrame::settlePlayThread()
{
    // The worker notices the stop at its next chunk and ends without touching the handle again.
    m_pAudioPlayThread->wait();
    ++m_iStaleFinishes;
}

void AudioParamFrame::onAudioPlayFinish()
{
    if (m_iStaleFinishes > 0) {
        // The end of a playback the page stopped itself: nothing to tell the user.
        --m_iStaleFinishes;
        return;
    }
    m_bPlaying = false;
    m_pPlayHandle = nullptr;
    ui->m_pPlayBtn->setText(tr("Play"));
    parampage::showTip(MessageTipSuccess, [] { return tr("AudioPlayFinish"); });
}

} // namespace camwise
