#pragma once

#include "clock.h"
#include "curleasy.h"
#include "request.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CurlMulti;

// One HTTP exchange of the conformance check, with everything a rule may
// look at afterwards: status, headers, the start of the body, when the
// answer began and when the last byte of an upload left. The same object
// can send request after request, and its multi keeps the connection.
class CheckExchange : public Request
{
public:
    // caFile: certificates to trust for https instead of the system's.
    CheckExchange(const ConnectionSettings &settings, const std::string &caFile);

    void get(const std::string &url, const std::vector<std::string> &headers = {});
    // A POST of bodyBytes random bytes. With a pause, the body stops after
    // pauseAt bytes for that long before the rest follows.
    void post(const std::string &url, uint64_t bodyBytes, uint64_t pauseAt = 0,
              Millis pause = Millis(0));
    // Keeps at most this many body bytes; the transfer stops once more
    // arrive (not a failure: the rule has what it needs).
    void keepAtMost(size_t bytes);
    // Drives the exchange on the multi to its end, at most limit long.
    void run(CurlMulti &multi, Seconds limit);

    // True when an answer arrived in full, or was cut on purpose.
    bool answered() const;
    // Why there is no answer: libcurl's error or a timeout.
    const std::string &failure() const;
    long status() const;
    // Value of the last header of that name (any case), empty when absent.
    std::string header(const std::string &name) const;
    bool hasHeader(const std::string &name) const;
    const std::string &body() const;
    uint64_t bodyBytesReceived() const;
    // TCP connect time of a new connection (0 when one was reused).
    double connectMs() const;
    long newConnections() const;
    TimePoint startedAt() const;
    // When the status line arrived.
    std::optional<TimePoint> answerAt() const;
    // When the last byte of the body was handed to the connection.
    std::optional<TimePoint> bodySentAt() const;

    void finished(CURLcode code) override;

private:
    void reset();
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onData(char *data, size_t size, size_t count, void *self);
    static size_t onRead(char *buffer, size_t size, size_t count, void *self);

    bool m_done = false;
    bool m_answered = false;
    bool m_cutOnPurpose = false;
    std::string m_failure;
    long m_status = 0;
    std::map<std::string, std::string> m_headers; // lower-case names
    std::string m_body;
    size_t m_keep = 64 * 1024;
    uint64_t m_received = 0;
    TimePoint m_started;
    std::optional<TimePoint> m_answerAt;
    std::optional<TimePoint> m_bodySentAt;
    uint64_t m_bodyBytes = 0;
    uint64_t m_sent = 0;
    uint64_t m_pauseAt = 0;
    Millis m_pause { 0 };
    std::optional<TimePoint> m_pausedAt;
    bool m_pauseDone = false;
    double m_connectMs = 0.0;
    long m_connections = 0;
};
