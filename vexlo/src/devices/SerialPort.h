#pragma once
// A USB serial port opened raw through termios, as the camera's serial update mode expects it:
// 115200 baud, 8 data bits, no parity, one stop bit, no flow control, reads that return at once.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vexlo {

class SerialPort
{
public:
    SerialPort() = default;
    ~SerialPort() { close(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // An open port of the same name is kept.
    bool open(const std::string& node);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Writes all of data and waits until it has left; the bytes written.
    size_t write(const uint8_t* data, size_t n);
    // What has arrived, at most n bytes, without waiting; -1 on failure.
    long read(uint8_t* data, size_t n);

private:
    int m_fd = -1;
    std::string m_node;
};

} // namespace vexlo
