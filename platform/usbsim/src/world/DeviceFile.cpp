// The device file: a JSON list of device descriptions, checked field by field before anything is
// plugged.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "usbsim/World.h"

namespace usbsim {

namespace {

// Texts longer than this are refused: no field of a device record is larger.
constexpr int kMaxText = 259;

// An absent key succeeds and leaves out as it was. Numbers may be JSON numbers or strings, and
// either way must be whole and within min..max.
bool ReadInt(const QJsonObject& o, const char* key, int64_t min, int64_t max, int64_t& out,
             std::string& error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
        return true;
    }
    int64_t n = 0;
    if (v.isDouble()) {
        // Checked while still a double: converting one outside the integer's range (1e300) is
        // undefined, so it must never reach the cast.
        const double d = v.toDouble();
        // 1.5 is refused here rather than truncated.
        if (std::trunc(d) != d) {
            error = std::string("\"") + key + "\" is not an integer";
            return false;
        }
        // Written negated so that a comparison that fails for any reason also refuses.
        if (!(d >= static_cast<double>(min) && d <= static_cast<double>(max))) {
            error = std::string("\"") + key + "\" is out of range";
            return false;
        }
        n = static_cast<int64_t>(d);
    } else if (v.isString()) {
        bool ok = false;
        // Base 0 follows the C prefixes: "0x" for hex, and a leading 0 for octal.
        n = v.toString().toLongLong(&ok, 0); // "0x2E1A" or "11802"
        if (!ok) {
            error = std::string("\"") + key + "\" is not a number";
            return false;
        }
    } else {
        error = std::string("\"") + key + "\" is not a number";
        return false;
    }
    // The string path reaches its range check only here.
    if (n < min || n > max) {
        error = std::string("\"") + key + "\" is out of range";
        return false;
    }
    out = n;
    return true;
}

// An optional integer key into a field; an absent key keeps the field's default.
template <typename T>
bool ReadField(const QJsonObject& o, const char* key, int64_t min, int64_t max, T& field, std::string& error)
{
    // Starting from the field keeps its default when the key is absent.
    int64_t n = field;
    if (!ReadInt(o, key, min, max, n, error)) {
        return false;
    }
    // The range check above bounds the value to what the field's type was asked to hold.
    field = static_cast<T>(n);
    return true;
}

bool ReadText(const QJsonObject& o, const char* key, std::string& out, std::string& error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
        return true;
    }
    if (!v.isString()) {
        error = std::string("\"") + key + "\" is not a text";
        return false;
    }
    const QByteArray bytes = v.toString().toUtf8();
    // The limit counts UTF-8 bytes, not characters.
    if (bytes.size() > kMaxText) {
        error = std::string("\"") + key + "\" is too long";
        return false;
    }
    out = bytes.toStdString();
    return true;
}

bool ReadStreamType(const QJsonValue& v, int32_t& out)
{
    // A numeric type must be a whole number inside the video types; any value that is neither a
    // number nor a string reads as an empty string and is refused.
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!(d >= StreamMjpeg && d <= StreamNv12) || std::trunc(d) != d) {
            return false;
        }
        out = static_cast<int32_t>(d);
    } else {
        const QString s = v.toString().toUpper();
        if (s == QLatin1String("MJPEG")) {
            out = StreamMjpeg;
        } else if (s == QLatin1String("H264")) {
            out = StreamH264;
        } else if (s == QLatin1String("YUY2")) {
            out = StreamYuy2;
        } else if (s == QLatin1String("NV12")) {
            out = StreamNv12;
        } else {
            return false;
        }
    }
    return out >= StreamMjpeg && out <= StreamNv12;
}

bool ParseDevice(const QJsonObject& o, int index, DeviceDesc& d, std::string& error)
{
    const QString kind = o.value(QLatin1String("kind")).toString();
    if (kind == QLatin1String("camera")) {
        d.kind = DeviceKind::Camera;
    } else if (kind == QLatin1String("microphone")) {
        d.kind = DeviceKind::Microphone;
    } else if (kind == QLatin1String("speaker")) {
        d.kind = DeviceKind::Speaker;
    } else {
        error = "unknown \"kind\"";
        return false;
    }
    // Cameras and microphones need both ids nonzero; speakers may leave them out or give 0.
    if (!ReadField(o, "vid", 0, 0xFFFF, d.vid, error) || !ReadField(o, "pid", 0, 0xFFFF, d.pid, error)) {
        return false;
    }
    if (d.kind != DeviceKind::Speaker && (d.vid == 0 || d.pid == 0)) {
        error = "\"vid\" and \"pid\" must be given and nonzero";
        return false;
    }
    if (!ReadField(o, "channel", 0, 255, d.channel, error) || !ReadField(o, "bcd", 0, 0xFFFF, d.bcd, error) ||
        !ReadField(o, "deviceKind", 0, 0xFFFF, d.deviceKind, error) ||
        !ReadField(o, "whiteBalanceOutcome", 0, 0xFFFF, d.whiteBalanceOutcome, error) ||
        !ReadField(o, "volume", 0, 100, d.volume, error)) {
        return false;
    }
    if (!ReadText(o, "serial", d.serial, error) || !ReadText(o, "name", d.name, error) ||
        !ReadText(o, "manufacturer", d.manufacturer, error) || !ReadText(o, "path", d.path, error) ||
        !ReadText(o, "parent", d.parentId, error) || !ReadText(o, "model", d.model, error) ||
        !ReadText(o, "soundCard", d.soundCard, error) || !ReadText(o, "endpoint", d.endpoint, error)) {
        return false;
    }
    if (d.path.empty()) {
        // Without a path, one is made from kind and index, as "usbsim/camera/0".
        d.path = "usbsim/" + kind.toStdString() + "/" + std::to_string(index);
    }
    const QJsonValue formats = o.value(QLatin1String("formats"));
    if (!formats.isUndefined()) {
        if (!formats.isArray()) {
            error = "\"formats\" is not a list";
            return false;
        }
        for (const QJsonValue& fv : formats.toArray()) {
            // A format that is not an object reads as an empty object and fails on its missing
            // type.
            const QJsonObject fo = fv.toObject();
            VideoFormat f;
            int64_t w = 0;
            int64_t h = 0;
            // An absent width or height leaves 0, which ReadInt never returns for a present key,
            // so the zero checks catch missing keys.
            if (!ReadStreamType(fo.value(QLatin1String("type")), f.streamType) ||
                !ReadInt(fo, "width", 1, 16384, w, error) || !ReadInt(fo, "height", 1, 16384, h, error) ||
                w == 0 || h == 0 || !fo.value(QLatin1String("fps")).isArray()) {
                // ReadStreamType and the fps check set no error text, so this generic one fills
                // in; a message from ReadInt is kept.
                if (error.empty()) {
                    error = "a video format needs \"type\", \"width\", \"height\" and \"fps\"";
                }
                return false;
            }
            f.width = static_cast<int32_t>(w);
            f.height = static_cast<int32_t>(h);
            for (const QJsonValue& r : fo.value(QLatin1String("fps")).toArray()) {
                // A rate that is not a JSON number becomes 0 and is refused.
                const double rate = r.isDouble() ? r.toDouble() : 0.0;
                if (!(rate >= 1 && rate <= 240) || std::trunc(rate) != rate) {
                    error = "a frame rate is not a number from 1 to 240";
                    return false;
                }
                f.frameRates.push_back(static_cast<int32_t>(rate));
            }
            // An empty fps list is refused here, after the loop.
            if (f.frameRates.empty() || f.frameRates.size() > 50) {
                error = "a video format needs 1 to 50 frame rates";
                return false;
            }
            d.videoFormats.push_back(f);
        }
        // Checked after the whole list has been parsed.
        if (d.videoFormats.size() > 100) {
            error = "more than 100 video formats";
            return false;
        }
    }
    const QJsonValue audio = o.value(QLatin1String("audioFormats"));
    if (!audio.isUndefined()) {
        if (!audio.isArray()) {
            error = "\"audioFormats\" is not a list";
            return false;
        }
        for (const QJsonValue& av : audio.toArray()) {
            const QJsonObject ao = av.toObject();
            int64_t ch = 0;
            int64_t rate = 0;
            int64_t bits = 0;
            if (!ReadInt(ao, "channels", 1, 8, ch, error) ||
                !ReadInt(ao, "rate", 1000, 384000, rate, error) || !ReadInt(ao, "bits", 8, 32, bits, error) ||
                ch == 0 || rate == 0 || bits == 0) {
                if (error.empty()) {
                    error = "an audio format needs \"channels\", \"rate\" and \"bits\"";
                }
                return false;
            }
            AudioFormat f;
            f.channels = static_cast<uint16_t>(ch);
            f.sampleRate = static_cast<uint32_t>(rate);
            f.bitsPerSample = static_cast<uint16_t>(bits);
            d.audioFormats.push_back(f);
        }
        if (d.audioFormats.size() > 100) {
            error = "more than 100 audio formats";
            return false;
        }
    }
    if (d.kind == DeviceKind::Speaker) {
        // A speaker without sound card or endpoint takes its name for both, which may itself be
        // empty.
        if (d.soundCard.empty()) {
            d.soundCard = d.name;
        }
        if (d.endpoint.empty()) {
            d.endpoint = d.name;
        }
    }
    return true;
}

} // namespace

bool World::ParseDevices(const std::string& text, std::vector<DeviceDesc>& out, std::string& error)
{
    // Empty or blank text is an empty device list, not an error.
    const QByteArray bytes = QByteArray::fromStdString(text).trimmed();
    if (bytes.isEmpty()) {
        out.clear();
        return true;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (doc.isNull()) {
        error = "not JSON: " + parseError.errorString().toStdString() + " at offset " +
                std::to_string(parseError.offset);
        return false;
    }
    QJsonArray list;
    // Accepts a bare list or an object holding a "devices" list.
    if (doc.isArray()) {
        list = doc.array();
    } else if (doc.object().value(QLatin1String("devices")).isArray()) {
        list = doc.object().value(QLatin1String("devices")).toArray();
    } else {
        error = "no \"devices\" list";
        return false;
    }
    std::vector<DeviceDesc> parsed;
    for (int i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject()) {
            error = "device " + std::to_string(i) + " is not an object";
            return false;
        }
        DeviceDesc d;
        // Each device's error text starts empty, so the generic messages in ParseDevice apply.
        std::string why;
        if (!ParseDevice(list.at(i).toObject(), i, d, why)) {
            error = "device " + std::to_string(i) + ": " + why;
            return false;
        }
        for (const auto& other : parsed) {
            // A device with the same identity as an earlier one fails the whole file.
            if (SameIdentity(other, d)) {
                error = "device " + std::to_string(i) + " repeats an earlier device";
                return false;
            }
        }
        parsed.push_back(d);
    }
    // out is replaced only when every device parsed; on any failure it keeps what it held.
    out = std::move(parsed);
    return true;
}

} // namespace usbsim
