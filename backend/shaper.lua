-- Paces a demo server's downloads and uploads so that the server as a
-- whole, over all its connections and clients, moves at most its rate in
-- each direction, like a line of that speed.
--
-- Every chunk of data takes the next free slot on the server's line: a
-- shared "line busy until" time per server and direction, kept in the
-- shared dictionary so all workers see it. A request sleeps until its
-- slot, then moves the chunk.

local shaper = {}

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

local function rate_of_server()
    local rate = tonumber(ngx.var.netvane_rate)
    if not rate or rate <= 0 then
        ngx.log(ngx.ERR, "netvane shaper: $netvane_rate is not set to bytes per second")
        return ngx.exit(ngx.HTTP_INTERNAL_SERVER_ERROR)
    end
    return rate
end

-- GET of the payload file, with one byte range at most.
function shaper.download(path)
    local rate = rate_of_server()
    local method = ngx.req.get_method()
    if method ~= "GET" and method ~= "HEAD" then
        return ngx.exit(ngx.HTTP_NOT_ALLOWED)
    end
    local file, err = io.open(path, "rb")
    if not file then
        ngx.log(ngx.ERR, "netvane shaper: ", err)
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

-- POST of a body that is read at the server's rate; 204 once all of it
-- has arrived.
function shaper.upload()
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
        ngx.log(ngx.ERR, "netvane shaper: ", err)
        return ngx.exit(ngx.HTTP_BAD_REQUEST)
    end
    -- As client_body_timeout on the other servers.
    socket:settimeout(10000)
    local chunk = chunk_size(rate)
    local key = "up:" .. ngx.var.server_port
    local left = length
    while left > 0 do
        local n = math.min(chunk, left)
        take_slot(key, n, rate)
        local data = socket:receive(n)
        if not data then
            return ngx.exit(ngx.HTTP_REQUEST_TIMEOUT)
        end
        left = left - n
    end
    return ngx.exit(ngx.HTTP_NO_CONTENT)
end

return shaper
