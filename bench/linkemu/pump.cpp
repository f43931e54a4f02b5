/*
 * Runs the emulator's single-threaded event loop. Each pass first delivers every frame now due in
 * both LinkDirections. It then waits in epoll on the two TAP descriptors, a timerfd and a
 * signalfd. The timer is armed in absolute monotonic time for the earliest next delivery minus the
 * spin window; inside that window epoll is polled with zero timeout, so the loop busy-waits.
 * Frames read from device A feed the direction whose writer targets device B, and the other way
 * round. Signals are blocked and read through the signalfd, so they act only between passes.
 */
#include "pump.h"

#include "linkdirection.h"
#include "tapdevice.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace {

std::runtime_error systemError(const std::string &what)
{
    // Reads errno here, so it must be called before any other call can overwrite it.
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Enough for any frame a TAP device can hand over, offloads or not.
constexpr std::size_t ReadBuffer = 65536;
// Frames read from one device before the other gets its turn.
constexpr int ReadBurst = 64;

} // namespace

int64_t monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds scaled to nanoseconds fit in int64 for any realistic uptime.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The writers capture the device references, so both TapDevices must outlive the Pump.
Pump::Pump(const TapDevice &a, const TapDevice &b, LinkDirection &aToB, LinkDirection &bToA,
           std::string statsPath, int64_t spinNs)
    : m_a(a)
    , m_b(b)
    , m_aToB(aToB)
    , m_bToA(bToA)
    , m_statsPath(std::move(statsPath))
    , m_spinNs(spinNs)
    , m_writeA([&a](const unsigned char *frame, std::size_t length) {
        return a.writeFrame(frame, length);
    })
    , m_writeB([&b](const unsigned char *frame, std::size_t length) {
        return b.writeFrame(frame, length);
    })
{
    // Blocking these signals keeps their default actions from firing and lets the signalfd receive
    // them instead.
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal : { SIGINT, SIGTERM, SIGUSR1, SIGHUP })
        sigaddset(&handled, signal);
    if (sigprocmask(SIG_BLOCK, &handled, nullptr) != 0)
        throw systemError("sigprocmask");
    m_signals = signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC);
    m_timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    // The error is built before closeAll(), whose close() calls could change errno.
    if (m_signals < 0 || m_timer < 0 || m_epoll < 0) {
        const std::runtime_error failure = systemError("cannot set up the event loop");
        closeAll();
        throw failure;
    }
    for (int fd : { m_a.fd(), m_b.fd(), m_timer, m_signals }) {
        epoll_event event {};
        event.events = EPOLLIN;
        // The descriptor is stored so run() can tell the sources apart.
        event.data.fd = fd;
        if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
            const std::runtime_error failure = systemError("epoll_ctl");
            closeAll();
            throw failure;
        }
    }
}

Pump::~Pump()
{
    closeAll();
}

void Pump::closeAll()
{
    // Only the descriptors this class created are closed; the TAP descriptors stay with their
    // TapDevice. Resetting them to -1 makes a second call harmless.
    for (int *fd : { &m_epoll, &m_timer, &m_signals }) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void Pump::armTimer(int64_t when)
{
    // Skips the system call when that deadline is already armed; the timer branch in run() resets
    // m_armed to -1 once it fires.
    if (when == m_armed)
        return;
    itimerspec spec {};
    // A deadline of 5250000000 ns becomes 5 s plus 250000000 ns; the zero interval makes the timer
    // one-shot.
    spec.it_value.tv_sec = static_cast<time_t>(when / 1000000000);
    spec.it_value.tv_nsec = static_cast<long>(when % 1000000000);
    if (timerfd_settime(m_timer, TFD_TIMER_ABSTIME, &spec, nullptr) != 0)
        throw systemError("timerfd_settime");
    m_armed = when;
}

void Pump::readFrames(const TapDevice &from, LinkDirection &direction)
{
    // Static, so the 64 KiB buffer is not on the stack; it is reused by both devices.
    static std::array<unsigned char, ReadBuffer> buffer;
    // At most ReadBurst frames per wake-up, so one busy device cannot starve the other or delay
    // deliveries.
    for (int i = 0; i < ReadBurst; ++i) {
        const ssize_t length = from.readFrame(buffer.data(), buffer.size());
        if (length < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return;
            throw systemError("read from " + from.name());
        }
        // Each frame is stamped when it is read, not when epoll woke the loop.
        direction.accept(buffer.data(), static_cast<std::size_t>(length), monotonicNs());
    }
}

void Pump::run()
{
    writeStats();
    std::array<epoll_event, 8> events {};
    for (;;) {
        const int64_t now = monotonicNs();
        // Frames read from A travel the aToB direction and are written to B.
        m_aToB.deliverDue(now, now, m_writeB);
        m_bToA.deliverDue(now, now, m_writeA);
        const int64_t next = std::min(m_aToB.nextDue(), m_bToA.nextDue());
        int timeout = -1;
        if (next != LinkDirection::Never) {
            // With a 50000 ns spin, a frame due 30000 ns from now gives a zero timeout and the
            // loop spins. A frame due 200000 ns away arms the timer 150000 ns from now. With
            // nothing held, epoll waits without a timeout.
            if (next - now <= m_spinNs)
                timeout = 0;
            else
                armTimer(next - m_spinNs);
        }
        const int ready
            = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throw systemError("epoll_wait");
        }
        // At most eight events per pass; any others stay ready for the next epoll_wait.
        for (int i = 0; i < ready; ++i) {
            const int fd = events[static_cast<std::size_t>(i)].data.fd;
            if (fd == m_a.fd()) {
                readFrames(m_a, m_aToB);
            } else if (fd == m_b.fd()) {
                readFrames(m_b, m_bToA);
            } else if (fd == m_timer) {
                uint64_t expirations = 0;
                if (::read(m_timer, &expirations, sizeof expirations) < 0 && errno != EAGAIN)
                    throw systemError("timerfd read");
                // Forgets the armed deadline so the same deadline can be armed again.
                m_armed = -1;
            } else if (fd == m_signals) {
                signalfd_siginfo info {};
                // Drains every queued signal. SIGHUP is ignored, and any other blocked signal
                // (SIGINT, SIGTERM) ends run(); main then writes the final statistics.
                while (::read(m_signals, &info, sizeof info) == sizeof info) {
                    if (info.ssi_signo == SIGUSR1)
                        writeStats();
                    else if (info.ssi_signo != SIGHUP)
                        return;
                }
            }
        }
    }
}

void Pump::writeStats() const
{
    if (m_statsPath.empty())
        return;
    // Written beside the target and renamed over it, so a reader never sees a half-written file.
    const std::string partial = m_statsPath + ".part";
    {
        std::ofstream out(partial, std::ios::trunc);
        // The inner scope closes the stream before the rename.
        out << "{" << m_aToB.statsJson() << "," << m_bToA.statsJson() << "}\n";
        if (!out)
            throw std::runtime_error("cannot write " + partial);
    }
    if (std::rename(partial.c_str(), m_statsPath.c_str()) != 0)
        throw systemError("cannot write " + m_statsPath);
}
