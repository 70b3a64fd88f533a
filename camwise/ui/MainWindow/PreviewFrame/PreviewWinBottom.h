#pragma once
// The tool bar a previewing tile floats near its bottom edge: snapshot, record, rotate and the
// recording clock. It is a top-level tool window of its own (no parent) so that it can float over the
// SDK's video surface. The clock counts whole seconds on Keelson's clock and ends the recording on its
// 181st tick. GUI thread only.
#include <QFrame>

#include "basalt/ITranslationSupport.h"

namespace Ui {
class PreviewWinBottom;
}

namespace camwise {

class ClockTimer;

class PreviewWinBottom : public QFrame, public basalt::ITranslationSupport
{
    Q_OBJECT
public:
    // Longest recording in seconds; the tick after it stops the recording.
    static const int kMaxRecordSeconds = 180;

    explicit PreviewWinBottom(QWidget* parent = nullptr);
    ~PreviewWinBottom() override;

    // Stops a running recording as if the user had unchecked the record button; nothing otherwise.
    void endRecord();
    // The recording ended without the user (a full disk): the record button returns to its idle look
    // and the clock stops, with no signal.
    void recordEnded();
    // "mm:ss" of the seconds (125 shows 02:05); "00:00" for 0 and below.
    void setRecordTime(int seconds);
    void showRecordTime(bool show);
    static QString recordTimeText(int seconds);
    // True while the recording clock runs.
    bool isRecording() const;

    void retranslate() override;

signals:
    void signalSnapBtnClick();
    void signalRecordBtnClick(bool bStart);
    void signalSpinBtnClick(int press);

public slots:
    // True: the recording was accepted, the clock starts at 00:00. False: the record button goes back
    // to its idle look, nothing else.
    void onStartRecord(bool bStart);
    void onRecordBtnClick();
    void onTimerout();
    void onSpinBtnClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* e) override;

private:
    void stopClock();

    Ui::PreviewWinBottom* m_pUi = nullptr;
    ClockTimer* m_pTimer = nullptr;
    int m_iSeconds = 0;
    bool m_bHover = false;
    int m_iSpinPress = 0;
};

} // namespace camwise
