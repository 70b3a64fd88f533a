#pragma once
// The progress page: starts the uninstall worker, shows its progress as a text and a bar, animates
// the header in the branded edition and offers Cancel.
//
// GUI thread only. Reports of the worker arrive queued; the page never touches the worker's data.
// Destroying the page waits for the worker, so a window closed mid-way ends only after the steps.
#include <QWidget>

#include <memory>

class QTimer;

namespace Ui {
class InstallingUI;
}

namespace appinstaller {

class UnInstallThread;

class InstallingPage : public QWidget
{
    Q_OBJECT
public:
    explicit InstallingPage(QWidget* parent = nullptr);
    ~InstallingPage() override;

    void startUnInstall();

signals:
    void signalunInstallFinished();
    void signalClose();
    void signalInstallFinished();
    void signalCancelInstall();

public slots:
    void onProcessInfo(int iProcess, QString strInstallInfo, bool bInstallSuccess = true);
    void onCancelInstall();
    void onPixChanged();

private:
    void setHeader(const QString& picture);

    std::unique_ptr<Ui::InstallingUI> m_ui;
    UnInstallThread* m_pThread = nullptr;
    int m_iProcess = 0;
    QTimer* m_pPixTimer = nullptr;
    static int s_iPixCounter; // shared by every page, as the header animation is
};

} // namespace appinstaller
