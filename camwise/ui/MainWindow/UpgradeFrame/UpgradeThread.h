#pragma once
// The worker of one firmware upgrade: picks the burn path from the camera of the current window and
// drives the burner. It burns once; startUpgrade runs on a pool thread and returns when the burn is
// over.
//
// Threads: the burner may answer from any thread, so its result is taken directly (onSlot runs on the
// answering thread and only relays). Receivers of completeSignal connect queued. The moniker buffers
// of the list are the worker's and are freed in its destructor, after every burn call has returned:
// the burner reads them until then.
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "flintbox/VistroBurnServer.h"

namespace camwise {

class UpgradeThread : public QObject
{
    Q_OBJECT
public:
    explicit UpgradeThread(QObject* parent = nullptr);
    ~UpgradeThread() override;

    // Takes ownership of the list's moniker buffers (malloc'ed).
    void setParams(int index, const QList<DeviceInfo>& list, const QString& path);

public slots:
    void startUpgrade();
    void onSlot(int iPro);

signals:
    void completeSignal(int code);
    void checkFileCompleteSignal(int code);
    void stopPreviewSignal();

private:
    // checkFirm and cleanCheckInfo; the cleaned text in UTF-8, or false after reporting code 6.
    bool checkPackage(QString& cleanText);
    void freeMonikers();

    bool m_bBusy = false;
    QString m_strPath;
    std::unique_ptr<VistroBurnServer> m_pBurner;
    QList<DeviceInfo> m_devices;
    int m_iIndex = -1;
};

} // namespace camwise
