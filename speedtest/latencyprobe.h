#pragma once

#include "clock.h"
#include "connectionshare.h"
#include "curleasy.h"
#include "request.h"

#include <memory>
#include <string>

class CurlMulti;

// Round trips of GET /speedtest/latency on one keep-alive connection. The
// time of a round trip runs from the moment the request could be sent to
// the end of the answer, so a connection's handshake never counts.
class LatencyProbe : public Request
{
public:
    LatencyProbe(CurlMulti &multi, const std::string &baseUrl, const ConnectionSettings &settings);
    ~LatencyProbe() override;

    // Under load: the probe keeps a connection of its own that no other
    // request of the multi can take (nor it theirs), and a round trip that
    // takes longer than `timeoutMs` gives the timeout as its sample.
    void measureUnderLoad(long timeoutMs);

    // Sends one request; does nothing while one is under way.
    void send();
    bool busy() const;
    // True once an answer arrived since the last takeSample().
    bool hasSample() const;
    // Milliseconds of the last round trip; clears hasSample().
    double takeSample();
    // When the request of the last sample was sent.
    TimePoint lastSent() const;
    // The last sample is the timeout, not an answer.
    bool lastTimedOut() const;
    // True when the last answer needed a new connection.
    bool lastConnected() const;
    size_t answers() const;
    bool failed() const;
    const std::string &failure() const;
    std::string serverIp() const;
    long serverPort() const;
    std::string localIp() const;

    void finished(CURLcode code) override;

private:
    CurlMulti &m_multi;
    std::unique_ptr<ConnectionShare> m_ownConnection;
    long m_timeoutMs = 5000;
    bool m_timeoutIsSample = false;
    bool m_timedOut = false;
    TimePoint m_sent;
    double m_sampleMs = 0.0;
    bool m_hasSample = false;
    bool m_connected = false;
    size_t m_answers = 0;
    std::string m_failure;
    std::string m_serverIp;
    std::string m_localIp;
    long m_serverPort = 0;
};
