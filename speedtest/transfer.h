#pragma once

#include "clock.h"
#include "curleasy.h"
#include "request.h"
#include "requestsizer.h"

#include <cstdint>
#include <optional>
#include <string>

class AckCounter;
class CurlMulti;

enum class Direction { Download, Upload };

// One connection of a download or upload phase. It keeps its connection
// busy with long requests until told to stop, and reports every byte the
// moment it is known to have crossed the line: a download's as it arrives,
// an upload's as the server's network stack acknowledges it. Nothing of the
// payload is kept.
//
// Where the system keeps no count of acknowledged bytes, an upload counts
// only when its answer comes; its requests are then kept short.
class Transfer : public Request
{
public:
    // What a transfer reports to its phase.
    class Observer
    {
    public:
        virtual ~Observer();
        // Payload bytes that just arrived (download) or were just
        // acknowledged by the server (upload).
        virtual void received(TimePoint at, uint64_t bytes) = 0;
        // Upload bytes confirmed over a stretch of time: by the server's
        // answer without a live count (the request was on the wire from
        // `from` to `to`), or acknowledged between two readings of it.
        virtual void confirmed(TimePoint from, TimePoint to, uint64_t bytes) = 0;
        // Data moved on the connection (any direction).
        virtual void moved(TimePoint at) = 0;
        // A request failed; `fatal` when retrying cannot help.
        virtual void failedRequest(const std::string &why, bool fatal) = 0;
    };

    // `acks` counts acknowledged bytes per connection for uploads; it must
    // outlive the transfer and every connection of the multi.
    Transfer(CurlMulti &multi, Direction direction, const std::string &baseUrl,
             const ConnectionSettings &settings, Observer &observer, AckCounter *acks);

    void begin();
    // Sends no further request; the one under way goes on until the phase
    // drops it.
    void stop();
    // When a failed transfer may try again.
    TimePoint retryAt() const;
    bool waitingToRetry() const;
    // When the request under way was handed to libcurl.
    TimePoint requestStarted() const;
    // The phase is over: closing this request's connection resets it.
    void cutOff();
    // Books the upload bytes acknowledged since the last look.
    void sampleAcknowledged(TimePoint now);
    // False once an upload found that its progress is known only from
    // answers.
    bool countsLive() const;

    void finished(CURLcode code) override;

private:
    static size_t onDownload(char *data, size_t size, size_t count, void *self);
    static size_t onUpload(char *buffer, size_t size, size_t count, void *self);
    static int onRequestReady(void *self, char *serverIp, char *localIp, int serverPort,
                              int localPort);
    void prepare();
    // Books the payload bytes beyond those already booked, spread from
    // `from` to `now` (at `now` when they are the same).
    void credit(uint64_t payloadBytes, TimePoint from, TimePoint now);
    void flushAcknowledged();

    CurlMulti &m_multi;
    Direction m_direction = Direction::Download;
    Observer &m_observer;
    AckCounter *m_acks = nullptr;
    RequestSizer m_sizer;
    std::string m_host;
    uint64_t m_requestBytes = 0;
    uint64_t m_offset = 0; // upload bytes handed to libcurl in this request
    uint64_t m_acked = 0; // bytes of this request acknowledged, headers included
    uint64_t m_credited = 0; // payload bytes of this request booked so far
    uint64_t m_headerBytes = 0;
    curl_socket_t m_socket = CURL_SOCKET_BAD;
    // When this request's acknowledged count was last read: the bytes
    // acknowledged since then are spread over the time in between.
    std::optional<TimePoint> m_ackSampledAt;
    enum class Live { Unknown, Yes, No } m_live = Live::Unknown;
    TimePoint m_started;
    TimePoint m_retryAt;
    bool m_stopping = false;
    bool m_waitingToRetry = false;
};
