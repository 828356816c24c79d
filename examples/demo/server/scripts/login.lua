-- Handlers of the demo's reference game server. A call without a handler here (such as
-- rpc_server_chat) is echoed back by the server as its rpc_client_ counterpart.

local players = {}

function OnConnect(session)
    print("session " .. session.id .. " ready")
end

function OnDisconnect(session)
    players[session.id] = nil
end

function rpc_server_login(session, account, password, clientVersion)
    if account == "" or password == "" then
        session:Send("rpc_client_login", 1, "account and password are required", { name = "", level = 0, items = {} })
        return
    end
    local player = { name = account, level = 7, items = { 1001, 1002, 1003 } }
    players[session.id] = player
    session:Send("rpc_client_login", 0, "welcome " .. account .. " (client " .. clientVersion .. ")", player)
end
