#pragma once
// MorphexLogical: one thin wrapper per Morphex call. A result of MX_OK is success; any other result
// is logged with the returned code and gives false.
#include "morphex/Morphex.h"

namespace camwise {

class MorphexLogical
{
public:
    // Null when no handle could be created.
    void* mxCreateHandle();
    [[nodiscard]] bool mxDestroyHandle(void* handle);
    [[nodiscard]] bool mxSetSourceSessionInfo(void* handle, int sessionIndex, MX_SESSION_INFO_STRU* info);
    [[nodiscard]] bool mxSetTargetMediaInfo(void* handle, MX_MEDIA_INFO_STRU* info);
    [[nodiscard]] bool mxStart(void* handle, const char* sourcePath, const char* targetPath);
    [[nodiscard]] bool mxStop(void* handle);
    [[nodiscard]] bool mxInputSourceData(void* handle, MX_DataType type, const unsigned char* record,
                                         unsigned int recordLen);
};

} // namespace camwise
