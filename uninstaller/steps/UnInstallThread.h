#pragma once
// The worker that runs the uninstall steps once; its finished signal marks the end of the uninstall.
#include <QThread>

namespace appinstaller {

class UnInstallThread : public QThread
{
    Q_OBJECT
public:
    explicit UnInstallThread(QObject* parent = nullptr);

protected:
    void run() override;
};

} // namespace appinstaller
