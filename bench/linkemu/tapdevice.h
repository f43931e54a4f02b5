#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

// One end of the emulated link: an existing TAP device (created persistent
// by the control script) inside a network namespace, opened without a
// virtio-net header so the kernel segments and checksums every frame before
// handing it over; no frame is bigger than the device's MTU allows.
class TapDevice
{
public:
    // Attaches to INTERFACE inside the namespace /run/netns/NAMESPACE; the
    // calling thread returns to its own namespace afterwards.
    TapDevice(const std::string &netns, const std::string &interface);
    ~TapDevice();
    TapDevice(const TapDevice &) = delete;
    TapDevice &operator=(const TapDevice &) = delete;

    int fd() const { return m_fd; }
    const std::string &name() const { return m_label; }

    // One frame into BUFFER; -1 with errno EAGAIN when none is waiting.
    ssize_t readFrame(unsigned char *buffer, std::size_t capacity) const;
    bool writeFrame(const unsigned char *frame, std::size_t length) const;

private:
    int m_fd = -1;
    std::string m_label;
};
