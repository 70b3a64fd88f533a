/*
 * Passes each recording call straight to its MX_ function in Morphex and turns the integer result
 * into a bool, logging any result other than MX_OK with its code. The class keeps no state: the
 * caller owns the handle from mxCreateHandle and passes it back to every other method, including
 * mxDestroyHandle.
 */
#include "recording/MorphexLogical.h"

#include "keelson/Log.h"

namespace camwise {

void* MorphexLogical::mxCreateHandle()
{
    // Morphex gives no result code here, so nothing is logged; a failure shows only as a null
    // handle, which the caller must check before passing it on.
    return MX_CreateHandle();
}

bool MorphexLogical::mxDestroyHandle(void* handle)
{
    const int rc = MX_DestroyHandle(handle);
    if (rc != MX_OK) {
        KLOG_ERROR("mxDestroyHandle Failed. error:%d", rc);
        return false;
    }
    return true;
}

bool MorphexLogical::mxSetSourceSessionInfo(void* handle, int sessionIndex, MX_SESSION_INFO_STRU* info)
{
    const int rc = MX_SetSourceSessionInfo(handle, sessionIndex, info);
    if (rc != MX_OK) {
        KLOG_ERROR("mxSetSourceSessionInfo Failed. error:%d", rc);
        return false;
    }
    return true;
}

bool MorphexLogical::mxSetTargetMediaInfo(void* handle, MX_MEDIA_INFO_STRU* info)
{
    const int rc = MX_SetTargetMediaInfo(handle, info);
    if (rc != MX_OK) {
        KLOG_ERROR("mxSetTargetMediaInfo Failed. error:%d", rc);
        return false;
    }
    return true;
}

bool MorphexLogical::mxStart(void* handle, const char* sourcePath, const char* targetPath)
{
    const int rc = MX_Start(handle, sourcePath, targetPath);
    if (rc != MX_OK) {
        KLOG_ERROR("mxStart Failed. error:%d", rc);
        return false;
    }
    return true;
}

bool MorphexLogical::mxStop(void* handle)
{
    const int rc = MX_Stop(handle);
    if (rc != MX_OK) {
        KLOG_ERROR("mxStop Failed. error:%d", rc);
        return false;
    }
    return true;
}

bool MorphexLogical::mxInputSourceData(void* handle, MX_DataType type, const unsigned char* record,
                                       unsigned int recordLen)
{
    // recordLen is passed as given; the wrapper does not check it against record.
    const int rc = MX_InputSourceData(handle, type, record, recordLen);
    if (rc != MX_OK) {
        KLOG_ERROR("MX_InputSourceData Failed. error:%d", rc);
        return false;
    }
    return true;
}

} // namespace camwise
