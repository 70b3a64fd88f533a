#include "flintbox/VistroBurnServer.h"

#include <QFileInfo>

#include <memory>
#include <thread>

#include "FirmwarePackage.h"
#include "FlintboxState.h"
#include "keelson/TimeUtil.h"
#include "usbsim/Bus.h"

namespace {

using flintbox::detail::PackageInfo;

// How long a camera stays off the bus while its flash is written.
constexpr int64_t kBurnMs = 3000;
const char kMonikerPrefix[] = "@device:pnp:";

void Record(const char* function, int result, const std::string& detail)
{
    keelson::test::CallRecord record;
    record.function = function;
    record.result = result;
    record.detail = detail;
    flintbox::detail::CallLog().add(std::move(record));
}

// The 8-bit text a moniker was widened from: characters below 0x80 are one byte, others carry two
// bytes (high, low). Reads at most kMonikerChars characters, so an unterminated buffer is safe.
std::string MonikerBytes(const char16_t* moniker)
{
    std::string bytes;
    if (!moniker) {
        return bytes;
    }
    for (int i = 0; i < DeviceInfo::kMonikerChars && moniker[i] != 0; ++i) {
        const char16_t c = moniker[i];
        if (c > 0xFF) {
            bytes.push_back(static_cast<char>(c >> 8));
        }
        bytes.push_back(static_cast<char>(c & 0xFF));
    }
    return bytes;
}

bool AcceptsPackage(const usbsim::DeviceDesc& desc, const PackageInfo& package)
{
    return (package.vid == 0 || package.vid == desc.vid) && (package.pid == 0 || package.pid == desc.pid);
}

// Takes the camera off the bus, writes the flash and plugs it back on its port with the new version.
int BurnInto(const std::shared_ptr<usbsim::Camera>& camera, const PackageInfo& package)
{
    if (!AcceptsPackage(camera->desc(), package)) {
        return BurnDeviceMismatch;
    }
    usbsim::DeviceDesc desc = camera->desc();
    if (!usbsim::Bus::Instance()->unplug(camera->id())) {
        return BurnInitFailed; // it left on its own before update mode
    }
    keelson::TimeUtil::SleepMs(kBurnMs);
    desc.bcd = package.version;
    usbsim::Bus::Instance()->plug(desc);
    return BurnOk;
}

std::string CameraText(const usbsim::DeviceDesc& desc)
{
    return desc.name + " " + desc.path;
}

} // namespace

VistroBurnServer::VistroBurnServer(QObject* parent) : QObject(parent) {}

VistroBurnServer::~VistroBurnServer() = default;

bool VistroBurnServer::checkFirm(std::string localPath)
{
    PackageInfo info;
    const bool ok =
        flintbox::detail::Faults().take("checkFirm") == 0 && flintbox::detail::ReadPackage(localPath, info);
    Record("checkFirm", ok ? 1 : 0, localPath);
    return ok;
}

bool VistroBurnServer::cleanCheckInfo(std::string localPath, std::string& out)
{
    PackageInfo info;
    bool ok = flintbox::detail::Faults().take("cleanCheckInfo") == 0 &&
              flintbox::detail::ReadPackage(localPath, info);
    if (ok) {
        const QString absolute = QFileInfo(QString::fromLocal8Bit(localPath.c_str())).absoluteFilePath();
        out = absolute.toLocal8Bit().toStdString();
    }
    Record("cleanCheckInfo", ok ? 1 : 0, localPath);
    return ok;
}

void VistroBurnServer::ZV_Burner(int index, QList<DeviceInfo> cameras, const QString& package,
                                 const QString& cleanText)
{
    Q_UNUSED(package); // the checked copy of the path is in cleanText
    int code = flintbox::detail::Faults().take("ZV_Burner");
    std::string target;
    if (code == 0) {
        PackageInfo info;
        if (!flintbox::detail::ReadPackage(cleanText.toLocal8Bit().toStdString(), info)) {
            code = BurnBadPackage;
        } else if (index < 0 || index >= cameras.size()) {
            code = BurnNoDevice;
        } else {
            const DeviceInfo& entry = cameras.at(index);
            const std::string moniker = MonikerBytes(entry.moniker);
            const std::string prefix(kMonikerPrefix);
            const std::string path =
                moniker.compare(0, prefix.size(), prefix) == 0 ? moniker.substr(prefix.size()) : "";
            std::shared_ptr<usbsim::Camera> camera;
            for (const auto& device : usbsim::Bus::Instance()->devices(usbsim::DeviceKind::Camera)) {
                const usbsim::DeviceDesc& desc = device->desc();
                if (!path.empty() && desc.path == path && desc.vid == entry.vid && desc.pid == entry.pid) {
                    camera = usbsim::Bus::Instance()->camera(device->id());
                    break;
                }
            }
            if (!camera) {
                code = BurnNoDevice;
            } else {
                target = CameraText(camera->desc());
                code = BurnInto(camera, info);
            }
        }
    }
    Record("ZV_Burner", code, target);
    report(code);
}

void VistroBurnServer::ZV_H3Burner(const QString& package)
{
    int code = flintbox::detail::Faults().take("ZV_H3Burner");
    std::string target;
    if (code == 0) {
        PackageInfo info;
        if (!flintbox::detail::ReadPackage(package.toLocal8Bit().toStdString(), info)) {
            code = BurnBadPackage;
        } else {
            // Update mode: private type 14 set to 13.
            std::shared_ptr<usbsim::Camera> camera;
            for (const auto& device : usbsim::Bus::Instance()->devices(usbsim::DeviceKind::Camera)) {
                auto candidate = usbsim::Bus::Instance()->camera(device->id());
                if (candidate && candidate->privateValue(14) == 13) {
                    camera = candidate;
                    break;
                }
            }
            if (!camera) {
                code = BurnNoDevice;
            } else {
                target = CameraText(camera->desc());
                code = BurnInto(camera, info);
            }
        }
    }
    Record("ZV_H3Burner", code, target);
    report(code);
}

void VistroBurnServer::ZV_ForceBurner(const QString& cleanText)
{
    int code = flintbox::detail::Faults().take("ZV_ForceBurner");
    std::string target;
    if (code == 0) {
        PackageInfo info;
        if (!flintbox::detail::ReadPackage(cleanText.toLocal8Bit().toStdString(), info)) {
            code = BurnBadPackage;
        } else {
            std::shared_ptr<usbsim::Camera> camera;
            for (const auto& device : usbsim::Bus::Instance()->devices(usbsim::DeviceKind::Camera)) {
                if (AcceptsPackage(device->desc(), info)) {
                    camera = usbsim::Bus::Instance()->camera(device->id());
                    break;
                }
            }
            if (!camera) {
                code = BurnNoForceDevice;
            } else {
                target = CameraText(camera->desc());
                code = BurnInto(camera, info);
            }
        }
    }
    Record("ZV_ForceBurner", code, target);
    report(code);
}

void VistroBurnServer::report(int code)
{
    if (flintbox::detail::AnswerFromForeignThread()) {
        std::thread answer([this, code] { emit completeSignal(code); });
        answer.join();
        return;
    }
    emit completeSignal(code);
}
