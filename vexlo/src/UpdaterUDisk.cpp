// The drive updater: the camera reboots into a mass-storage drive; the image goes into "UPD", its
// header into "INFO", and the board answers in "MSG".
#include "Discovery.h"
#include "Messages.h"
#include "Module.h"
#include "Packets.h"
#include "Text.h"
#include "Updaters.h"
#include "XuControl.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace vexlo {
namespace {

enum
{
    Begin = 1,
    WaitDrive = 2,
    Write = 3,
    Answer = 5,
    Final = 6,
    Done = 7,
};

// In WaitDrive the drive is looked for only from the 16th tick on.
constexpr int kLookAfterTicks = 15;
// In Answer, MSG is read on ticks 11, 22, 33 and so on.
constexpr int kReadEvery = 11;

// Writes a whole file and makes it durable; false on any failure (a full or read-only drive).
bool writeFile(const std::string& path, const uint8_t* data, size_t n, bool truncate)
{
    // Only UPD is truncated. INFO and MSG are written over from the start, so a longer existing
    // file keeps its tail.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::write(fd, data + done, n - done);
        // A write cut off by a signal is retried. A write of zero bytes ends the loop rather than
        // spinning.
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += size_t(r);
    }
    // The descriptor is closed in every case. The result is true only when all bytes went out and
    // both fsync and close succeeded.
    const bool ok = done == n && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

} // namespace

std::string CUVCUpdaterUDisk::file(const char* name) const
{
    return toUtf8(m_drive) + "/" + name;
}

int CUVCUpdaterUDisk::Step()
{
    Module& m = module();
    switch (m_state) {
    case Begin: {
        const int type = m_record.devType;
        // Audio update records skip the drive-mode request. Other records send it here, and if it
        // is refused they fall back to a drive that is already present.
        if (type == UvcDevHidAudio || type == UvcDevSerialAudio || sendDriveModeRequest(m_record.pDev)) {
            appendLine(m.msg(MsgDriveWaitReboot));
            setState(WaitDrive);
        } else if (!(m_drive = findUpdateDrive(storageId())).empty()) {
            appendLine(m.msg(MsgDriveLoaded));
            setState(Write);
        } else {
            fail(m.msg(MsgCameraNotFound), Done);
        }
        break;
    }
    case WaitDrive:
        // The found drive is kept in m_drive, and file() builds every path from it.
        if (++m_tick > kLookAfterTicks && !(m_drive = findUpdateDrive(storageId())).empty()) {
            appendLine(m.msg(MsgDriveLoaded));
            setState(Write);
        } else {
            waitExpired(m_limits.deviceTicks, m.msg(MsgDeviceTimeout), Done);
        }
        break;
    case Write:
        // On failure, writeFiles has already reported the error and set Done.
        if (writeFiles()) {
            appendLine(m.msg(MsgDriveWritten));
            appendLine(m.msg(MsgBoardInfo));
            setState(Answer);
            afterWrite();
        }
        break;
    case Answer:
        if (++m_tick % kReadEvery == 0)
            readAnswer();
        if (m_state == Answer)
            waitExpired(m_limits.answerTicks, m.msg(MsgAnswerTimeout), Done);
        break;
    case Final:
        if (finalPhase())
            setState(Done);
        break;
    default:
        break;
    }
    // State 0 answers idle, Begin through Final answer running, and Done answers finished.
    const int answer = m_state == 0 ? 0 : m_state < Done ? 1 : 2;
    m_lastStep = answer;
    return answer;
}

// The camera reads "INFO" and "MSG" once "UPD" is complete: every file is on the drive, and the
// drive synced, before the board is told by the empty "MSG".
bool CUVCUpdaterUDisk::writeFiles()
{
    Module& m = module();
    UvcUpdateHeader header;
    const ImageError e =
        prepareImage(imagePath(), *this, header, uint32_t(std::time(nullptr)), backend().tickMs());
    if (e != ImageError::None) {
        fail(m.msg(e == ImageError::Empty      ? MsgImageEmpty
                   : e == ImageError::TooLarge ? MsgImageTooLarge
                                               : MsgImageUnreadable),
             Done);
        return false;
    }
    // The image is released right after UPD is written, whether or not the write worked.
    const bool upd = writeFile(file("UPD"), image().data(), image().size(), true);
    freeImage();
    const Sector info = infoSector(header);
    const Sector msg = emptySector();
    // Short-circuiting means INFO and MSG are not written after a failed UPD write, so the board
    // is never signalled about a partial image.
    const bool ok = upd && writeFile(file("INFO"), info.data(), info.size(), false) &&
                    writeFile(file("MSG"), msg.data(), msg.size(), false);
    if (ok) {
        // Each file has already been fsynced; syncfs on the drive's directory then flushes the
        // whole filesystem.
        const int dir = ::open(toUtf8(m_drive).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::syncfs(dir);
            ::close(dir);
        }
        return true;
    }
    debugLine("write to %s failed: %s\n", toUtf8(m_drive).c_str(), std::strerror(errno));
    appendLine(m.msg(MsgHidWriteError));
    appendResultLine(m.msg(MsgUpgradeFail));
    setState(Done);
    return false;
}

void CUVCUpdaterUDisk::readAnswer()
{
    // A missing or empty MSG leaves the state unchanged, and the file is read again on a later
    // eleventh tick.
    const int fd = ::open(file("MSG").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buf[kSectorSize] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0)
        return;
    // The text ends at the first NUL or at the last byte read, whichever comes first.
    const std::string text(buf, strnlen(buf, size_t(n)));
    std::u16string board;
    // Each byte becomes one UTF-16 unit of the same value, and each newline becomes "\r\n".
    for (char c : text) {
        if (c == '\n')
            board += u"\r\n";
        else
            board += char16_t(uint8_t(c));
    }
    setBoardText(board);
    Module& m = module();
    // On the drive a failure wins where both texts appear.
    if (text.find("update err") != std::string::npos) {
        appendResultLine(m.msg(MsgUpgradeFail));
        setState(Done);
    } else if (text.find("update ok") != std::string::npos) {
        appendLine(m.msg(MsgFlashWritten));
        const Sector reset = resetSector();
        // The reset sector replaces the board's answer in MSG before the final phase begins.
        writeFile(file("MSG"), reset.data(), reset.size(), false);
        afterWrite();
        setState(Final);
    }
}

} // namespace vexlo
