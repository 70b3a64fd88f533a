#pragma once
// What the account store, sign-in and auto-login share: random bytes, the password digest, a
// comparison that takes as long for every input, and the time the locks count in.
#include <QByteArray>
#include <QString>

namespace basalt {
namespace detail {

constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;
constexpr int kAutoLoginTokenBytes = 32;

// `count` bytes from the system's random source (salts, tokens).
QByteArray randomBytes(int count);
// PBKDF2 with SHA-256 over the text's UTF-8, kDigestBytes long.
QByteArray derive(const QString& text, const QByteArray& salt, int iterations);
// Compares without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b);

qint64 nowSeconds();
// Seconds a lock still runs. A lock is never longer than its length (cap): one that reaches further,
// after the clock was set back, is shortened so that it still ends.
int remaining(qint64& until, qint64 now, int cap);

} // namespace detail
} // namespace basalt
