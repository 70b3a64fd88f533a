#pragma once
// The logger of the whole suite, over Apache log4cxx. Every line carries the file, function and line
// of the call (a log4cxx location record). The KLOG_* macros format printf-style into a 4096-byte
// buffer (longer messages are cut, never overrun) and pass the caller's location.
#include "keelson/KeelsonExport.h"
#include <log4cxx/spi/location/locationinfo.h>

#include <cstdarg>
#include <string>

#include "keelson/Singleton.h"

namespace keelson {

enum class LogLevel
{
    Operate = 1,
    Info = 2,
    Debug = 3,
    Warn = 4,
    Error = 5
};

class KEELSON_API CLog : public CSingleton<CLog>
{
public:
    CLog();
    ~CLog();

    // Reads the log4cxx properties file. A second call with the logger already set up does nothing.
    [[nodiscard]] bool InitLog(const std::string& propertiesPath);
    void UninitLog();
    [[nodiscard]] bool IsInit() const;

    void Operate(const std::string& tag, const std::string& msg, const log4cxx::spi::LocationInfo& loc);
    void Info(const std::string& tag, const std::string& msg, const log4cxx::spi::LocationInfo& loc);
    void Debug(const std::string& tag, const std::string& msg, const log4cxx::spi::LocationInfo& loc);
    void Warn(const std::string& tag, const std::string& msg, const log4cxx::spi::LocationInfo& loc);
    void Error(const std::string& tag, const std::string& msg, const log4cxx::spi::LocationInfo& loc);

    void Write(LogLevel level, const std::string& tag, const std::string& msg,
               const log4cxx::spi::LocationInfo& loc);

private:
    struct Impl;
    Impl* d;
};

// Size of the formatting buffer, terminator included.
constexpr int kLogBufferSize = 4096;

// printf-style formatting into a zero-filled 4096-byte buffer; the result is at most 4095 bytes.
KEELSON_API std::string FormatLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
KEELSON_API std::string FormatLogV(const char* fmt, va_list args);

} // namespace keelson

using keelson::CLog;

#define KLOG_AT(level, ...)                                                                                  \
    ::keelson::CLog::Instance()->Write(level, std::string(), ::keelson::FormatLog(__VA_ARGS__),              \
                                       LOG4CXX_LOCATION)
#define KLOG_OPERATE(...) KLOG_AT(::keelson::LogLevel::Operate, __VA_ARGS__)
#define KLOG_INFO(...) KLOG_AT(::keelson::LogLevel::Info, __VA_ARGS__)
#define KLOG_DEBUG(...) KLOG_AT(::keelson::LogLevel::Debug, __VA_ARGS__)
#define KLOG_WARN(...) KLOG_AT(::keelson::LogLevel::Warn, __VA_ARGS__)
#define KLOG_ERROR(...) KLOG_AT(::keelson::LogLevel::Error, __VA_ARGS__)
