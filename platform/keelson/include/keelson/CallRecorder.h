#pragma once
// The machinery behind every layer's test seam: injected failures and a journal of calls. A layer keeps
// one FaultInjector and one CallJournal, asks the injector on entry to each of its functions and writes
// one record per call; its *TestControl header hands the rules and the records to tests. Product code
// reaches neither: the layer's test-control functions are the only way in (see keelson/TestControl.h).
//
// Both classes are safe to use from any thread; each guards itself with its own mutex and runs no
// caller code under it.
//
// Only the Testing copies of the libraries (built with VISTRO_TEST_CONTROL) have them. The product copies
// get inert stand-ins of the same shape, so a layer's entry checks compile to nothing and the shipped
// libraries carry neither injected failures nor a journal. A stand-in journal still would be handed
// records built for it, so a layer builds each record, and the text that goes in it, only under
// KEELSON_JOURNAL / KEELSON_JOURNAL_TEXT below: in a product copy they are compiled, never run.
#include "keelson/KeelsonExport.h"
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#ifdef VISTRO_TEST_CONTROL
namespace keelson {
namespace test {

// A rule or record that names no command.
constexpr int kAnyCommand = -1;

// The journal keeps records (this copy) or there is none (the product copies).
constexpr bool kRecording = true;

// One injected failure: after `skip` matching calls have gone through, the next `count` matching calls
// of `function` fail with `code` before they do anything. A rule with a command matches only the calls
// with that command. Built as Fault("USB_Login", code).times(2).after(1).onCommand(3014).
struct KEELSON_API Fault
{
    Fault(std::string functionName, int errorCode) : function(std::move(functionName)), code(errorCode) {}
    Fault& times(int n)
    {
        count = n;
        return *this;
    }
    Fault& after(int n)
    {
        skip = n;
        return *this;
    }
    Fault& onCommand(int c)
    {
        command = c;
        return *this;
    }

    std::string function;
    int code;
    int count = 1;
    int skip = 0;
    int command = kAnyCommand;
};

class KEELSON_API FaultInjector
{
public:
    // Rules add up; a rule with a count of 0 or less is ignored.
    void add(const Fault& fault);
    // The code the call fails with, 0 when it goes through. The first rule that matches counts the call:
    // it lets the call through while it still skips, else fails it (and is dropped after its last failure).
    int take(const std::string& function, int command = kAnyCommand);
    void clear();

private:
    std::mutex m_mutex;
    std::vector<Fault> m_faults;
};

// One call of a layer's function as the journal keeps it. Fields a function has no use for keep -1.
struct KEELSON_API CallRecord
{
    std::string function; // "USB_SetDeviceConfig"
    int loginId = -1;     // login or device the call addressed
    int command = -1;     // configuration command
    int handle = -1;      // channel or play handle argument or result
    int result = 0;       // the function's result
    int error = 0;        // the layer's last error after the call (0 on success)
    std::string detail;   // the decoded record, e.g. "value=1 mode=2" or "type=101 1920x1080@30"
};

class KEELSON_API CallJournal
{
public:
    // A running program calls its layers for as long as it runs: past `limit` records the older half is
    // dropped.
    static constexpr size_t kDefaultLimit = 20000;

    explicit CallJournal(size_t limit = kDefaultLimit);

    void add(CallRecord record);
    std::vector<CallRecord> entries() const;
    // Records of one function only.
    std::vector<CallRecord> entries(const std::string& function) const;
    void clear();

private:
    const size_t m_limit;
    mutable std::mutex m_mutex;
    std::vector<CallRecord> m_records;
};

} // namespace test
} // namespace keelson
#else
namespace keelson {
namespace inert {

constexpr int kAnyCommand = -1;

constexpr bool kRecording = false;

struct KEELSON_API CallRecord
{
    std::string function;
    int loginId = -1;
    int command = -1;
    int handle = -1;
    int result = 0;
    int error = 0;
    std::string detail;
};

// Never fails a call.
class KEELSON_API FaultInjector
{
public:
    int take(const std::string& /*function*/, int /*command*/ = kAnyCommand) { return 0; }
    void clear() {}
};

// Keeps nothing.
class KEELSON_API CallJournal
{
public:
    void add(const CallRecord& /*record*/) {}
    void clear() {}
};

} // namespace inert
namespace test = inert;
} // namespace keelson
#endif

// Runs the statement (a record built and added to a journal) only where the journal keeps records.
#define KEELSON_JOURNAL(...)                                                                                 \
    do {                                                                                                     \
        if constexpr (::keelson::test::kRecording) {                                                         \
            __VA_ARGS__;                                                                                     \
        }                                                                                                    \
    } while (false)
// The text of a record: the expression is evaluated only where the journal keeps records, an empty
// text elsewhere.
#define KEELSON_JOURNAL_TEXT(...) (::keelson::test::kRecording ? std::string(__VA_ARGS__) : std::string())
