#pragma once
// pvx, the portable runtime: plain files and byte order on POSIX.
//
// Every call that can fail returns PVX_OK (0) or PVX_FAIL (-1); the cause is then in
// PVX_GetSystemLastError (errno of the calling thread).
#include "pvx/PvxExport.h"
#include <cstdint>

// A dropped result hides a failure: callers check it, or cast it to void saying why.
#if defined(__cplusplus) && __cplusplus >= 201703L
#define PVX_NODISCARD [[nodiscard]]
#elif defined(__GNUC__)
#define PVX_NODISCARD __attribute__((warn_unused_result))
#else
#define PVX_NODISCARD
#endif

extern "C" {

typedef int PVX_FILE;
#define PVX_INVALID_FILE (-1)

#define PVX_OK 0
#define PVX_FAIL (-1)

// Open flags (combine with |).
#define PVX_FILE_READ 0x01
#define PVX_FILE_WRITE 0x02
#define PVX_FILE_CREATE 0x04   // create when missing
#define PVX_FILE_APPEND 0x08   // every write goes to the end
#define PVX_FILE_TRUNCATE 0x10 // empty the file when present
#define PVX_FILE_EXCL 0x20     // with CREATE: fail when the file exists

// Attribute of a created file.
#define PVX_FILE_ATTR_NORMAL 0x2000 // read/write for the user, readable by others (umask applies)

// Seek origins.
#define PVX_SEEK_BEGIN 0
#define PVX_SEEK_CURRENT 1
#define PVX_SEEK_END 2

// Opens (or creates) a file; PVX_INVALID_FILE on failure. Unknown flag bits are refused.
PVX_NODISCARD PVX_API PVX_FILE PVX_OpenFile(const char* name, uint32_t flags, uint32_t attribute);

// Writes all len bytes at the current position (retrying short writes). *written, when given,
// receives the number of bytes that reached the file, also on failure.
PVX_NODISCARD PVX_API int PVX_WriteFile(PVX_FILE file, const void* data, uint32_t len, uint32_t* written);

// Moves the position; *newPos, when given, receives the new offset from the start.
PVX_NODISCARD PVX_API int PVX_FileSeek(PVX_FILE file, int64_t offset, int origin, int64_t* newPos);

PVX_NODISCARD PVX_API int PVX_CloseFile(PVX_FILE file);
PVX_NODISCARD PVX_API int PVX_DeleteFile(const char* name);

// Renames oldName to newName; an existing newName is replaced atomically (POSIX rename), so at any
// moment newName is either the old file or the new one.
PVX_NODISCARD PVX_API int PVX_RenameFile(const char* oldName, const char* newName);

// errno of the calling thread's last failed call.
PVX_API int PVX_GetSystemLastError();

PVX_API uint32_t PVX_Htonl(uint32_t host);

} // extern "C"
