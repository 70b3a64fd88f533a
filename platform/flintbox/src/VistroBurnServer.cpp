#include "flintbox/VistroBurnServer.h"

#include <QFileInfo>

#include <functional>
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

// The first camera on the bus that matches, in bus order.
template <typename Matches> std::shared_ptr<usbsim::Camera> FirstCamera(Matches matches)
{
    for (const auto& device : usbsim::Bus::Instance()->devices(usbsim::DeviceKind::Camera)) {
        std::shared_ptr<usbsim::Camera> camera = usbsim::Bus::Instance()->camera(device->id());
        if (camera && matches(*camera)) {
            return camera;
        }
    }
    return {};
}

// One burn: the injected fault, the package check, then the camera the picker chooses. Gives the code to
// report and names the burnt camera in target.
using CameraPicker = std::function<std::shared_ptr<usbsim::Camera>(const PackageInfo&)>;
int RunBurn(const char* name, const QString& packagePath, int noCameraCode, const CameraPicker& pick,
            std::string& target)
{
    int code = flintbox::detail::Faults().take(name);
    if (code != 0) {
        return code;
    }
    PackageInfo info;
    if (!flintbox::detail::ReadPackage(packagePath.toLocal8Bit().toStdString(), info)) {
        return BurnBadPackage;
    }
    const std::shared_ptr<usbsim::Camera> camera = pick(info);
    if (!camera) {
        return noCameraCode;
    }
    target = CameraText(camera->desc());
    return BurnInto(camera, info);
}

} // namespace

VistroBurnServer::VistroBurnServer(QObject* parent) : QObject(parent) {}

VistroBurnServer::~VistroBurnServer() = default;

bool VistroBurnServer::checkFirm(std::string localPath)
{
    PackageInfo info;
    const bool ok =
        flintbox::detail::Faults().take("checkFirm") == 0 && flintbox::detail::ReadPackage(localPath, info);
    KEELSON_JOURNAL(Record("checkFirm", ok ? 1 : 0, localPath));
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
    KEELSON_JOURNAL(Record("cleanCheckInfo", ok ? 1 : 0, localPath));
    return ok;
}

void VistroBurnServer::ZV_Burner(int index, QList<DeviceInfo> cameras, const QString& package,
                                 const QString& cleanText)
{
    Q_UNUSED(package); // the checked copy of the path is in cleanText
    std::string target;
    const int code = RunBurn(
        "ZV_Burner", cleanText, BurnNoDevice,
        [&](const PackageInfo&) -> std::shared_ptr<usbsim::Camera> {
            if (index < 0 || index >= cameras.size()) {
                return {};
            }
            const DeviceInfo& entry = cameras.at(index);
            const std::string moniker = MonikerBytes(entry.moniker);
            const std::string prefix(kMonikerPrefix);
            const std::string path =
                moniker.compare(0, prefix.size(), prefix) == 0 ? moniker.substr(prefix.size()) : "";
            if (path.empty()) {
                return {};
            }
            return FirstCamera([&](const usbsim::Camera& camera) {
                const usbsim::DeviceDesc& desc = camera.desc();
                return desc.path == path && desc.vid == entry.vid && desc.pid == entry.pid;
            });
        },
        target);
    KEELSON_JOURNAL(Record("ZV_Burner", code, target));
    report(code);
}

void VistroBurnServer::ZV_H3Burner(const QString& package)
{
    // Update mode: private type 14 set to 13.
    std::string target;
    const int code = RunBurn(
        "ZV_H3Burner", package, BurnNoDevice,
        [](const PackageInfo&) {
            return FirstCamera([](const usbsim::Camera& camera) { return camera.privateValue(14) == 13; });
        },
        target);
    KEELSON_JOURNAL(Record("ZV_H3Burner", code, target));
    report(code);
}

void VistroBurnServer::ZV_ForceBurner(const QString& cleanText)
{
    std::string target;
    const int code = RunBurn(
        "ZV_ForceBurner", cleanText, BurnNoForceDevice,
        [](const PackageInfo& info) {
            return FirstCamera(
                [&](const usbsim::Camera& camera) { return AcceptsPackage(camera.desc(), info); });
        },
        target);
    KEELSON_JOURNAL(Record("ZV_ForceBurner", code, target));
    report(code);
}

void VistroBurnServer::report(int code)
{
    if (flintbox::detail::Silent()) {
        return;
    }
    if (flintbox::detail::AnswerFromForeignThread()) {
        std::thread answer([this, code] { emit completeSignal(code); });
        answer.join();
        return;
    }
    emit completeSignal(code);
}
