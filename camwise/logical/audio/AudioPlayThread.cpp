#include "audio/AudioPlayThread.h"

namespace camwise {

AudioPlayThread::AudioPlayThread(QObject* parent) : QThread(parent) {}

AudioPlayThread::~AudioPlayThread()
{
    // The player returns once its handle is stopped; the owner stops it before deleting us.
    wait();
}

void AudioPlayThread::setPlayer(CAudioFilePlayer* player, int* playHandle)
{
    m_pStreamCallBack = player;
    m_pPlayHandle = playHandle;
}

void AudioPlayThread::run()
{
    if (!m_pStreamCallBack || !m_pPlayHandle) {
        return;
    }
    m_pStreamCallBack->playAudioFile(*m_pPlayHandle);
    emit signalPlayFinish();
}

} // namespace camwise
