#include "ReeloLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace camwise {

QString ReeloLibrary::libraryPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Reelctl/libReelctl.so"));
}

ReeloLibrary::ReeloLibrary()
{
    // RTLD_LOCAL: its names never satisfy anyone else's lookups. RTLD_NODELETE: the library leaves
    // frame hooks with the camera SDK that outlive every wrapper, so its code must stay mapped.
    m_handle = dlopen(QFile::encodeName(libraryPath()).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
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
