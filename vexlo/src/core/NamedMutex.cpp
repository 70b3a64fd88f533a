/*
 * Opens a POSIX named semaphore under the name with a leading slash, created with one token; close
 * drops only this process's handle and leaves the name in place.
 */
#include "NamedMutex.h"

#include <fcntl.h>
#include <semaphore.h>

namespace vexlo {

bool NamedMutex::create(const std::string& name)
{
    close();
    sem_t* sem = sem_open(("/" + name).c_str(), O_CREAT, 0600, 1);
    if (sem == SEM_FAILED)
        return false;
    m_handle = sem;
    return true;
}

void NamedMutex::close()
{
    if (m_handle)
        sem_close(static_cast<sem_t*>(m_handle));
    m_handle = nullptr;
}

} // namespace vexlo
