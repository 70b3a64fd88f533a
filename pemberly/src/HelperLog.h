#pragma once
// What the dialog's helper writes to its descriptor 2, passed on to the caller's log. The helper's
// output holds what a display server chose to send (a refusal's reason, copied by libxcb) and Qt's
// messages: the caller gets it as Pemberly's own lines, bounded per call and with every byte that is
// not printable ASCII escaped, so that no server can fill or garble the caller's stderr.
#include <QByteArray>

#include <cstddef>

namespace pemberly {

// Of the helper's output, escaped, passed on per call; the rest is read, its lines counted.
constexpr size_t kHelperLogBytes = 4096;

// printable ASCII as it is, a backslash doubled, any other byte as \xNN.
QByteArray escapedLine(const QByteArray& bytes);

class HelperLog
{
public:
    HelperLog() = default;
    HelperLog(const HelperLog&) = delete;
    HelperLog& operator=(const HelperLog&) = delete;
    ~HelperLog() { finish(); }

    // Takes the helper's next bytes; each whole line within the budget goes to the log.
    void take(const char* bytes, size_t size);
    // Reads what the pipe holds now (it must not block) and takes it; false at its end.
    bool drain(int pipe);
    // The last, unterminated line, and how much was not shown.
    void finish();

private:
    void emitLine(const QByteArray& line);

    QByteArray m_line;
    size_t m_shown = 0;   // escaped bytes passed on
    size_t m_dropped = 0; // lines over the budget
};

} // namespace pemberly
