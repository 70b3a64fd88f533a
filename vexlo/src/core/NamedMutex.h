#pragma once
// A named lock that other programs can open by the same name: a POSIX named semaphore with one
// token, created unowned. The library itself only creates and closes it, and never waits on it; the
// name stays in the system after closing so that a program holding it keeps a valid lock.
#include <string>

namespace vexlo {

class NamedMutex
{
public:
    NamedMutex() = default;
    ~NamedMutex() { close(); }
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // False when the system refuses it (another user's semaphore of that name, for one); the library
    // goes on without it.
    bool create(const std::string& name);
    void close();
    bool isOpen() const { return m_handle != nullptr; }

private:
    void* m_handle = nullptr;
};

} // namespace vexlo
