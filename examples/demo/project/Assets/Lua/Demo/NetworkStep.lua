-- Talks to the reference game server that the demo command starts on loopback: opens a
-- socket, loads the protocol schema, waits for the session to become ready, logs in and
-- receives the answer. Every remote call, in both directions, is reported to
-- OnProtocolCall.

local SOCKET_NAME = "DemoServer"
local SCHEMA_PATH = "Assets/GameResources/Protocol/demo_protocol.txt"
local TIME_LIMIT = 20 -- seconds of game time

local function describe(value)
    if type(value) ~= "table" then return tostring(value) end
    local parts = {}
    for k, v in pairs(value) do parts[#parts + 1] = tostring(k) .. "=" .. describe(v) end
    table.sort(parts)
    return "{" .. table.concat(parts, ", ") .. "}"
end

local NetworkStep = { Name = "Network" }

function NetworkStep.Start(done)
    local manager = App.Instance.networkManager
    local port = NetworkManager.serverPort
    if port == 0 then
        done("no game server in the settings (network.serverPort)")
        return
    end

    local socket = manager:CreateSocket(SOCKET_NAME)
    local finished = false
    local started = Time.time
    local watch
    local function finish(reason)
        if finished then return end
        finished = true
        UpdateBeat:Remove(watch)
        manager:RemoveSocket(SOCKET_NAME)
        done(reason)
    end
    watch = function()
        if Time.time - started > TIME_LIMIT then finish("no answer from the game server in time") end
    end
    UpdateBeat:Add(watch)

    -- The name space first: the schema load puts the senders into it.
    socket:SetProtocolNameSpace("DemoProtocol")
    local md5 = socket:LoadProtocolFromPath(SCHEMA_PATH)
    if not md5 then
        finish("the protocol schema asset is missing")
        return
    end
    print("protocol schema loaded, md5 " .. md5)

    function OnProtocolCall(name, ...)
        local args = {}
        for i = 1, select("#", ...) do args[i] = describe((select(i, ...))) end
        print("OnProtocolCall " .. name .. "(" .. table.concat(args, ", ") .. ")")
    end

    function DemoProtocol.rpc_client_login(code, message, player)
        print("login answer: code " .. code .. ", " .. message .. ", player " .. describe(player))
        if code ~= 0 then
            finish("login refused: " .. message)
            return
        end
        DemoProtocol.rpc_server_chat("hello from the demo", 3)
    end

    function DemoProtocol.rpc_client_chat(text, channel)
        print("chat echoed on channel " .. channel .. ": " .. text)
        finish()
    end

    function NetworkSocket:OnConnected(code)
        print("socket " .. self.Id .. " connected (" .. code .. "), session state " .. self:GetSessionState())
    end
    function NetworkSocket:OnReady()
        print("socket " .. self.Id .. " ready: session state " .. self:GetSessionState())
        DemoProtocol.rpc_server_login("demo_player", "demo_password", 1)
    end
    function NetworkSocket:OnError(code) finish("connection error, code " .. code) end
    function NetworkSocket:OnEOF(code) finish("the game server closed the connection, code " .. code) end

    if socket:Connect(NetworkManager.serverHost, port) ~= 0 then finish("could not start the connection") end
end

return NetworkStep
