#pragma once
// An X server's reply to the display check's connection setup, judged whole before anything else
// reads it. libxcb and Qt trust the counts and lengths in it: a reason longer than the data that
// carries it, or a screen list running past the reply, would have them read past their buffer or
// end the process. Qt's own connection gets its reply from the server straight into libxcb, unjudged
// (pemberly.h says what a server can still do there).
#include <cstddef>
#include <cstdint>

namespace pemberly {

// The header: status, one byte, protocol major and minor version, and the length of the data after
// the header in 4-byte units, in the byte order the client asked for. Our clients ask for
// little-endian order ('l').
constexpr size_t kXSetupHeaderBytes = 8;
// The largest reply the length field can announce, header included.
constexpr size_t kXSetupReplyMaxBytes = kXSetupHeaderBytes + 4 * 0xffff;

// The size of the whole reply that a header announces.
size_t xSetupReplySize(const unsigned char* header);

enum class XSetup
{
    Accepted,     // Success: the server took the client
    Failed,       // it refused, with a reason
    Authenticate, // it asks for more authentication, which our clients never offer
    Malformed,    // no X server's reply: an unknown status, another protocol version, or parts that
                  // do not fit the length it declares
};

// Judges a whole reply of size bytes (xSetupReplySize of its header).
XSetup judgeXSetupReply(const unsigned char* bytes, size_t size);

} // namespace pemberly
