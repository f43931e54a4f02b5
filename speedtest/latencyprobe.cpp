#include "latencyprobe.h"

#include "curlmulti.h"
#include "engineerror.h"

namespace {

size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

} // namespace

LatencyProbe::LatencyProbe(CurlMulti &multi, const std::string &baseUrl,
                           const ConnectionSettings &settings)
    : m_multi(multi)
{
    easy().applyDefaults(settings);
    easy().set(CURLOPT_URL, baseUrl + "latency");
    easy().set(CURLOPT_TIMEOUT_MS, m_timeoutMs);
    easy().setWriteFunction(&discard, nullptr);
}

LatencyProbe::~LatencyProbe()
{
    // The handle lets go of the share before the share goes.
    if (m_ownConnection)
        curl_easy_setopt(easy().handle(), CURLOPT_SHARE, nullptr);
}

void LatencyProbe::measureUnderLoad(long timeoutMs)
{
    m_timeoutMs = timeoutMs;
    m_timeoutIsSample = true;
    easy().set(CURLOPT_TIMEOUT_MS, timeoutMs);
    if (m_ownConnection)
        return;
    // A share that holds only a connection cache gives the probe a pool of
    // its own, apart from the multi's.
    m_ownConnection = std::make_unique<ConnectionShare>();
    easy().set(CURLOPT_SHARE, static_cast<void *>(m_ownConnection->handle()));
}

void LatencyProbe::send()
{
    if (busy())
        return;
    m_sent = Clock::now();
    m_multi.add(*this);
}

TimePoint LatencyProbe::lastSent() const
{
    return m_sent;
}

bool LatencyProbe::lastTimedOut() const
{
    return m_timedOut;
}

bool LatencyProbe::busy() const
{
    return active();
}

bool LatencyProbe::hasSample() const
{
    return m_hasSample;
}

double LatencyProbe::takeSample()
{
    m_hasSample = false;
    return m_sampleMs;
}

bool LatencyProbe::lastConnected() const
{
    return m_connected;
}

size_t LatencyProbe::answers() const
{
    return m_answers;
}

bool LatencyProbe::failed() const
{
    return !m_failure.empty();
}

const std::string &LatencyProbe::failure() const
{
    return m_failure;
}

std::string LatencyProbe::serverIp() const
{
    return m_serverIp;
}

long LatencyProbe::serverPort() const
{
    return m_serverPort;
}

std::string LatencyProbe::localIp() const
{
    return m_localIp;
}

void LatencyProbe::finished(CURLcode code)
{
    m_timedOut = false;
    if (code == CURLE_OPERATION_TIMEDOUT && m_timeoutIsSample) {
        // The worst round trips must not vanish from the figures: a probe
        // that got no answer in time took at least this long.
        m_sampleMs = static_cast<double>(m_timeoutMs);
        m_hasSample = true;
        m_timedOut = true;
        return;
    }
    if (code != CURLE_OK) {
        m_failure = easy().errorText(code);
        return;
    }
    const long status = easy().responseCode();
    if (status < 200 || status > 299) {
        m_failure = "HTTP status " + std::to_string(status) + " for /speedtest/latency";
        return;
    }
    m_sampleMs = easy().exchangeMs();
    m_hasSample = true;
    m_connected = easy().connectsMade() > 0;
    ++m_answers;
    m_serverIp = easy().primaryIp();
    m_serverPort = easy().primaryPort();
    m_localIp = easy().localIp();
}
