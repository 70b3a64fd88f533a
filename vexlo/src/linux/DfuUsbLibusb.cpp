// The DFU updater's USB side over libusb: one context per session, the device list kept until the
// session ends so that indices stay valid, and handles numbered by the session.
#include "DfuUsb.h"

#include <libusb.h>

#include <map>

namespace vexlo {
namespace {

// A null pointer or a length of 0 or less gives an empty vector.
std::vector<uint8_t> bytes(const unsigned char* p, int n)
{
    return p && n > 0 ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

// Owns one libusb context, the last device list, and the open handles, each with the interfaces
// claimed on it. exit releases them in that order: claimed interfaces, handles, list, context.
// This keeps the context alive until everything made from it is gone.
class LibusbDfu : public DfuUsb
{
public:
    // Ends any open session, so handles and the context do not outlive the object.
    ~LibusbDfu() override { exit(); }

    int init() override
    {
        // Re-initialising first drops the previous session's handles and list. The return is
        // libusb's code, 0 on success.
        exit();
        return libusb_init(&m_ctx);
    }

    void exit() override
    {
        for (auto& [id, open] : m_handles) {
            for (int intf : open.claimed)
                libusb_release_interface(open.handle, intf);
            libusb_close(open.handle);
        }
        m_handles.clear();
        if (m_list)
            libusb_free_device_list(m_list, 1);
        m_list = nullptr;
        m_count = 0;
        if (m_ctx)
            libusb_exit(m_ctx);
        m_ctx = nullptr;
    }

    std::vector<DfuDeviceDesc> devices() override
    {
        std::vector<DfuDeviceDesc> out;
        if (!m_ctx)
            return out;
        // Each call replaces the list, so the indices given to open refer to the most recent
        // call's result.
        if (m_list)
            libusb_free_device_list(m_list, 1);
        m_list = nullptr;
        const ssize_t n = libusb_get_device_list(m_ctx, &m_list);
        // A negative libusb error is treated as an empty list.
        m_count = n > 0 ? size_t(n) : 0;
        // A device whose descriptor cannot be read is still pushed as an empty record, so that
        // position i of the result is always m_list[i].
        for (size_t i = 0; i < m_count; ++i) {
            libusb_device* dev = m_list[i];
            libusb_device_descriptor dd{};
            DfuDeviceDesc d;
            if (libusb_get_device_descriptor(dev, &dd) == 0) {
                d.vid = dd.idVendor;
                d.pid = dd.idProduct;
                d.bcdDevice = dd.bcdDevice;
                d.iSerialNumber = dd.iSerialNumber;
                d.bus = libusb_get_bus_number(dev);
                d.address = libusb_get_device_address(dev);
                // c is the configuration index, not bConfigurationValue. A configuration whose
                // descriptor cannot be read is skipped, so configs can hold fewer entries than
                // bNumConfigurations.
                for (uint8_t c = 0; c < dd.bNumConfigurations; ++c) {
                    libusb_config_descriptor* cfg = nullptr;
                    if (libusb_get_config_descriptor(dev, c, &cfg) != 0 || !cfg)
                        continue;
                    DfuConfigDesc config;
                    config.configurationValue = cfg->bConfigurationValue;
                    // extra holds the descriptors libusb does not parse. It is copied because cfg
                    // is freed below.
                    config.extra = bytes(cfg->extra, cfg->extra_length);
                    for (int f = 0; f < cfg->bNumInterfaces; ++f) {
                        DfuInterfaceDesc intf;
                        const libusb_interface& li = cfg->interface[f];
                        for (int a = 0; a < li.num_altsetting; ++a) {
                            const libusb_interface_descriptor& id = li.altsetting[a];
                            DfuAltSetting alt;
                            alt.interfaceNumber = id.bInterfaceNumber;
                            alt.alternateSetting = id.bAlternateSetting;
                            alt.interfaceClass = id.bInterfaceClass;
                            alt.interfaceSubClass = id.bInterfaceSubClass;
                            alt.interfaceProtocol = id.bInterfaceProtocol;
                            alt.iInterface = id.iInterface;
                            alt.extra = bytes(id.extra, id.extra_length);
                            intf.altsettings.push_back(std::move(alt));
                        }
                        config.interfaces.push_back(std::move(intf));
                    }
                    // Freed only after all its fields and extra bytes have been copied out.
                    libusb_free_config_descriptor(cfg);
                    d.configs.push_back(std::move(config));
                }
            }
            out.push_back(std::move(d));
        }
        return out;
    }

    // Returns a negative libusb error, or a session handle id of 1 or more, so the sign tells the
    // two apart.
    int open(size_t device) override
    {
        if (device >= m_count)
            return LIBUSB_ERROR_NO_DEVICE;
        libusb_device_handle* h = nullptr;
        const int r = libusb_open(m_list[device], &h);
        if (r != 0)
            return r;
        // Ids count up from 1 and are not reset by exit, so a stale id never names a later handle.
        const int id = m_next++;
        m_handles[id].handle = h;
        return id;
    }

    // An unknown id is ignored. Interfaces claimed through this handle are released before it is
    // closed.
    void close(int handle) override
    {
        const auto it = m_handles.find(handle);
        if (it == m_handles.end())
            return;
        for (int intf : it->second.claimed)
            libusb_release_interface(it->second.handle, intf);
        libusb_close(it->second.handle);
        m_handles.erase(it);
    }

    int stringAscii(int handle, uint8_t index, char* out, int length) override
    {
        libusb_device_handle* h = find(handle);
        if (!h || length <= 0)
            return LIBUSB_ERROR_INVALID_PARAM;
        // Returns the string's length or a negative libusb error.
        return libusb_get_string_descriptor_ascii(h, index, reinterpret_cast<unsigned char*>(out), length);
    }

    int claimInterface(int handle, int interfaceNumber) override
    {
        libusb_device_handle* h = find(handle);
        if (!h)
            return LIBUSB_ERROR_NO_DEVICE;
        const int r = libusb_claim_interface(h, interfaceNumber);
        // Only successful claims are recorded, so close and exit release exactly those interfaces.
        if (r == 0)
            m_handles[handle].claimed.push_back(interfaceNumber);
        return r;
    }

    int setAltSetting(int handle, int interfaceNumber, int alternateSetting) override
    {
        libusb_device_handle* h = find(handle);
        return h ? libusb_set_interface_alt_setting(h, interfaceNumber, alternateSetting)
                 : LIBUSB_ERROR_NO_DEVICE;
    }

    int controlTransfer(int handle, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint16_t length, unsigned timeoutMs) override
    {
        libusb_device_handle* h = find(handle);
        if (!h)
            return LIBUSB_ERROR_NO_DEVICE;
        // Returns the number of bytes transferred or a negative libusb error. An unknown handle id
        // gives LIBUSB_ERROR_NO_DEVICE.
        return libusb_control_transfer(h, requestType, request, value, index, data, length, timeoutMs);
    }

private:
    struct Open
    {
        libusb_device_handle* handle = nullptr;
        std::vector<int> claimed;
    };

    // Maps a session id to its libusb handle. An id that is unknown or already closed gives
    // nullptr.
    libusb_device_handle* find(int handle)
    {
        const auto it = m_handles.find(handle);
        return it == m_handles.end() ? nullptr : it->second.handle;
    }

    libusb_context* m_ctx = nullptr;
    libusb_device** m_list = nullptr;
    size_t m_count = 0;
    std::map<int, Open> m_handles;
    int m_next = 1;
};

} // namespace

std::shared_ptr<DfuUsb> makeLibusbDfu()
{
    return std::make_shared<LibusbDfu>();
}

} // namespace vexlo
