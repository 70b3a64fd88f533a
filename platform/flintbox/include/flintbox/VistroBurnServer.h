#pragma once
// The firmware burner: checks a firmware package and burns it into a camera of the USB world. The
// camera leaves the bus while it is burnt and comes back on the same port with the package's version.
//
// Every burn call reports exactly one result through completeSignal, emitted before the call returns
// and from the thread that runs the burn (the caller's, unless a test moves it elsewhere).
#include <QList>
#include <QObject>
#include <QString>
#include <string>

#if defined(FLINTBOX_BUILD)
#define FLINTBOX_API __attribute__((visibility("default")))
#else
#define FLINTBOX_API
#endif

// One camera as the caller sees it.
struct DeviceInfo
{
    // Length of the moniker buffer in characters, terminating zero included.
    static constexpr int kMonikerChars = 261;

    int index = 0;      // the SDK's device index minus one
    QString deviceName; // 8-bit device name
    QString serial;     // serial text (or the camera's alternative serial)
    int reserved1 = 0;
    int reserved2 = 0;
    // "@device:pnp:" followed by the device path; kMonikerChars characters, owned by whoever built it.
    char16_t* moniker = nullptr;
    unsigned short vid = 0;
    unsigned short pid = 0;
};

// Result codes of completeSignal.
enum BurnResult
{
    BurnOk = 0,
    BurnNoDevice = 1,
    BurnInitFailed = 2,
    BurnFailed = 3,
    BurnNoForceDevice = 4,
    BurnDeviceMismatch = 5,
    BurnBadPackage = 6,
    BurnTimeout = -1
};

class FLINTBOX_API VistroBurnServer : public QObject
{
    Q_OBJECT
public:
    explicit VistroBurnServer(QObject* parent = nullptr);
    ~VistroBurnServer() override;

    // True when the file is a well-formed package whose payload matches its checksum.
    [[nodiscard]] bool checkFirm(std::string localPath);
    // Checks the package again and gives the text the burn calls take: its absolute path in the
    // local code page.
    [[nodiscard]] bool cleanCheckInfo(std::string localPath, std::string& out);

    // Burns into cameras[index], found on the bus by its moniker's device path and its ids.
    void ZV_Burner(int index, QList<DeviceInfo> cameras, const QString& package, const QString& cleanText);
    // Burns into the camera that waits in update mode (private type 14 set to 13).
    void ZV_H3Burner(const QString& package);
    // Burns into the first camera that accepts the package.
    void ZV_ForceBurner(const QString& cleanText);

signals:
    void completeSignal(int code);

private:
    void report(int code);
};
