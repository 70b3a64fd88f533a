#pragma once
// The updaters that move a prepared image into a camera in one of its update modes: over a USB
// serial port, HID output reports, or files on the drive the camera presents.
#include "DriveFiles.h"
#include "Image.h"
#include "SerialPort.h"
#include "UpdaterBase.h"

#include <functional>
#include <memory>

namespace vexlo {

// Ticks after the mode request before an updater looks for its update device, and the serial and drive
// updaters' pace of reading the board's answer (every n-th tick).
constexpr int kLookAfterTicks = 15;
constexpr int kReadEvery = 11;

// The board's answer over the serial port: '.', '0', a length N, N text bytes, one more byte.
class BoardReplyParser
{
public:
    enum Result
    {
        None = 0,
        Failed = 1,
        Ok = 2,
    };
    // Feeds the bytes of one read; each complete frame's text goes to onFrame. The first frame with
    // a verdict ends the read: its result is returned and the bytes after it are dropped.
    Result feed(const uint8_t* bytes, size_t n, const std::function<void(const std::string&)>& onFrame);
    void reset() { m_state = Idle; }

private:
    enum State
    {
        Idle,
        Dot,
        Length,
        Body,
    };
    static constexpr size_t kTextBytes = 127;
    State m_state = Idle;
    size_t m_expected = 0;
    size_t m_received = 0;
    std::string m_text;
};

// "update ok" wins over "update err" where both appear (serial and HID answers).
BoardReplyParser::Result testBoardText(const std::string& text);

class CUVCUpdaterCom : public CUVCUpdaterBase
{
public:
    CUVCUpdaterCom() : CUVCUpdaterBase(UpdaterKind::Serial) {}
    int Step() override;

protected:
    int finishedState() const override { return 9; }
    void closeDevice() override { m_port.close(); }

private:
    void write();
    bool writeFailed(const char16_t* retryText);
    void readAnswer();

    std::u16string m_portName;
    SerialPort m_port;
    BoardReplyParser m_parser;
};

class CUVCUpdaterHid : public CUVCUpdaterBase
{
public:
    CUVCUpdaterHid() : CUVCUpdaterBase(UpdaterKind::Hid) {}
    ~CUVCUpdaterHid() override;
    int Step() override;

protected:
    int finishedState() const override { return 7; }
    void closeDevice() override;

private:
    void write();
    void readAnswer();

    std::u16string m_path;
    int m_handle = -1;
    // hidraw puts the report id before an input report only when the device numbers its reports.
    bool m_numberedReports = false;
};

class CUVCUpdaterUDisk : public CUVCUpdaterBase
{
public:
    CUVCUpdaterUDisk() : CUVCUpdaterBase(UpdaterKind::Drive) {}
    int Step() override;

protected:
    int finishedState() const override { return 7; }

private:
    bool writeFiles();
    void readAnswer();
    // Ends the upgrade for a drive file that could not be written or read; true when io failed.
    bool driveFailed(DriveIo io, const char* name);
    // Ends the upgrade when the folder opened is not the root of the drive's own file system.
    bool isOwnDrive(const DriveFolder& drive);

    UpdateDrive m_drive;
};

std::unique_ptr<CUVCUpdaterBase> makeUpdater(UpdaterKind kind);

} // namespace vexlo
