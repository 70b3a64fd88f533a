/*
 * Finds, fetches, checks and installs program updates from a feed folder. needUpgrade reads and
 * validates the feed's manifest into state shared under m_mutex. upgradeNow then starts a worker
 * thread that copies the package into the staging folder while hashing it, checks its size and
 * SHA-256, checks the tar entries and unpacks them. installStaged, called through rebootNow or
 * rebootLater once the worker has ended, swaps the unpacked files into the program folder. The
 * worker reports progress and its result through signals emitted on its own thread.
 */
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
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "BasaltPaths.h"
#include "basalt/AppConfig.h"
#ifdef VISTRO_TEST_CONTROL
#include "basalt/BasaltTestControl.h"
#endif
#include "basalt/ErrorInfoMgr.h"
#include "keelson/Log.h"

namespace basalt {

namespace {

// Copy block size; each block is hashed, written and reported as progress.
constexpr qint64 kChunk = 64 * 1024;
// The manifest is cut at this length before parsing.
constexpr qint64 kMaxManifest = 1024 * 1024;
// Upper bound for the manifest's size field, 64 GiB. It is kept as a double because JSON numbers
// arrive as doubles.
constexpr double kMaxPackage = 64.0 * 1024 * 1024 * 1024;

QString stagingFolder()
{
    return detail::storePath("Upgrade");
}

// Runs tar (never anything from the package) and returns its output; false on failure.
bool runTar(const QStringList& args, QByteArray* out)
{
    // tar is looked up on the PATH on each call; without it no package can be checked or unpacked.
    const QString tar = QStandardPaths::findExecutable("tar");
    if (tar.isEmpty()) {
        KLOG_ERROR("tar is not available; the update cannot be unpacked");
        return false;
    }
    QProcess process;
    process.start(tar, args);
    // Waits without a time limit; a failure to start or to finish counts as a failed run.
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1)) {
        return false;
    }
    // Standard output is handed back even when tar then exits with an error; callers go by the
    // false result.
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
    // Lists the package twice. The plain listing gives the exact names to check for leaving the
    // folder. The verbose one starts each line with a type letter, where '-' is a regular file and
    // 'd' a folder.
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
        // An absolute name or any '..' part would write outside the unpack folder; for example,
        // 'bin/../../x' is refused.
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
    // Raises the cancel flag before waiting, so the copy loop stops at its next block instead of
    // running to the end.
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
        // A part that is not a number reads as 0 here.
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
        // Everything from the previous check is cleared first, so a missing or invalid manifest
        // leaves no stale offer for upgradeNow.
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
            // Example: 1048576 passes, while 2.5, 0 and a missing field all end as -1.
            const qint64 size =
                sizeValue >= 1 && sizeValue <= kMaxPackage && sizeValue == std::floor(sizeValue)
                    ? static_cast<qint64>(sizeValue)
                    : -1;
            // Lower-cased so that it compares equal to the hex digest the worker computes, which
            // QByteArray::toHex gives in lower case.
            const QString sha = o.value("sha256").toString().toLower();
            // Besides the version and hash shapes, the package must be a bare file name inside the
            // feed folder: not empty, not '.' or '..', and with no slash.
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
                // An optional update whose version the user chose to skip is not offered; the
                // other modes ignore that choice.
                need = isNewerVersion(version, running) && !(mode == UpdateOptional && version == ignored);
                m_available = need;
                KLOG_INFO("Update feed offers %s (mode %d), running %s: %s", version.toUtf8().constData(),
                          mode, running.toUtf8().constData(), need ? "update" : "no update");
            }
        }
    }
    // The signal goes out after the lock is released, so a slot may call back into the locked
    // getters.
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

// Waits for the worker so that m_worker can take a new thread; assigning to a std::thread that is
// still joinable terminates the program.
void UpgradeManager::joinWorker()
{
    if (m_worker.joinable()) {
        if (m_worker.get_id() == std::this_thread::get_id()) {
            m_worker.detach(); // asked from the worker's own signal; it is about to end
        } else {
            m_worker.join();
        }
    }
}

bool UpgradeManager::upgradeNow(bool silent)
{
    QMutexLocker lock(&m_mutex);
    // Refused unless needUpgrade found an update and no worker is running. m_running is set under
    // the lock, so two callers can't both start a worker.
    if (!m_available || m_running) {
        KLOG_WARN("Upgrade not started: %s", m_running ? "one is running" : "no update known");
        return false;
    }
    // The previous worker has cleared m_running but may still be emitting signalEnd, so its thread
    // is joined before m_worker is reassigned.
    joinWorker();
    m_cancel = false;
    m_running = true;
    m_readyFolder.clear();
    KLOG_OPERATE("Upgrade to %s started%s", m_newVersion.toUtf8().constData(), silent ? " (silent)" : "");
    // std::thread copies these arguments, so a later needUpgrade can't change them during the
    // download.
    m_worker = std::thread(&UpgradeManager::work, this, m_feedFolder, m_package, m_packageSize, m_sha256,
                           m_newVersion);
    return true;
}

void UpgradeManager::cancelUpgrade(bool wait)
{
    // Only raises the flag. The worker checks it before each block and once after the copy loop.
    m_cancel = true;
    if (wait) {
        joinWorker();
    }
}

void UpgradeManager::work(QString feed, QString package, qint64 size, QString sha256, QString version)
{
    // m_running is cleared before signalEnd, so a slot may start a new upgrade or an install right
    // away.
    auto finish = [this](bool ok, int error) {
        m_running = false;
        emit signalEnd(ok, error);
    };
    emit signalStart();

    const QString staging = stagingFolder();
    // Staging starts empty on each run, which drops any earlier download or unpacked files.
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
    // On cancel, the partial copy is removed and signalEnd reports failure with ErrorNone, which
    // tells a cancel apart from an error.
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
        // Stops as soon as the file is longer than the manifest said, without hashing or writing
        // the extra block.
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
        // Progress rises to 1.0, and size is at least 1 by the manifest check, so there is no
        // division by zero. Example: a 100 KiB package reports 0.64, then 1.0.
        emit signalDownloadProgress(static_cast<double>(done) / static_cast<double>(size));
    }
    if (cancelled()) {
        return;
    }
    out.close();

    const QString digest = QString::fromLatin1(hash.result().toHex());
    // A short file ends the loop with done below size, and a long one sets tooLong; either fails
    // here, as does a digest mismatch.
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
    // The entry check runs first, so tar never extracts a package with links, special files or
    // names that leave the folder. --no-same-owner makes the extracted files belong to this
    // process's user.
    const bool ok =
        packageEntriesAreSafe(target) && runTar({"-xzf", target, "-C", unpacked, "--no-same-owner"}, nullptr);
    emit signalFinishUnzip();
    if (!ok) {
        QDir(staging).removeRecursively();
        finish(false, ErrorUpgradeUnpack);
        return;
    }
    // Only the unpacked tree is kept. Setting m_readyFolder under the lock marks it as ready for
    // installStaged.
    QFile::remove(target);
    {
        QMutexLocker lock(&m_mutex);
        m_readyFolder = unpacked;
    }
    KLOG_OPERATE("Upgrade to %s unpacked and ready", version.toUtf8().constData());
    finish(true, ErrorNone);
}

namespace {

// Test hook: when set to n, the n-th counted install step fails; -1 lets every step run.
std::atomic<int> g_failInstallStep{-1};

bool renamePath(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// One file of the update: where it comes from, where it goes, and what the install did with it.
struct InstallItem
{
    QString source;
    // Path below the unpack folder. It is also the sort key and the name that appears in logs.
    QString relative;
    QString dest;
    QString staged;      // the new file beside its place, until it takes the place
    QString backup;      // the old file moved aside, until the install is complete
    bool hadOld = false; // an old file was moved aside
    bool placed = false; // the new file is in place
};

} // namespace

// Installs in three steps so that a failure at any point leaves the old version whole: every new file
// is first copied beside its place; then each old file is moved aside and the new one renamed into
// place; only when all are in place are the old files removed. A failure in the second step moves
// every new file out and every old file back, and removes the folders the install created.
bool UpgradeManager::installStaged()
{
    QString ready;
    {
        QMutexLocker lock(&m_mutex);
        ready = m_readyFolder;
    }
    // Refused while a worker runs, and before any worker has unpacked a package successfully.
    if (ready.isEmpty() || m_running || !QFileInfo(ready).isDir()) {
        KLOG_WARN("No unpacked update to install");
        return false;
    }
    const QString program = detail::programFolder();
    const QDir source(ready);
    std::vector<InstallItem> items;
    // Symlinks are skipped, and hidden files are included so that the update's dot-files are
    // installed too.
    QDirIterator it(ready, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        InstallItem item;
        item.source = it.next();
        item.relative = source.relativeFilePath(item.source);
        item.dest = program + "/" + item.relative;
        item.staged = item.dest + ".upgrade-new";
        item.backup = item.dest + ".upgrade-old";
        items.push_back(item);
    }
    // Sorting by relative path gives the install and the rollback, which walks backwards, a fixed
    // order.
    std::sort(items.begin(), items.end(),
              [](const InstallItem& a, const InstallItem& b) { return a.relative < b.relative; });

    int step = 0;
    // Each copy and each rename counts as one step, numbered from 1, so the test hook can make any
    // of them fail.
    auto stepFails = [&step] { return ++step == g_failInstallStep.load(); };
    QStringList createdFolders; // deepest last
    bool ok = true;
    QString failed;

    // 1. Copy every new file beside its place.
    for (InstallItem& item : items) {
        const QString folder = QFileInfo(item.dest).absolutePath();
        if (!QFileInfo::exists(folder)) {
            QStringList missing;
            // Walks up from the missing folder for as long as it doesn't exist and stays under the
            // program folder, prepending each one, so the list runs shallowest first. Example: for
            // program/a/b with neither folder present, it gives program/a, then program/a/b.
            for (QString f = folder; !QFileInfo::exists(f) && f.startsWith(program);
                 f = QFileInfo(f).path()) {
                missing.prepend(f);
            }
            // Even when mkpath fails, the folders are recorded, so the rollback removes any that
            // were made.
            if (!QDir().mkpath(folder)) {
                ok = false;
            }
            createdFolders << missing;
        }
        // A leftover .upgrade-new file from an earlier attempt would make QFile::copy fail, since
        // it does not overwrite.
        QFile::remove(item.staged);
        if (!ok || stepFails() || !QFile::copy(item.source, item.staged)) {
            ok = false;
            failed = item.relative;
            break;
        }
    }
    // 2. Move each old file aside and the new one into its place.
    if (ok) {
        for (InstallItem& item : items) {
            // Any backup left over from an earlier attempt is cleared before this one is made.
            QFile::remove(item.backup);
            if (QFileInfo::exists(item.dest)) {
                if (stepFails() || !renamePath(item.dest, item.backup)) {
                    ok = false;
                    failed = item.relative;
                    break;
                }
                item.hadOld = true;
            }
            if (stepFails() || !renamePath(item.staged, item.dest)) {
                ok = false;
                failed = item.relative;
                break;
            }
            item.placed = true;
        }
    }

    if (!ok) {
        // Back to the old version, newest change first.
        bool restored = true;
        // Reverse order undoes the newest change first. For each item, the new file is removed
        // before the old one moves back, and a staged copy that was never renamed is dropped.
        for (auto item = items.rbegin(); item != items.rend(); ++item) {
            if (item->placed && !QFile::remove(item->dest)) {
                restored = false;
            }
            if (item->hadOld && !renamePath(item->backup, item->dest)) {
                restored = false;
            }
            QFile::remove(item->staged);
        }
        // Deepest folders go first; rmdir removes only empty folders, so a folder that still holds
        // files stays.
        for (auto folder = createdFolders.crbegin(); folder != createdFolders.crend(); ++folder) {
            QDir().rmdir(*folder);
        }
        KLOG_ERROR("Update file %s could not be installed; %s", failed.toUtf8().constData(),
                   restored ? "the installed version is kept as it was"
                            : "the installed version could not be fully restored");
        return false;
    }

    // 3. All new files are in place: the old ones go.
    for (const InstallItem& item : items) {
        if (item.hadOld) {
            QFile::remove(item.backup);
        }
    }
    // The staging folder goes too. Clearing m_available means needUpgrade must run again before
    // another upgradeNow.
    QDir(stagingFolder()).removeRecursively();
    QMutexLocker lock(&m_mutex);
    m_readyFolder.clear();
    m_available = false;
    return true;
}

bool UpgradeManager::rebootNow()
{
    if (!installStaged()) {
        return false;
    }
    KLOG_OPERATE("Restarting into the new version");
    // The restart hook runs only after a complete install. A failed install returns false before
    // this point.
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

#ifdef VISTRO_TEST_CONTROL
namespace test {

void FailInstallStep(int step)
{
    // Zero or a negative value never matches a step, since steps are numbered from 1.
    g_failInstallStep = step;
}

} // namespace test
#endif

} // namespace basalt
