#pragma once
// Room on the disk of a storage folder: what every writer of snapshots and recordings asks before it
// starts, and how it knows that a failed write means the disk is full (the recording then ends and is
// completed with what reached the disk, instead of failing on every further frame).
#include <QString>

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

// Least free room a snapshot or a recording starts with. A snapshot of the largest camera picture
// takes a few MB, and a recording writes its headers, index and first seconds before the user could
// react to a full disk: below this the start is refused rather than leaving a file that ends at once.
constexpr int64_t kMinStartRoomBytes = int64_t(8) << 20;
// A recording starts only where its first seconds fit: a recording that the disk ends before it has
// shown anything is no use to the user, and the writers need the room to complete the file.
constexpr int64_t kStartRoomSeconds = 5;

// Bytes a second that a recording of the camera's stream (type, size, frames a second) takes on the
// disk as cameras give it, with the microphone's compressed sound when it records with sound. 0 for a
// stream without a size or rate.
int64_t NominalByteRate(int streamType, int width, int height, int frameRate, bool withSound);

// Free room a recording of that stream needs to start: the larger of kMinStartRoomBytes and
// kStartRoomSeconds of its nominal byte rate.
int64_t RecordingStartRoom(int streamType, int width, int height, int frameRate, bool withSound);
// The same for a recording of byteRate bytes a second.
int64_t StartRoom(int64_t byteRate);

// "hh:mm:ss" of what a recording saved, as the tips give it; a part of a second is not claimed.
QString SavedLengthText(int64_t ms);

} // namespace camwise
