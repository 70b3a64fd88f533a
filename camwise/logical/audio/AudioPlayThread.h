#pragma once
// The worker that plays the test recording through a play handle. The player (the audio page's
// stream object) feeds the file and, at its end, ends the handle through AudioDevManage.
#include <QThread>

namespace camwise {

// What the worker plays through: implemented by the stream object of the audio page.
class CAudioFilePlayer
{
public:
    virtual ~CAudioFilePlayer() = default;
    // Feeds the recorded file to the handle; returns at its end or when the handle was stopped.
    // Feeds with AudioDevManage::inputStreamData while AudioDevManage::isPlayHandleActive, and ends
    // every playback (end of file, unreadable file, stop by the page) with
    // AudioDevManage::endPlayHandle, which releases the handle unless the page stopped it.
    virtual void playAudioFile(int playHandle) = 0;
};

class AudioPlayThread : public QThread
{
    Q_OBJECT

public:
    explicit AudioPlayThread(QObject* parent = nullptr);
    ~AudioPlayThread() override;

    // Neither is owned; the handle's storage belongs to the caller and must outlive the run.
    void setPlayer(CAudioFilePlayer* player, int* playHandle);

signals:
    void signalPlayFinish();

protected:
    void run() override;

private:
    CAudioFilePlayer* m_pStreamCallBack = nullptr;
    int* m_pPlayHandle = nullptr;
};

} // namespace camwise
