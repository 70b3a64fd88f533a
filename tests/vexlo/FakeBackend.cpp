/*
 * Stands in for the device back end in tests, with every answer scripted. Cameras are reference
 * counted: create hands out one reference, addCamera takes one for the backend, and cameras() adds
 * one more for each pointer it returns. A global counter tracks cameras not yet destroyed, so a
 * test can check that every reference was released. xuQuery answers extension-unit requests and
 * records each one in journal. HID handles index the FakeHid list, reads pop queued answers, and
 * sleepMs moves a virtual clock instead of waiting.
 */
#include "FakeBackend.h"

#include "CheckedOpen.h"
#include "linux/LinuxBackend.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace vexlo {
namespace fake {
namespace {

// Shared by all cameras: it goes up in the constructor and down in the destructor.
std::atomic<int> g_live{0};

} // namespace

FakeCamera* FakeCamera::create(std::string name, std::string identity)
{
    return new FakeCamera(std::move(name), std::move(identity));
}

FakeCamera::FakeCamera(std::string name, std::string identity)
    : m_name(std::move(name)), m_identity(std::move(identity))
{
    ++g_live;
}

FakeCamera::~FakeCamera()
{
    --g_live;
}

int FakeCamera::liveCount()
{
    return g_live;
}

// Replaces any earlier countdown for this selector; with n of 0, requests to it are served
// normally.
void FakeCamera::failNext(int selector, int n, XuResult how)
{
    m_failures[selector] = {n, how};
}

// Keeps the journal's order, so the result lists the selector's requests as they came in.
std::vector<XuRequest> FakeCamera::requests(int selector) const
{
    std::vector<XuRequest> out;
    for (const XuRequest& r : journal)
        if (r.selector == selector)
            out.push_back(r);
    return out;
}

XuResult FakeCamera::xuQuery(uint8_t selector, uint8_t* data, uint16_t length, bool set)
{
    // The hook runs first, even when noUnit answers "not found".
    if (onQuery)
        onQuery();
    XuRequest req{selector, set, {}};
    if (set)
        req.data.assign(data, data + length);
    // noUnit is checked before scripted failures, so it does not use up a failNext countdown.
    if (noUnit) {
        journal.push_back(req);
        return XuResult::NotFound;
    }
    // For example, failNext(3, 2) makes the next two selector-3 requests return the scripted
    // result, and the third is served normally. A failed write to selector 2 does not change the
    // remembered command.
    auto f = m_failures.find(selector);
    if (f != m_failures.end() && f->second.first > 0) {
        --f->second.first;
        journal.push_back(req);
        return f->second.second;
    }
    if (set) {
        // Only writes to selector 2 are kept, since they choose what the next selector-2 read
        // answers; writes to other selectors are only journaled.
        if (selector == 2)
            m_lastCommand = req.data;
    } else {
        std::vector<uint8_t> answer;
        if (selector == 2) {
            // A last command starting with 0x55 yields identifyAnswer, and one starting with
            // "VERSI" yields versionAnswer. Any other command leaves the answer empty, so the read
            // returns all zeros.
            if (!m_lastCommand.empty() && m_lastCommand[0] == 0x55)
                answer = identifyAnswer;
            else if (m_lastCommand.size() >= 5 && std::memcmp(m_lastCommand.data(), "VERSI", 5) == 0)
                answer = versionAnswer;
        } else {
            auto r = registers.find(selector);
            if (r == registers.end()) {
                journal.push_back(req);
                return XuResult::Failed;
            }
            answer = r->second;
        }
        // The answer is cut or zero-padded to the requested length. For example, the 8-byte
        // identifyAnswer read with length 4 gives its first 4 bytes, and with length 12 gives its
        // 8 bytes followed by 4 zeros.
        answer.resize(length, 0);
        std::copy(answer.begin(), answer.end(), data);
        req.data = answer;
    }
    journal.push_back(req);
    return XuResult::Ok;
}

// A reportId of 0 leaves out the report id item, so the descriptor declares unnumbered reports.
std::vector<uint8_t> outputReportDescriptor(int reportId, int reportCount)
{
    std::vector<uint8_t> d = {0x06, 0x00, 0xFF, // usage page (vendor)
                              0x09, 0x01,       // usage
                              0xA1, 0x01};      // collection (application)
    if (reportId != 0)
        d.insert(d.end(), {0x85, uint8_t(reportId)});
    // An input value first: the layout check must look at the output.
    d.insert(d.end(), {0x75, 0x08, 0x95, 0x40, 0x09, 0x02, 0x81, 0x02});
    // The count is stored low byte first; for example, 300 becomes 0x2C, 0x01.
    d.insert(d.end(),
             {0x75, 0x08, 0x96, uint8_t(reportCount), uint8_t(reportCount >> 8), 0x09, 0x03, 0x91, 0x02});
    d.push_back(0xC0);
    return d;
}

// Releases only the backend's own references; the caller still owns the one it got from create.
FakeBackend::~FakeBackend()
{
    removeCameras();
}

void FakeBackend::addCamera(FakeCamera* camera)
{
    camera->addRef();
    m_cameras.push_back(camera);
}

void FakeBackend::removeCameras()
{
    for (FakeCamera* c : m_cameras)
        c->release();
    m_cameras.clear();
}

void FakeBackend::addDrive(uint16_t vid, uint16_t pid, std::string mountPoint, dev_t device)
{
    m_drives.push_back({{vid, pid, std::move(mountPoint)}, device});
}

void FakeBackend::addSerial(uint16_t vid, uint16_t pid, std::string node)
{
    m_serials.push_back({vid, pid, std::move(node)});
}

void FakeBackend::addUsb(uint16_t vid, uint16_t pid)
{
    m_usb.push_back({vid, pid, {}});
}

void FakeBackend::addHid(FakeHid hid)
{
    m_hids.push_back(std::move(hid));
}

// Each returned pointer carries a new reference, which the caller must release.
std::vector<VexloCamera*> FakeBackend::cameras()
{
    if (onCameras)
        onCameras();
    std::vector<VexloCamera*> out;
    for (FakeCamera* c : m_cameras) {
        c->addRef();
        out.push_back(c);
    }
    return out;
}

UpdateDrive FakeBackend::findUpdateDrive(const UsbId& id)
{
    // The first drive whose id matches wins.
    for (const auto& [e, device] : m_drives)
        if (id.matches(e.vid, e.pid))
            return UpdateDrive{e.text, device};
    return {};
}

bool FakeBackend::isDriveRoot(int folderFd, const UpdateDrive& drive)
{
    // A drive added without a device is accepted as its own root without any check.
    if (drive.device == 0)
        return true;
    std::string mountinfo;
    // Reads the mount table, up to 16 MiB (16 << 20), and leaves the check to the Linux back end's
    // own code.
    return readSmallFile("/proc/self/mountinfo", mountinfo, 16 << 20) &&
           linuxdev::isDriveRootFolder(folderFd, drive.device, mountinfo);
}

std::string FakeBackend::findSerialPort(const UsbId& id)
{
    for (const Entry& e : m_serials)
        if (id.matches(e.vid, e.pid))
            return e.text;
    return {};
}

bool FakeBackend::usbDevicePresent(const UsbId& id)
{
    return std::any_of(m_usb.begin(), m_usb.end(), [&](const Entry& e) { return id.matches(e.vid, e.pid); });
}

std::vector<std::string> FakeBackend::findHid(const UsbId& id)
{
    std::vector<std::string> out;
    for (const FakeHid& h : m_hids)
        if (id.matches(h.vid, h.pid))
            out.push_back(h.node);
    return out;
}

// Takes the first openable node with this path. Handles count up from 100 and are never reused.
int FakeBackend::openHid(const std::string& path)
{
    for (size_t i = 0; i < m_hids.size(); ++i) {
        if (m_hids[i].node == path && m_hids[i].openable) {
            const int handle = m_nextHandle++;
            m_handleHid[handle] = i;
            openHandles.push_back(handle);
            return handle;
        }
    }
    return -1;
}

bool FakeBackend::hidReportDescriptor(int handle, std::vector<uint8_t>& out)
{
    auto it = m_handleHid.find(handle);
    if (it == m_handleHid.end())
        return false;
    out = m_hids[it->second].descriptor;
    return true;
}

// The handle is ignored, and every write is recorded. The write at index failHidWriteAt returns
// half its length, for example 32 of 64; the default of -1 never matches.
long FakeBackend::hidWrite(int, const uint8_t* report, size_t length)
{
    hidWrites.emplace_back(report, report + length);
    if (int(hidWrites.size()) - 1 == failHidWriteAt)
        return long(length / 2);
    return long(length);
}

// Returns -1 for an unknown handle and 0 when no answer is queued. Otherwise it pops the front
// answer, puts the report id before it when one is set, and cuts it to the buffer length. For
// example, a 64-byte answer with id 2 becomes 65 bytes, and a 64-byte buffer loses the last data
// byte.
long FakeBackend::hidRead(int handle, uint8_t* report, size_t length, int)
{
    auto it = m_handleHid.find(handle);
    if (it == m_handleHid.end())
        return -1;
    if (hidAnswers.empty())
        return 0;
    std::vector<uint8_t> a = hidAnswers.front();
    hidAnswers.erase(hidAnswers.begin());
    if (const int id = m_hids[it->second].inputReportId)
        a.insert(a.begin(), uint8_t(id));
    a.resize(std::min(a.size(), length));
    std::copy(a.begin(), a.end(), report);
    return long(a.size());
}

// Records the close even for an unknown handle, then drops the handle from openHandles and from
// the handle map.
void FakeBackend::closeHandle(int handle)
{
    closedHandles.push_back(handle);
    openHandles.erase(std::remove(openHandles.begin(), openHandles.end(), handle), openHandles.end());
    m_handleHid.erase(handle);
}

// Every wait is recorded, but only a positive one moves the clock. onSleep runs after the clock
// has moved.
void FakeBackend::sleepMs(int ms)
{
    sleeps.push_back(ms);
    if (ms > 0)
        now += uint64_t(ms);
    if (onSleep)
        onSleep();
}

} // namespace fake
} // namespace vexlo
