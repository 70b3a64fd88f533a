// The drive updater: the camera reboots into a mass-storage drive; the image goes into "UPD", its
// header into "INFO", and the board answers in "MSG" (DriveFiles.h: how each is read and written).
#include "Discovery.h"
#include "DriveFiles.h"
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
    DiskBegin = 1,
    DiskWaitDrive = 2,
    DiskWrite = 3,
    DiskAnswer = 5,
    DiskFinal = 6,
    DiskDone = 7,
};

} // namespace

std::string CUVCUpdaterUDisk::file(const char* name) const
{
    return toUtf8(m_drive) + "/" + name;
}

int CUVCUpdaterUDisk::Step()
{
    Module& m = module();
    switch (m_state) {
    case DiskBegin: {
        const int type = m_record.devType;
        if (type == UvcDevHidAudio || type == UvcDevSerialAudio || sendDriveModeRequest(m_record.pDev)) {
            appendLine(m.msg(MsgDriveWaitReboot));
            setState(DiskWaitDrive);
        } else if (!(m_drive = findUpdateDrive(storageId())).empty()) {
            appendLine(m.msg(MsgDriveLoaded));
            setState(DiskWrite);
        } else {
            fail(m.msg(MsgCameraNotFound), DiskDone);
        }
        break;
    }
    case DiskWaitDrive:
        if (++m_tick > kLookAfterTicks && !(m_drive = findUpdateDrive(storageId())).empty()) {
            appendLine(m.msg(MsgDriveLoaded));
            setState(DiskWrite);
        } else {
            waitExpired(m_limits.deviceTicks, m.msg(MsgDeviceTimeout), DiskDone);
        }
        break;
    case DiskWrite:
        if (writeFiles()) {
            appendLine(m.msg(MsgDriveWritten));
            appendLine(m.msg(MsgBoardInfo));
            setState(DiskAnswer);
            afterWrite();
        }
        break;
    case DiskAnswer:
        if (++m_tick % kReadEvery == 0)
            readAnswer();
        if (m_state == DiskAnswer)
            waitExpired(m_limits.answerTicks, m.msg(MsgAnswerTimeout), DiskDone);
        break;
    case DiskFinal:
        if (finalPhase())
            setState(DiskDone);
        break;
    default:
        break;
    }
    const int answer = m_state == 0 ? 0 : m_state < DiskDone ? 1 : 2;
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
             DiskDone);
        return false;
    }
    const bool upd = writeSynced(file("UPD"), image().data(), image().size());
    freeImage();
    const Sector info = infoSector(header);
    const Sector msg = emptySector();
    const bool ok = upd && writeUncached(file("INFO"), info.data(), info.size()) &&
                    writeUncached(file("MSG"), msg.data(), msg.size());
    if (ok) {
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
    setState(DiskDone);
    return false;
}

void CUVCUpdaterUDisk::readAnswer()
{
    Module& m = module();
    std::string sector;
    const DriveRead r = readUncached(file("MSG"), sector, kSectorSize);
    if (r == DriveRead::NoDirectIo) {
        // Read through the cache, the board's answer would never be seen: say so now rather than
        // after the answer's bound.
        debugLine("uncached read of %s refused\n", file("MSG").c_str());
        fail(m.msg(MsgDriveNoDirectRead), DiskDone);
        return;
    }
    if (r != DriveRead::Ok || sector.empty())
        return;
    const std::string text(sector.c_str(), strnlen(sector.c_str(), sector.size()));
    std::u16string board;
    for (char c : text) {
        if (c == '\n')
            board += u"\r\n";
        else
            board += char16_t(uint8_t(c));
    }
    setBoardText(board);
    // On the drive a failure wins where both texts appear.
    if (text.find("update err") != std::string::npos) {
        appendResultLine(m.msg(MsgUpgradeFail));
        setState(DiskDone);
    } else if (text.find("update ok") != std::string::npos) {
        appendLine(m.msg(MsgFlashWritten));
        const Sector reset = resetSector();
        writeUncached(file("MSG"), reset.data(), reset.size());
        afterWrite();
        setState(DiskFinal);
    }
}

} // namespace vexlo
