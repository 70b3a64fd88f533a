#include "ReeloLibrary.h"

#include <QCoreApplication>
#include <QDir>

#include <dlfcn.h>

namespace camwise {

std::string ReeloLibrary::libraryPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath("Reelctl/libReelctl.so").toStdString();
}

ReeloLibrary::ReeloLibrary()
{
    // RTLD_LOCAL: its names never satisfy anyone else's lookups. RTLD_NODELETE: the library leaves
    // frame hooks with the camera SDK that outlive every wrapper, so its code must stay mapped.
    m_handle = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

ReeloLibrary::~ReeloLibrary()
{
    if (m_handle) {
        dlclose(m_handle);
    }
}

void* ReeloLibrary::function(const char* name) const
{
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

} // namespace camwise
