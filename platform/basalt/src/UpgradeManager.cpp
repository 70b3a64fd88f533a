#include "basalt/UpgradeManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cmath>
#include <cstdio>

#include "BasaltPaths.h"
#include "basalt/AppConfig.h"
#include "basalt/ErrorInfoMgr.h"
#include "keelson/Log.h"

namespace basalt {

namespace {

constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kMaxManifest = 1024 * 1024;
constexpr double kMaxPackage = 64.0 * 1024 * 1024 * 1024;

QString stagingFolder()
{
    return detail::storePath("Upgrade");
}

// Runs tar (never anything from the package) and returns its output; false on failure.
bool runTar(const QStringList& args, QByteArray* out)
{
    const QString tar = QStandardPaths::findExecutable("tar");
    if (tar.isEmpty()) {
        KLOG_ERROR("tar is not available; the update cannot be unpacked");
        return false;
    }
    QProcess process;
    process.start(tar, args);
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1)) {
        return false;
    }
    if (out) {
        *out = process.readAllStandardOutput();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        KLOG_ERROR("tar failed: %s", process.readAllStandardError().left(512).constData());
        return false;
    }
    return true;
}

// Only plain files and folders with relative names that stay inside the target folder.
bool packageEntriesAreSafe(const QString& package)
{
    QByteArray names;
    QByteArray verbose;
    if (!runTar({"-tzf", package}, &names) || !runTar({"-tzvf", package}, &verbose)) {
        return false;
    }
    for (const QByteArray& line : verbose.split('\n')) {
        if (!line.isEmpty() && line[0] != '-' && line[0] != 'd') {
            KLOG_ERROR("Update package holds a link or special file: %s", line.left(256).constData());
            return false;
        }
    }
    for (const QByteArray& raw : names.split('\n')) {
        const QString name = QString::fromUtf8(raw);
        if (name.isEmpty()) {
            continue;
        }
        if (name.startsWith('/') || name.split('/').contains("..")) {
            KLOG_ERROR("Update package entry leaves its folder: %s", raw.left(256).constData());
            return false;
        }
    }
    return true;
}

} // namespace

UpgradeManager::UpgradeManager() = default;

UpgradeManager::~UpgradeManager()
{
    m_cancel = true;
    joinWorker();
}

bool UpgradeManager::isNewerVersion(const QString& candidate, const QString& running)
{
    const QStringList a = candidate.split('.');
    const QStringList b = running.split('.');
    if (a.size() != 4 || b.size() != 4) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        const qlonglong x = a[i].toLongLong();
        const qlonglong y = b[i].toLongLong();
        if (x != y) {
            return x > y;
        }
    }
    return false;
}

bool UpgradeManager::needUpgrade(bool notify)
{
    const QString feed = AppConfig::Instance()->updateFeedFolder();
    const QString running = AppConfig::Instance()->getAppBaseInfo().strVersion;
    const QString ignored = AppConfig::Instance()->ignoredVersion();
    bool need = false;
    {
        QMutexLocker lock(&m_mutex);
        m_available = false;
        m_newVersion.clear();
        m_updateInfo.clear();
        m_updateMode = UpdateOptional;
        m_package.clear();
        m_packageSize = -1;
        m_sha256.clear();
        m_feedFolder = feed;

        QFile manifest(feed + "/manifest.json");
        if (feed.isEmpty() || !manifest.open(QIODevice::ReadOnly)) {
            KLOG_INFO("No update feed%s%s", feed.isEmpty() ? "" : " in ", feed.toUtf8().constData());
        } else {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(manifest.read(kMaxManifest), &error);
            const QJsonObject o = doc.object();
            const QString version = o.value("version").toString();
            const int mode = o.value("mode").toInt(-1);
            const QString package = o.value("package").toString();
            // A size outside what a file can have (or not a whole number) makes the manifest invalid.
            const double sizeValue = o.value("size").toDouble(-1);
            const qint64 size = sizeValue >= 1 && sizeValue <= kMaxPackage && sizeValue == std::floor(sizeValue)
                                    ? static_cast<qint64>(sizeValue)
                                    : -1;
            const QString sha = o.value("sha256").toString().toLower();
            const bool valid = error.error == QJsonParseError::NoError && doc.isObject() &&
                               QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(version).hasMatch() &&
                               mode >= UpdateOptional && mode <= UpdateSilent && !package.isEmpty() &&
                               package != "." && package != ".." && !package.contains('/') && size > 0 &&
                               QRegularExpression("^[0-9a-f]{64}$").match(sha).hasMatch();
            if (!valid) {
                KLOG_ERROR("Update manifest in %s is not valid", feed.toUtf8().constData());
            } else {
                m_newVersion = version;
                m_updateInfo = o.value("notes").toString().left(64 * 1024);
                m_updateMode = mode;
                m_package = package;
                m_packageSize = size;
                m_sha256 = sha;
                need = isNewerVersion(version, running) && !(mode == UpdateOptional && version == ignored);
                m_available = need;
                KLOG_INFO("Update feed offers %s (mode %d), running %s: %s", version.toUtf8().constData(), mode,
                          running.toUtf8().constData(), need ? "update" : "no update");
            }
        }
    }
    if (notify) {
        emit signalNeedUpgrade(need);
    }
    return need;
}

QString UpgradeManager::getNewVersion() const
{
    QMutexLocker lock(&m_mutex);
    return m_newVersion;
}

QString UpgradeManager::getUpdateInfo() const
{
    QMutexLocker lock(&m_mutex);
    return m_updateInfo;
}

int UpgradeManager::getUpdateMode() const
{
    QMutexLocker lock(&m_mutex);
    return m_updateMode;
}

bool UpgradeManager::isUpgrading() const
{
    return m_running;
}

void UpgradeManager::joinWorker()
{
    if (m_worker.joinable()) {
        if (m_worker.get_id() == std::this_thread::get_id()) {
            m_worker.detach();  // asked from the worker's own signal; it is about to end
        } else {
            m_worker.join();
        }
    }
}

bool UpgradeManager::upgradeNow(bool silent)
{
    QMutexLocker lock(&m_mutex);
    if (!m_available || m_running) {
        KLOG_WARN("Upgrade not started: %s", m_running ? "one is running" : "no update known");
        return false;
    }
    joinWorker();
    m_cancel = false;
    m_running = true;
    m_readyFolder.clear();
    KLOG_OPERATE("Upgrade to %s started%s", m_newVersion.toUtf8().constData(), silent ? " (silent)" : "");
    m_worker = std::thread(&UpgradeManager::work, this, m_feedFolder, m_package, m_packageSize, m_sha256,
                           m_newVersion);
    return true;
}

void UpgradeManager::cancelUpgrade(bool wait)
{
    m_cancel = true;
    if (wait) {
        joinWorker();
    }
}

void UpgradeManager::work(QString feed, QString package, qint64 size, QString sha256, QString version)
{
    auto finish = [this](bool ok, int error) {
        m_running = false;
        emit signalEnd(ok, error);
    };
    emit signalStart();

    const QString staging = stagingFolder();
    QDir(staging).removeRecursively();
    QDir().mkpath(staging);
    const QString target = staging + "/" + package;

    QFile in(feed + "/" + package);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly)) {
        KLOG_ERROR("Update package %s cannot be read", in.fileName().toUtf8().constData());
        finish(false, ErrorUpgradeNetwork);
        return;
    }
    if (!out.open(QIODevice::WriteOnly)) {
        KLOG_ERROR("Update package cannot be written to %s", target.toUtf8().constData());
        finish(false, ErrorUnknown);
        return;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 done = 0;
    bool tooLong = false;
    auto cancelled = [&] {
        if (!m_cancel) {
            return false;
        }
        out.close();
        QDir(staging).removeRecursively();
        KLOG_OPERATE("Upgrade cancelled");
        finish(false, ErrorNone);
        return true;
    };
    while (!in.atEnd()) {
        if (cancelled()) {
            return;
        }
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty()) {
            break;
        }
        done += chunk.size();
        if (done > size) {
            tooLong = true;
            break;
        }
        hash.addData(chunk);
        if (out.write(chunk) != chunk.size()) {
            out.close();
            QDir(staging).removeRecursively();
            finish(false, ErrorFileWrite);
            return;
        }
        emit signalDownloadProgress(static_cast<double>(done) / static_cast<double>(size));
    }
    if (cancelled()) {
        return;
    }
    out.close();

    const QString digest = QString::fromLatin1(hash.result().toHex());
    if (tooLong || done != size || digest != sha256) {
        KLOG_ERROR("Update package %s fails its check (size %lld of %lld, SHA-256 %s)",
                   package.toUtf8().constData(), static_cast<long long>(done), static_cast<long long>(size),
                   digest == sha256 ? "matches" : "differs");
        QDir(staging).removeRecursively();
        finish(false, ErrorUpgradeUnpack);
        return;
    }

    emit signalStartUnzip();
    const QString unpacked = staging + "/unpacked";
    QDir().mkpath(unpacked);
    const bool ok = packageEntriesAreSafe(target) &&
                    runTar({"-xzf", target, "-C", unpacked, "--no-same-owner"}, nullptr);
    emit signalFinishUnzip();
    if (!ok) {
        QDir(staging).removeRecursively();
        finish(false, ErrorUpgradeUnpack);
        return;
    }
    QFile::remove(target);
    {
        QMutexLocker lock(&m_mutex);
        m_readyFolder = unpacked;
    }
    KLOG_OPERATE("Upgrade to %s unpacked and ready", version.toUtf8().constData());
    finish(true, ErrorNone);
}

bool UpgradeManager::installStaged()
{
    QString ready;
    {
        QMutexLocker lock(&m_mutex);
        ready = m_readyFolder;
    }
    if (ready.isEmpty() || m_running || !QFileInfo(ready).isDir()) {
        KLOG_WARN("No unpacked update to install");
        return false;
    }
    const QString program = detail::programFolder();
    const QDir source(ready);
    bool ok = true;
    QDirIterator it(ready, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = source.relativeFilePath(file);
        const QString dest = program + "/" + relative;
        QDir().mkpath(QFileInfo(dest).absolutePath());
        const QString temp = dest + ".upgrade-new";
        QFile::remove(temp);
        // Copy beside the target, then replace it in one step; a failure leaves the old file whole.
        if (!QFile::copy(file, temp) ||
            std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(dest).constData()) != 0) {
            QFile::remove(temp);
            KLOG_ERROR("Update file %s could not be installed", relative.toUtf8().constData());
            ok = false;
        }
    }
    if (ok) {
        QDir(stagingFolder()).removeRecursively();
        QMutexLocker lock(&m_mutex);
        m_readyFolder.clear();
        m_available = false;
    }
    return ok;
}

bool UpgradeManager::rebootNow()
{
    if (!installStaged()) {
        return false;
    }
    KLOG_OPERATE("Restarting into the new version");
    detail::runRestartHook();
    return true;
}

bool UpgradeManager::rebootLater()
{
    const bool ok = installStaged();
    if (ok) {
        KLOG_OPERATE("New version installed; it runs at the next start");
    }
    return ok;
}

} // namespace basalt
