#pragma once
// The uninstall itself: one fixed sequence of steps, reported through signalProcess as they go.
//
// The object lives in the thread that first asks for it (the GUI thread); uninstall() runs on the
// UnInstallThread, so the reports reach GUI receivers queued and in order. The steps read
// UninstallConfig and RegistryHelper, which need no locking; the outcome is published atomically
// once the last report is out.
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

#include "keelson/Singleton.h"

namespace appinstaller {

class InstallProcessMgr : public QObject, public Base::CSingleton<InstallProcessMgr>
{
    Q_OBJECT
public:
    static InstallProcessMgr* instance();
    ~InstallProcessMgr() override = default;

    // Runs the steps once, straight through. Progress 0, 10, 30, 60 and 100 when the uninstall may
    // proceed; a refused install location or display name, or a location that does not hold this
    // uninstaller, reports the failure at 0 and removes nothing. A file system mounted inside the
    // program folder is left whole and fails the folder step. The registry entry goes only when the
    // program folder is gone, so a failed uninstall can be run again.
    void uninstall();
    // Recorded only: the steps run to their end once started.
    void cancel();
    [[nodiscard]] bool cancelRequested() const { return m_bCancel.load(); }

    // The outcome of the last uninstall: true when everything it should remove is gone.
    [[nodiscard]] bool succeeded() const { return m_bSucceeded.load(); }
    // The text of the last report of the last uninstall ("Uninstalled" or why it failed).
    QString resultText() const;

    void unpinFromTaskbar();
    void deleteShortcuts();

signals:
    void signalProcess(int iProcess, QString strInstallResult, bool bSuccess = true);

private:
    void finish(int iProcess, const QString& text, bool ok);

    friend class keelson::CSingleton<InstallProcessMgr>;
    InstallProcessMgr() = default;

    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bSucceeded{false};
    mutable QMutex m_mutex; // guards m_strResult
    QString m_strResult;
};

} // namespace appinstaller
