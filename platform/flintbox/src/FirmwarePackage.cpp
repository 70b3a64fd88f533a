/*
 * Reads, checks and writes the firmware package file whose layout FirmwarePackage.h describes: a
 * 48-byte little-endian header, then the payload. ReadPackage bounds the file size first, then
 * checks the magic, the format, the declared payload size against the real size and the payload's
 * SHA-256 before it fills the caller's PackageInfo. EncodePackage lays out the same fields in the
 * same order, so ReadPackage accepts its output whenever the payload is at most kMaxPayloadSize.
 * The small helpers are the little-endian codecs both sides share.
 */
#include "FirmwarePackage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace flintbox {
namespace detail {

namespace {

const char kMagic[4] = {'V', 'F', 'W', 'P'};
constexpr uint16_t kFormat = 1;

uint16_t ReadU16(const unsigned char* p)
{
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const unsigned char* p)
{
    // Each byte is widened to 32 bits before its shift, so the top byte is never shifted into the
    // sign bit of an int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutU16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

} // namespace

bool ReadPackage(const std::string& path, PackageInfo& info)
{
    QFile file(QString::fromLocal8Bit(path.c_str()));
    if (path.empty() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The size is bounded before anything is read, so a huge or truncated file never gets far.
    const qint64 size = file.size();
    // For example, a 40-byte file is refused, and so is any file longer than 48 bytes plus 64 MiB.
    if (size < static_cast<qint64>(kPackageHeaderSize) ||
        size > static_cast<qint64>(kPackageHeaderSize) + kMaxPayloadSize) {
        return false;
    }
    const QByteArray header = file.read(kPackageHeaderSize);
    if (header.size() != static_cast<int>(kPackageHeaderSize)) {
        return false;
    }
    const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
    if (std::memcmp(h, kMagic, sizeof kMagic) != 0 || ReadU16(h + 4) != kFormat) {
        return false;
    }
    PackageInfo read;
    read.version = ReadU16(h + 6);
    read.vid = ReadU16(h + 8);
    read.pid = ReadU16(h + 10);
    read.payloadSize = ReadU32(h + 12);
    // The declared size must match the bytes after the header exactly, so both trailing bytes and
    // a truncated payload fail here.
    if (static_cast<qint64>(read.payloadSize) != size - static_cast<qint64>(kPackageHeaderSize)) {
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads from the current position (48) to the end of the file; the position check
    // confirms that every payload byte went into the hash.
    if (!hash.addData(&file) || file.pos() != size) {
        return false;
    }
    // Header bytes 16 to 47 hold the digest that is compared here.
    if (hash.result() != header.mid(16, 32)) {
        return false;
    }
    // info is written only after every check passes, so on failure the caller's value is left
    // unchanged.
    info = read;
    return true;
}

std::string EncodePackage(uint16_t version, uint16_t vid, uint16_t pid, const std::string& payload)
{
    std::string out(kMagic, sizeof kMagic);
    PutU16(out, kFormat);
    PutU16(out, version);
    PutU16(out, vid);
    PutU16(out, pid);
    PutU32(out, static_cast<uint32_t>(payload.size()));
    const QByteArray sha =
        QCryptographicHash::hash(QByteArray::fromStdString(payload), QCryptographicHash::Sha256);
    out.append(sha.constData(), static_cast<size_t>(sha.size()));
    out += payload;
    return out;
}

} // namespace detail
} // namespace flintbox
