/*
 * Splits the helper's output into lines and strips the helper's own prefix. Each line is escaped
 * and charged to one budget shared by the whole call. Once the budget is spent, lines are only
 * counted, and finish() reports that count together with the last unterminated line.
 */
#include "HelperLog.h"

#include <QtGlobal>

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pemberly {
namespace {

constexpr char kOwnPrefix[] = "Pemberly: ";

} // namespace

QByteArray escapedLine(const QByteArray& bytes)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = uchar(c);
        // The backslash is doubled so a literal "\x41" in the output cannot be mistaken for an
        // escaped byte.
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
    }
    return out;
}

void HelperLog::take(const char* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\n') {
            emitLine(m_line);
            m_line.clear();
        } else if (size_t(m_line.size()) <= kHelperLogBytes) {
            m_line += bytes[i]; // the rest of a longer line could not be shown anyway
        }
    }
}

bool HelperLog::drain(int pipe)
{
    char bytes[4096];
    for (;;) {
        const ssize_t n = ::read(pipe, bytes, sizeof bytes);
        if (n > 0)
            take(bytes, size_t(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return n < 0 && errno == EAGAIN;
    }
}

void HelperLog::finish()
{
    if (!m_line.isEmpty())
        emitLine(m_line);
    m_line.clear();
    if (m_dropped > 0)
        qWarning("Pemberly: helper: %llu more lines of its output not shown",
                 static_cast<unsigned long long>(m_dropped));
    m_dropped = 0;
}

void HelperLog::emitLine(const QByteArray& line)
{
    // The helper's own lines say "Pemberly: " already.
    const QByteArray text = line.startsWith(kOwnPrefix) ? line.mid(int(sizeof kOwnPrefix - 1)) : line;
    if (text.isEmpty())
        return;
    // With m_shown at 4000, room is 96: a 150-byte escaped line is cut to 96 bytes plus " [cut]",
    // which is not counted, and every later line is dropped.
    const size_t room = kHelperLogBytes - std::min(m_shown, kHelperLogBytes);
    if (room == 0) {
        ++m_dropped;
        return;
    }
    QByteArray escaped = escapedLine(text);
    if (size_t(escaped.size()) > room)
        escaped = escaped.left(int(room)) + " [cut]";
    m_shown += size_t(escaped.size());
    qWarning("Pemberly: helper: %s", escaped.constData());
}

} // namespace pemberly
