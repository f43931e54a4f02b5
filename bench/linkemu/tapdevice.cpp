/*
 * Attaches to existing TAP devices that live in other network namespaces. The constructor moves
 * the thread into the named namespace and attaches a non-blocking tun descriptor to the interface
 * there. It then returns to the home namespace before reporting any error. FdGuard closes the
 * descriptors on every early throw, and the tun descriptor passes to m_fd only on success. Reads
 * and writes go straight to that descriptor.
 */
#include "tapdevice.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sched.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

std::runtime_error systemError(const std::string &what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Closes a descriptor when it leaves scope unless released.
class FdGuard
{
public:
    explicit FdGuard(int fd)
        : m_fd(fd)
    { }
    ~FdGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdGuard(const FdGuard &) = delete;
    FdGuard &operator=(const FdGuard &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

} // namespace

TapDevice::TapDevice(const std::string &netns, const std::string &interface)
    : m_label(netns + "/" + interface)
{
    // IFNAMSIZ counts the terminating NUL, so the name must be shorter for the strncpy below to
    // leave it terminated.
    if (interface.empty() || interface.size() >= IFNAMSIZ)
        throw std::runtime_error("bad interface name '" + interface + "'");
    // Opened before leaving, since it is the only way back to this namespace.
    FdGuard home(::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC));
    if (home.get() < 0)
        throw systemError("cannot open this process's network namespace");
    FdGuard target(::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC));
    if (target.get() < 0)
        throw systemError("cannot open network namespace " + netns);
    if (::setns(target.get(), CLONE_NEWNET) != 0)
        throw systemError("cannot enter network namespace " + netns);

    // The device is looked up by name in the namespace current at the ioctl.
    FdGuard tap(::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC));
    // Saved because the setns() back home may overwrite errno before the error is reported.
    const int openErrno = errno;
    int attachErrno = 0;
    if (tap.get() >= 0) {
        ifreq request {};
        std::strncpy(request.ifr_name, interface.c_str(), IFNAMSIZ - 1);
        // IFF_NO_PI drops the packet-information prefix, so each read returns a bare Ethernet
        // frame.
        request.ifr_flags = IFF_TAP | IFF_NO_PI;
        if (::ioctl(tap.get(), TUNSETIFF, &request) != 0)
            attachErrno = errno;
    }
    // Done before any open or attach error is thrown, so a failure never leaves the thread in the
    // target namespace.
    if (::setns(home.get(), CLONE_NEWNET) != 0)
        throw systemError("cannot return to the original network namespace");
    if (tap.get() < 0) {
        errno = openErrno;
        throw systemError("cannot open /dev/net/tun");
    }
    if (attachErrno != 0) {
        errno = attachErrno;
        throw systemError("cannot attach to TAP device " + m_label);
    }
    m_fd = tap.release();
}

TapDevice::~TapDevice()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ssize_t TapDevice::readFrame(unsigned char *buffer, std::size_t capacity) const
{
    return ::read(m_fd, buffer, capacity);
}

bool TapDevice::writeFrame(const unsigned char *frame, std::size_t length) const
{
    // A short write counts as a failure.
    return ::write(m_fd, frame, length) == static_cast<ssize_t>(length);
}
