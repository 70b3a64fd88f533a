#include "audio/AudioPlayThread.h"

#include "keelson/QtHandOff.h"

namespace camwise {

AudioPlayThread::AudioPlayThread(QObject* parent) : QThread(parent) {}

AudioPlayThread::~AudioPlayThread()
{
    // The player returns once its handle is stopped; the owner stops it before deleting us.
    wait();
    // QThread::wait joins inside Qt, where ThreadSanitizer does not look: the end of run() is marked.
    keelson::handOffAcquire(this);
}

void AudioPlayThread::setPlayer(CAudioFilePlayer* player, int* playHandle)
{
    m_pStreamCallBack = player;
    m_pPlayHandle = playHandle;
}

void AudioPlayThread::run()
{
    if (m_pStreamCallBack && m_pPlayHandle) {
        m_pStreamCallBack->playAudioFile(*m_pPlayHandle);
        emit signalPlayFinish();
    }
    keelson::handOffRelease(this);
}

} // namespace camwise
