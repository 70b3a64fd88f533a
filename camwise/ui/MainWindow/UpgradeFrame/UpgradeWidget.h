#pragma once
// The firmware-upgrade dialog. startUpgrade burns the chosen package into the camera of the current
// window behind a modal waiting dialog; the burn runs on Qt's global thread pool and its result (or
// the time-out of the tick timer) becomes the completion page.
//
// Threads: doUpgrade and the worker run on the pool thread; everything else on the GUI thread. The
// worker's signals reach the dialog queued. The dialog waits for a running pool task when it is
// destroyed, since that task works on the dialog.
#include <memory>

#include <QFuture>
#include <QWidget>

#include "basalt/ITranslationSupport.h"

namespace Ui {
class UpgradeWidget;
}

namespace camwise {

class ClockTimer;
class CompletedPage;

class UpgradeWidget : public QWidget, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    // Ticks of 1000 ms before the wait ends, for ordinary and for long-path cameras.
    static constexpr int kTickMs = 1000;
    static constexpr int kShortTicks = 120;
    static constexpr int kLongTicks = 300;

    explicit UpgradeWidget(QWidget* parent = nullptr);
    ~UpgradeWidget() override;

    void setUpgradeInfo(int userId, const QString& path);
    // Runs one upgrade; returns when the waiting dialog has closed.
    void startUpgrade();
    // The pool task's work: builds the camera list and runs the worker. Always true.
    bool doUpgrade(const QString& path);

    CompletedPage* completedPage() const { return m_pCompletedPage; }
    bool isLongTimeout() const { return m_bLongTimeout; }
    // Ticks counted since the running upgrade started.
    int elapsedTicks() const { return m_iTicks; }

    void retranslate() override;

signals:
    void signalInstallFinished();
    void signalInstallFailed(QString strInstallInfo);
    void signalStopPreview();
    void SignalStopChase();

public slots:
    void onUpgradeFinished();
    void onUpgradeFailed(QString strUpgradeState);
    void onProcessInfo(int iPro);
    void onStopPreview();
    void onTimeOut();

protected:
    // Stands over the middle of the program's window: without a window manager nothing else places it.
    void showEvent(QShowEvent* event) override;

private:
    void init();
    void showResultPage();

    std::unique_ptr<Ui::UpgradeWidget> m_pUi;
    CompletedPage* m_pCompletedPage = nullptr;
    int m_iUserId = -1;
    QString m_strPath;
    ClockTimer* m_pTimer = nullptr;
    int m_iTicks = 0;
    bool m_bLongTimeout = false;
    QFuture<void> m_task;
};

} // namespace camwise
