#pragma once
// Room on the disk of a storage folder: what every writer of snapshots and recordings asks before it
// starts, and how it knows that a failed write means the disk is full (the recording then ends and is
// completed with what reached the disk, instead of failing on every further frame).
#include <cstdint>
#include <string>

namespace camwise {

// A write failed for lack of room: the file system is full, the user's quota is used up, or the file
// has reached the largest size the file system takes.
bool IsNoRoomError(int error);

// Bytes the folder's file system still gives an ordinary writer; -1 when the folder cannot be asked.
int64_t FreeBytes(const std::string& folder);

// Both paths (files or folders that exist) lie on one file system.
bool SameFileSystem(const std::string& a, const std::string& b);

} // namespace camwise
