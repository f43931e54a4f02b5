#include "latencyprobe.h"

#include "curlmulti.h"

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
    easy().set(CURLOPT_TIMEOUT_MS, 5000L);
    easy().setWriteFunction(&discard, nullptr);
}

void LatencyProbe::send()
{
    if (!busy())
        m_multi.add(*this);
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
    if (code != CURLE_OK) {
        m_failure = easy().errorText(code);
        return;
    }
    const long status = easy().responseCode();
    if (status < 200 || status > 299) {
        m_failure = "HTTP status " + std::to_string(status) + " for /speedtest/latency";
        return;
    }
    const curl_off_t total = easy().timeUs(CURLINFO_TOTAL_TIME_T);
    const curl_off_t ready = easy().timeUs(CURLINFO_PRETRANSFER_TIME_T);
    m_sampleMs = static_cast<double>(total - ready) / 1000.0;
    m_hasSample = true;
    m_connected = easy().connectsMade() > 0;
    ++m_answers;
    m_serverIp = easy().primaryIp();
    m_serverPort = easy().primaryPort();
    m_localIp = easy().localIp();
}
