/*
 * CLog sends tagged messages to the log4cxx root logger once InitLog has configured it from a
 * properties file. UninitLog drops the logger and shuts log4cxx down, and the destructor does the
 * same. Write joins tag and message and, in test builds, copies the result to the active
 * LogCapture whether or not logging is initialised. It then maps the level to a log4cxx call.
 * FormatLog formats printf-style into a fixed buffer, and LogCapture collects records for tests.
 */
#include "keelson/Log.h"

#include <log4cxx/helpers/pool.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/propertyconfigurator.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#ifdef VISTRO_TEST_CONTROL
#include "keelson/LogTestControl.h"
#endif

namespace keelson {

#ifdef VISTRO_TEST_CONTROL
namespace {
std::mutex g_captureMutex;
LogCapture* g_capture = nullptr;
} // namespace
#endif

struct CLog::Impl
{
    std::mutex mutex; // serialises InitLog and UninitLog
    // Atomic so Write can test it without taking a mutex.
    std::atomic<bool> init{false};
    // Writers take their own reference under loggerMutex, so UninitLog may reset the pointer while
    // other threads log; log4cxx itself copes with appenders closed under a running write.
    std::mutex loggerMutex;
    log4cxx::LoggerPtr logger;
};

CLog::CLog() : d(new Impl) {}

CLog::~CLog()
{
    UninitLog();
    delete d;
}

bool CLog::InitLog(const std::string& propertiesPath)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // A second InitLog keeps the first configuration and reports success.
    if (d->init) {
        return true;
    }
    struct stat st
    {
    };
    // Only existence is checked. A missing file leaves init false, so a later call may retry.
    if (::stat(propertiesPath.c_str(), &st) != 0) {
        std::fprintf(stderr, "keelson: log properties '%s' not found; nothing is logged\n",
                     propertiesPath.c_str());
        return false;
    }
    log4cxx::PropertyConfigurator::configure(log4cxx::File(propertiesPath));
    {
        std::lock_guard<std::mutex> ptr(d->loggerMutex);
        // The pointer is set before init becomes true, so a writer that sees init finds it set.
        d->logger = log4cxx::Logger::getRootLogger();
    }
    d->init = true;
    return true;
}

void CLog::UninitLog()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->init) {
        return;
    }
    // Cleared first so new writers return before reaching the pointer; log4cxx is shut down last,
    // after the pointer is dropped.
    d->init = false;
    {
        std::lock_guard<std::mutex> ptr(d->loggerMutex);
        d->logger = nullptr;
    }
    log4cxx::LogManager::shutdown();
}

bool CLog::IsInit() const
{
    return d->init;
}

void CLog::Write(LogLevel level, const std::string& tag, const std::string& msg,
                 const log4cxx::spi::LocationInfo& loc)
{
    // With a tag, the text is "tag msg"; an empty tag leaves msg as it is.
    const std::string text = tag.empty() ? msg : tag + " " + msg;
#ifdef VISTRO_TEST_CONTROL
    {
        std::lock_guard<std::mutex> lock(g_captureMutex);
        if (g_capture) {
            g_capture->add(LogRecord{level, text, loc.getFileName() ? loc.getFileName() : "",
                                     loc.getMethodName(), loc.getLineNumber()});
        }
    }
#endif
    if (!d->init) {
        return;
    }
    log4cxx::LoggerPtr logger;
    {
        std::lock_guard<std::mutex> ptr(d->loggerMutex);
        logger = d->logger;
    }
    if (!logger) {
        return;
    }
    switch (level) {
    // Operate messages go out at info level, so they cannot be told from Info by level.
    case LogLevel::Operate:
    case LogLevel::Info:
        logger->info(text, loc);
        break;
    case LogLevel::Debug:
        logger->debug(text, loc);
        break;
    case LogLevel::Warn:
        logger->warn(text, loc);
        break;
    case LogLevel::Error:
        logger->error(text, loc);
        break;
    }
}

void CLog::Operate(const std::string& tag, const std::string& msg, const log4cxx::spi::LocationInfo& loc)
{
    Write(LogLevel::Operate, tag, msg, loc);
}
void CLog::Info(const std::string& tag, const std::string& msg, const log4cxx::spi::LocationInfo& loc)
{
    Write(LogLevel::Info, tag, msg, loc);
}
void CLog::Debug(const std::string& tag, const std::string& msg, const log4cxx::spi::LocationInfo& loc)
{
    Write(LogLevel::Debug, tag, msg, loc);
}
void CLog::Warn(const std::string& tag, const std::string& msg, const log4cxx::spi::LocationInfo& loc)
{
    Write(LogLevel::Warn, tag, msg, loc);
}
void CLog::Error(const std::string& tag, const std::string& msg, const log4cxx::spi::LocationInfo& loc)
{
    Write(LogLevel::Error, tag, msg, loc);
}

std::string FormatLogV(const char* fmt, va_list args)
{
    if (!fmt) {
        return std::string();
    }
    char buffer[kLogBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    // vsnprintf returns the length the full text would have, so a longer result is cut to the
    // buffer size less its terminator.
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    // An encoding error gives an empty string.
    if (n < 0) {
        return std::string();
    }
    return std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

std::string FormatLog(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string s = FormatLogV(fmt, args);
    va_end(args);
    return s;
}

#ifdef VISTRO_TEST_CONTROL
LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> lock(g_captureMutex);
    // The newest capture replaces any earlier one; only one receives records at a time.
    g_capture = this;
}

LogCapture::~LogCapture()
{
    std::lock_guard<std::mutex> lock(g_captureMutex);
    // Unhooks only itself, so a capture destroyed after a newer one took over leaves the newer one
    // in place.
    if (g_capture == this) {
        g_capture = nullptr;
    }
}

void LogCapture::add(const LogRecord& r)
{
    std::lock_guard<std::mutex> lock(*m_mutex);
    m_records.push_back(r);
}

std::vector<LogRecord> LogCapture::records() const
{
    std::lock_guard<std::mutex> lock(*m_mutex);
    return m_records;
}

bool LogCapture::contains(const std::string& text) const
{
    return count(text) > 0;
}

bool LogCapture::contains(LogLevel level, const std::string& text) const
{
    std::lock_guard<std::mutex> lock(*m_mutex);
    for (const auto& r : m_records) {
        // Matches substrings of the joined tag and message.
        if (r.level == level && r.message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

int LogCapture::count(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(*m_mutex);
    int n = 0;
    for (const auto& r : m_records) {
        if (r.message.find(text) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(*m_mutex);
    m_records.clear();
}

std::string LogCapture::dump() const
{
    std::lock_guard<std::mutex> lock(*m_mutex);
    std::string out;
    for (const auto& r : m_records) {
        // Messages only, one per line; levels and locations are left out.
        out += r.message;
        out += '\n';
    }
    return out;
}

#endif

} // namespace keelson
