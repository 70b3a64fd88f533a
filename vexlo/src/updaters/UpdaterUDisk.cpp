// The drive updater: the camera reboots into a mass-storage drive; the image goes into "UPD", its
// header into "INFO", and the board answers in "MSG" (DriveFiles.h: how each is read and written).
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
#include <sys/sysmacros.h>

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

bool CUVCUpdaterUDisk::driveFailed(DriveIo io, const char* name)
{
    if (io == DriveIo::Ok)
        return false;
    Module& m = module();
    const std::u16string drive = fromUtf8(m_drive.mountPoint + "/" + name);
    if (io == DriveIo::Refused) {
        debugLine("%s is not a regular file of the drive, refused\n", toUtf8(drive).c_str());
        fail(format(m.msg(MsgDriveFileRefused), {drive}), DiskDone);
    } else {
        debugLine("write to %s failed: %s\n", toUtf8(drive).c_str(), std::strerror(errno));
        appendLine(m.msg(MsgHidWriteError));
        appendResultLine(m.msg(MsgUpgradeFail));
        setState(DiskDone);
    }
    return true;
}

// A folder that does not open is left to the file operations, as a drive that is gone; one that
// opens must be the drive's own file system, not one mounted over its mount point since it was
// found, nor a bind mount of one of its folders, nor the bare folder of the unmounted drive.
bool CUVCUpdaterUDisk::isOwnDrive(const DriveFolder& drive)
{
    if (drive.folder() < 0 || backend().isDriveRoot(drive.folder(), m_drive))
        return true;
    debugLine("%s is not the root of the drive %u:%u, refused\n", m_drive.mountPoint.c_str(),
              major(m_drive.device), minor(m_drive.device));
    fail(format(module().msg(MsgDriveNotOwnFileSystem), {fromUtf8(m_drive.mountPoint)}), DiskDone);
    return false;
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
        } else if (!(m_drive = findUpdateDrive(storageId())).mountPoint.empty()) {
            appendLine(m.msg(MsgDriveLoaded));
            setState(DiskWrite);
        } else {
            fail(m.msg(MsgCameraNotFound), DiskDone);
        }
        break;
    }
    case DiskWaitDrive:
        if (++m_tick > kLookAfterTicks && !(m_drive = findUpdateDrive(storageId())).mountPoint.empty()) {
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
    const DriveFolder drive(m_drive.mountPoint);
    if (!isOwnDrive(drive))
        return false;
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
    const DriveIo upd = drive.writeSynced("UPD", image().data(), image().size());
    freeImage();
    if (driveFailed(upd, "UPD"))
        return false;
    const Sector info = infoSector(header);
    if (driveFailed(drive.writeUncached("INFO", info.data(), info.size()), "INFO"))
        return false;
    const Sector msg = emptySector();
    if (driveFailed(drive.writeUncached("MSG", msg.data(), msg.size()), "MSG"))
        return false;
    drive.sync();
    return true;
}

void CUVCUpdaterUDisk::readAnswer()
{
    Module& m = module();
    std::string sector;
    const DriveFolder drive(m_drive.mountPoint);
    if (!isOwnDrive(drive))
        return;
    const DriveIo r = drive.readUncached("MSG", sector, kSectorSize);
    if (r == DriveIo::NoDirectIo) {
        // Read through the cache, the board's answer would never be seen: say so now rather than
        // after the answer's bound.
        debugLine("uncached read of %s/MSG refused\n", m_drive.mountPoint.c_str());
        fail(m.msg(MsgDriveNoDirectRead), DiskDone);
        return;
    }
    if (r == DriveIo::Refused) {
        driveFailed(r, "MSG");
        return;
    }
    // Missing or unreadable for now: the board may still be writing it.
    if (r != DriveIo::Ok || sector.empty())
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
        // A failed write is seen by the final phase, as the board then does not reboot; a file that
        // is not the drive's ends the upgrade here.
        const DriveIo io = drive.writeUncached("MSG", reset.data(), reset.size());
        if (io == DriveIo::Refused) {
            driveFailed(io, "MSG");
            return;
        }
        afterWrite();
        setState(DiskFinal);
    }
}

} // namespace vexlo
