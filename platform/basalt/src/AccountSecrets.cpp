/*
 * Provides the shared account primitives: random bytes from the system generator, PBKDF2-SHA256
 * digests of a text's UTF-8, a byte comparison whose loop runs over every byte, and lock
 * arithmetic in seconds.
 */
#include "AccountSecrets.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include "keelson/TimeUtil.h"

namespace basalt {
namespace detail {

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator* gen = QRandomGenerator::system();
    for (int i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>(gen->bounded(256));
    }
    return bytes;
}

QByteArray derive(const QString& text, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, text.toUtf8(), salt, iterations,
                                              kDigestBytes);
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i) {
        // Each byte's difference is ORed in, so the loop never stops early on the first mismatch.
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

qint64 nowSeconds()
{
    return static_cast<qint64>(keelson::TimeUtil::Now());
}

int remaining(qint64& until, qint64 now, int cap)
{
    // This shortens the caller's stored lock in place: until 1000, now 100 and cap 300 become
    // until 400, with 300 seconds left.
    if (until > now + cap) {
        until = now + cap;
    }
    return until > now ? static_cast<int>(until - now) : 0;
}

} // namespace detail
} // namespace basalt
