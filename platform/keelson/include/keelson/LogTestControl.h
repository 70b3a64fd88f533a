#pragma once
// Test seam of the logger: while a LogCapture lives, every logged line is also recorded here.
#include "keelson/KeelsonExport.h"
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "keelson/Log.h"
#include "keelson/TestControl.h"

namespace keelson {

struct KEELSON_API LogRecord
{
    LogLevel level;
    std::string message;
    std::string file;
    std::string function;
    int line;
};

class KEELSON_API LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    // True when some recorded message contains the text (at the level, when one is given).
    bool contains(const std::string& text) const;
    bool contains(LogLevel level, const std::string& text) const;
    int count(const std::string& text) const;
    void clear();
    // Everything recorded, one message a line, for failure messages.
    std::string dump() const;

    void add(const LogRecord& r);

private:
    // On the heap: a capture usually lives on a test's stack, and ThreadSanitizer learns that a mutex is
    // gone only when its memory is freed; a later lock at the same stack address would otherwise count
    // as this one and make up a lock cycle.
    const std::unique_ptr<std::mutex> m_mutex = std::make_unique<std::mutex>();
    std::vector<LogRecord> m_records;
};

} // namespace keelson
