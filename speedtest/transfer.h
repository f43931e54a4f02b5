#pragma once

#include "clock.h"
#include "curleasy.h"
#include "request.h"
#include "requestsizer.h"

#include <cstdint>
#include <string>

class CurlMulti;

enum class Direction { Download, Upload };

// One connection of a download or upload phase. It sends request after
// request on its keep-alive connection until told to stop, sizing each so
// answers come several times a second. Nothing of the payload is kept.
class Transfer : public Request
{
public:
    // What a transfer reports to its phase.
    class Observer
    {
    public:
        virtual ~Observer();
        // Download bytes that just arrived.
        virtual void received(TimePoint at, uint64_t bytes) = 0;
        // Upload bytes the server confirmed: the request was on the wire
        // from `from` to `to`.
        virtual void confirmed(TimePoint from, TimePoint to, uint64_t bytes) = 0;
        // Data moved on the connection (any direction).
        virtual void moved(TimePoint at) = 0;
        // A request failed; `fatal` when retrying cannot help.
        virtual void failedRequest(const std::string &why, bool fatal) = 0;
    };

    Transfer(CurlMulti &multi, Direction direction, const std::string &baseUrl,
             const ConnectionSettings &settings, Observer &observer);

    void begin();
    // Lets the request under way finish but sends no further one.
    void stop();
    bool stopping() const;
    // When a failed transfer may try again.
    TimePoint retryAt() const;
    bool waitingToRetry() const;
    // When the request under way was handed to libcurl.
    TimePoint requestStarted() const;

    void finished(CURLcode code) override;

private:
    static size_t onDownload(char *data, size_t size, size_t count, void *self);
    static size_t onUpload(char *buffer, size_t size, size_t count, void *self);
    void prepare();

    CurlMulti &m_multi;
    Direction m_direction = Direction::Download;
    Observer &m_observer;
    RequestSizer m_sizer;
    uint64_t m_requestBytes = 0;
    uint64_t m_offset = 0; // upload bytes handed to libcurl in this request
    TimePoint m_started;
    TimePoint m_retryAt;
    bool m_stopping = false;
    bool m_waitingToRetry = false;
};
