#pragma once
// Software updates from a local feed: a folder (named in the configuration) holding
// "manifest.json" with the version, mode, release notes, package file name, size and SHA-256 of a
// gzip-compressed tar package. Nothing is fetched from the network and nothing unpacked is run.
//
// needUpgrade runs on the caller's thread (callers use a worker thread) and answers with
// signalNeedUpgrade. upgradeNow copies the package into the staging folder on a worker thread,
// checks size and SHA-256, unpacks it there and reports each step with a signal from that thread:
// signalStart, signalDownloadProgress (0..1), signalStartUnzip, signalFinishUnzip, signalEnd.
// rebootNow / rebootLater move the unpacked files into the program folder, all or none: a failure
// part-way leaves the installed version as it was and keeps the update ready for another attempt.
#include "basalt/BasaltExport.h"
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <thread>

#include "keelson/Singleton.h"

namespace basalt {

enum UpdateMode
{
    UpdateOptional = 0,
    UpdateMandatory = 1,
    UpdateSilent = 2
};

class BASALT_API UpgradeManager : public QObject, public keelson::CSingleton<UpgradeManager>
{
    Q_OBJECT
public:
    UpgradeManager();
    ~UpgradeManager() override;

    // Reads the feed. True when it offers a version newer than the running one (an optional update
    // to a skipped version is not offered). Emits signalNeedUpgrade with the answer when notify.
    [[nodiscard]] bool needUpgrade(bool notify = true);
    // The feed's version after the last needUpgrade (empty when there was no readable feed).
    QString getNewVersion() const;
    QString getUpdateInfo() const;
    int getUpdateMode() const;

    // Starts the download and unpacking on a worker thread. False when no update is known or one
    // is already running. silent marks an update that no prompt announced.
    [[nodiscard]] bool upgradeNow(bool silent = false);
    // Stops a running upgrade; it ends with signalEnd (false, 0). wait: return only once it stopped.
    void cancelUpgrade(bool wait = false);
    [[nodiscard]] bool isUpgrading() const;

    // After a successful upgrade: install the unpacked files and restart the program. False (nothing
    // restarts, the old version stays whole) when the install fails.
    [[nodiscard]] bool rebootNow();
    // After a successful upgrade: install the unpacked files; the new version runs at the next start.
    // False when the install fails; the old version stays whole.
    [[nodiscard]] bool rebootLater();

    // Running version newer-than test on four dotted numbers; other shapes are never newer.
    [[nodiscard]] static bool isNewerVersion(const QString& candidate, const QString& running);

signals:
    void signalNeedUpgrade(bool bNeed);
    void signalStart();
    void signalDownloadProgress(double fraction);
    void signalStartUnzip();
    void signalFinishUnzip();
    void signalEnd(bool success, int error);

private:
    void work(QString feed, QString package, qint64 size, QString sha256, QString version);
    [[nodiscard]] bool installStaged();
    void joinWorker();

    mutable QMutex m_mutex;
    QString m_newVersion;
    QString m_updateInfo;
    int m_updateMode = UpdateOptional;
    QString m_feedFolder;
    QString m_package;
    qint64 m_packageSize = -1;
    QString m_sha256;
    bool m_available = false;
    QString m_readyFolder; // unpacked and checked, waiting to be installed
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_running{false};
};

} // namespace basalt
