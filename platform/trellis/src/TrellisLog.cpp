/*
 * Keeps one process-wide log file and level in a function-local static guarded by a mutex.
 * SdkLogOpen creates the folder, opens Trellis.log for appending and swaps it in, closing any
 * earlier file. SdkLog writes a timestamped line with the level's name and flushes it. After
 * SdkLogClose, SdkLog writes nothing until the next successful open.
 */
#include "TrellisLog.h"

#include <QDateTime>
#include <QDir>
#include <QString>

#include <cstdio>
#include <mutex>

namespace trellis {
namespace detail {

namespace {

struct LogState
{
    std::mutex mutex;
    std::FILE* file = nullptr;
    int level = 0;
    // A file still open at process exit is closed when the static state is destroyed.
    ~LogState()
    {
        if (file) {
            std::fclose(file);
        }
    }
};

LogState& State()
{
    static LogState state;
    return state;
}

// Any level other than 1 to 3 is named DEBUG.
const char* LevelName(int level)
{
    switch (level) {
    case 1:
        return "ERROR";
    case 2:
        return "WARN";
    case 3:
        return "INFO";
    default:
        return "DEBUG";
    }
}

} // namespace

void SdkLog(int level, const std::string& message)
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A line is written only when its level is at or below the opened level: with level 3 open, a
    // level 2 line is written and a level 4 line is dropped.
    if (!s.file || level > s.level) {
        return;
    }
    const std::string stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
    std::fprintf(s.file, "%s [%s] %s\n", stamp.c_str(), LevelName(level), message.c_str());
    // Each line is flushed at once.
    std::fflush(s.file);
}

bool SdkLogOpen(int level, const std::string& folder)
{
    const QString dir = QString::fromLocal8Bit(folder.c_str());
    if (dir.isEmpty() || !QDir().mkpath(dir)) {
        return false;
    }
    const QByteArray path = QDir(dir).filePath(QStringLiteral("Trellis.log")).toLocal8Bit();
    // The file is opened before the lock is taken, so a failed open leaves the earlier file and
    // level in place.
    std::FILE* file = std::fopen(path.constData(), "a");
    if (!file) {
        return false;
    }
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) {
        std::fclose(s.file);
    }
    s.file = file;
    s.level = level;
    return true;
}

void SdkLogClose()
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) {
        std::fclose(s.file);
        s.file = nullptr;
    }
}

} // namespace detail
} // namespace trellis
