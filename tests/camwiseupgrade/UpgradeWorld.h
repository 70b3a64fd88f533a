/*
 * Builds the world the upgrade tests run in: a simulated USB bus with cameras plugged, the SDK
 * initialised once per process, the device manager refreshed and a virtual clock. setUp must run
 * before camera() or showInWindow1() have a device to find, and tearDown undoes it: it clears each
 * camera's window and preview fields, unplugs every device, refreshes the manager, resets the
 * fault and package test controls and drops the source frame and clock. busVersion reads the bus
 * itself, so a test can see the version a burn wrote independently of what the manager shows.
 */
#pragma once
// Two cameras of the same model logged in through the plug-in's manager, a package file, and the
// virtual clock: the world the upgrade tests burn into.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "DevRecordAccess.h"
#include "SourceBtnFrame.h"
#include "devices/UsbDevManage.h"
#include "flintbox/FlintboxTestControl.h"
#include "keelson/Singleton.h"
#include "keelson/TimeTestControl.h"
#include "sdk/TrellisCall.h"
#include "trellis/TrellisTestControl.h"
#include "usbsim/Bus.h"

// Every helper uses this one process-wide manager, so its device list carries between tests until
// tearDown empties it.
inline camwise::UsbDevManage* manager()
{
    return CSingleton<camwise::UsbDevManage>::Instance();
}

class UpgradeWorld
{
public:
    // The default pair shares vid, pid and bcd and differs only in path and serial, so a test can
    // aim at one of two cameras of the same model.
    static usbsim::DeviceDesc cameraDesc(const std::string& path, const std::string& serial)
    {
        usbsim::DeviceDesc desc;
        desc.kind = usbsim::DeviceKind::Camera;
        desc.vid = 0x2E7E;
        desc.pid = 0x0102;
        desc.serial = serial;
        desc.name = "Vistro UC40";
        desc.path = path;
        desc.bcd = 0x0100;
        return desc;
    }

    // Plugs the cameras (default: two of the same model) and logs them in.
    bool setUp(const std::vector<usbsim::DeviceDesc>& descs = {
                   cameraDesc("usb-1-1", "0000000F_P060102_0001"),
                   cameraDesc("usb-1-2", "0000000F_P060102_0002")})
    {
        // A static initialiser: the SDK is reset and initialised only on the first setUp, and
        // later calls reuse the outcome.
        static const bool sdkReady = [] {
            trellis::test::Reset();
            return CSingleton<camwise::TrellisCall>::Instance()->usbSDKInit();
        }();
        if (!sdkReady) {
            return false;
        }
        trellis::test::ClearFaults();
        flintbox::test::Reset();
        clock = std::make_unique<keelson::VirtualClock>();
        manager()->updateDevInfo(false);
        for (const auto& desc : descs) {
            usbsim::Bus::Instance()->plug(desc);
        }
        manager()->updateDevInfo(true);
        sources = std::make_unique<camwise::SourceBtnFrame>();
        sources->onSourceBtnClicked(1);
        // Cleared last, so the journal holds only the calls a test makes after setUp.
        trellis::test::ClearJournal();
        // True only when the manager lists as many devices as were plugged, two for the default
        // pair.
        return int(manager()->getUsbDevList().size()) == int(descs.size());
    }

    void tearDown()
    {
        for (camwise::UsbDev* dev : manager()->getUsbDevList()) {
            // Undoes showInWindow1 on every camera before it is unplugged.
            camwise::test::DevRecordAccess::edit(*dev, [](const auto& f) {
                f.windowIndex() = camwise::WindowNone;
                f.previewing() = false;
            });
        }
        usbsim::Bus::Instance()->unplugAll();
        manager()->updateDevInfo(false);
        trellis::test::ClearFaults();
        flintbox::test::Reset();
        // The source frame is dropped before the clock it may have used.
        sources.reset();
        clock.reset();
    }

    camwise::UsbDev* camera(const std::string& path) const
    {
        for (camwise::UsbDev* dev : manager()->getUsbDevList()) {
            if (dev->devicePath() == path) {
                return dev;
            }
        }
        return nullptr;
    }

    // Shows the camera in window 1 as the preview container does.
    static void showInWindow1(camwise::UsbDev* dev, bool previewing = true)
    {
        camwise::test::DevRecordAccess::edit(*dev, [&](const auto& f) {
            f.windowIndex() = camwise::Window1;
            f.previewing() = previewing;
        });
    }

    // The camera's firmware version as the bus reports it.
    static uint16_t busVersion(const std::string& path)
    {
        for (const auto& device : usbsim::Bus::Instance()->devices(usbsim::DeviceKind::Camera)) {
            if (device->desc().path == path) {
                return device->desc().bcd;
            }
        }
        // 0 when no camera on the bus has that path.
        return 0;
    }

    QString writePackage(uint16_t version, bool intact = true)
    {
        std::string bytes = flintbox::test::BuildPackage(version, 0x2E7E, 0x0102, "firmware");
        if (!intact) {
            // Flipping the lowest bit of the last byte keeps the size but leaves the package no
            // longer intact.
            bytes.back() ^= 1;
        }
        // The version is written in decimal: 0x0305 gives fw-773.bin.
        const QString path = folder.filePath(QStringLiteral("fw-%1.bin").arg(version));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    std::unique_ptr<keelson::VirtualClock> clock;
    std::unique_ptr<camwise::SourceBtnFrame> sources;
    // The temporary folder and the packages in it are removed when the fixture is destroyed.
    QTemporaryDir folder;
};
