-- Lua endpoints of a measuring server.
--
-- upload() reads a body as it arrives and drops it, answering 204 only
-- after the last byte: the answer waits for the body, as the engine needs,
-- while memory per upload stays at one socket buffer (nginx's own request
-- buffering holds the whole body, up to 16 MiB per connection).
--
-- On a rate-limited demo server ($netvane_rate set, bytes a second) upload()
-- and download() pace their data so that the server as a whole, over all
-- its connections and clients, moves at most that rate in each direction,
-- like a line of that speed. Every chunk takes the next free slot on the
-- server's line: a shared "line busy until" time per server and
-- direction, kept in the shared dictionary so all workers see it. A
-- request sleeps until its slot, then moves the chunk.

local netvane = {}

local line = ngx.shared.netvane_shaper

-- Waits for the slot of `bytes` on the line `key` moving `rate` bytes a second.
local function take_slot(key, bytes, rate)
    local cost = bytes / rate
    local busy_until = line:incr(key, cost, 0)
    local slot = busy_until - cost
    ngx.update_time()
    local now = ngx.now()
    if slot < now then
        -- The line was idle: it starts again from now. Two workers racing
        -- here lose one chunk's reservation at most.
        line:set(key, now + cost)
        return
    end
    ngx.sleep(slot - now)
end

-- About a hundredth of a second of the line per chunk, so connections
-- take turns finely.
local function chunk_size(rate)
    return math.max(4096, math.floor(rate / 100))
end

-- The server's rate in bytes a second, or nil for the full speed of the line.
local function rate_of_server()
    local rate = tonumber(ngx.var.netvane_rate)
    if rate and rate > 0 then
        return rate
    end
    return nil
end

-- The most an unpaced upload reads at once.
local FULL_SPEED_CHUNK = 1024 * 1024

-- GET of the payload file at the server's rate, with one byte range at most.
function netvane.download(path)
    local rate = rate_of_server()
    if not rate then
        ngx.log(ngx.ERR, "netvane: $netvane_rate is not set to bytes a second")
        return ngx.exit(ngx.HTTP_INTERNAL_SERVER_ERROR)
    end
    local method = ngx.req.get_method()
    if method ~= "GET" and method ~= "HEAD" then
        return ngx.exit(ngx.HTTP_NOT_ALLOWED)
    end
    local file, err = io.open(path, "rb")
    if not file then
        ngx.log(ngx.ERR, "netvane: ", err)
        return ngx.exit(ngx.HTTP_INTERNAL_SERVER_ERROR)
    end
    local size = file:seek("end")
    local first, last = 0, size - 1
    local range = ngx.var.http_range
    ngx.header["Accept-Ranges"] = "bytes"
    if range then
        local a, b = range:match("^bytes=(%d*)-(%d*)$")
        if a and a ~= "" then
            first = tonumber(a)
            if b ~= "" then
                last = math.min(tonumber(b), size - 1)
            end
        elseif b and b ~= "" then -- the last b bytes
            first = math.max(0, size - tonumber(b))
        end
        if not a or first > last then
            file:close()
            ngx.header["Content-Range"] = "bytes */" .. size
            return ngx.exit(416)
        end
        ngx.status = 206
        ngx.header["Content-Range"] = "bytes " .. first .. "-" .. last .. "/" .. size
    end
    ngx.header["Content-Type"] = "application/octet-stream"
    ngx.header["Content-Length"] = last - first + 1
    if method == "HEAD" then
        file:close()
        return ngx.exit(ngx.status)
    end
    file:seek("set", first)
    local left = last - first + 1
    local chunk = chunk_size(rate)
    local key = "down:" .. ngx.var.server_port
    while left > 0 do
        local n = math.min(chunk, left)
        take_slot(key, n, rate)
        ngx.print(file:read(n))
        if not ngx.flush(true) then
            break -- the client went away
        end
        left = left - n
    end
    file:close()
end

-- POST of a body that is read as it comes (at the server's rate, if it has
-- one) and dropped; 204 once all of it has arrived.
function netvane.upload()
    local rate = rate_of_server()
    if ngx.req.get_method() ~= "POST" then
        return ngx.exit(ngx.HTTP_NOT_ALLOWED)
    end
    local length = tonumber(ngx.var.http_content_length)
    if not length then
        return ngx.exit(411) -- the engine always sends a length
    end
    local socket, err = ngx.req.socket()
    if not socket then
        ngx.log(ngx.ERR, "netvane: ", err)
        return ngx.exit(ngx.HTTP_BAD_REQUEST)
    end
    -- As client_body_timeout for nginx's own body reading.
    socket:settimeout(10000)
    local left = length
    if rate then
        local chunk = chunk_size(rate)
        local key = "up:" .. ngx.var.server_port
        while left > 0 do
            local n = math.min(chunk, left)
            take_slot(key, n, rate)
            if not socket:receive(n) then
                return ngx.exit(ngx.HTTP_REQUEST_TIMEOUT)
            end
            left = left - n
        end
    else
        while left > 0 do
            local data = socket:receiveany(math.min(FULL_SPEED_CHUNK, left))
            if not data then
                return ngx.exit(ngx.HTTP_REQUEST_TIMEOUT)
            end
            left = left - #data
        end
    end
    return ngx.exit(ngx.HTTP_NO_CONTENT)
end

return netvane
