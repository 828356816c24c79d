#pragma once
// A plain Lua state installed as the protocol layer's main state, and a client whose
// traffic goes to its NetworkProtocol as the socket behaviour wires it.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <string_view>

#include "framework/network/network_protocol.h"
#include "tests/framework/network/socket_client.h"

namespace velde::test {

class ProtocolLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        Framework::NetworkProtocol::SetMainLuaState([this] { return L; });
    }
    void TearDown() override {
        Framework::NetworkProtocol::SetMainLuaState(nullptr);
        lua_close(L);
    }
    void Run(const std::string& code) {
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
    }
    // The value of the expression as text ("nil" when it is not a string or number).
    std::string Eval(const std::string& expression) {
        std::string code = "return " + expression;
        if (luaL_dostring(L, code.c_str()) != 0) {
            std::string error = std::string("error: ") + lua_tostring(L, -1);
            lua_settop(L, 0);
            return error;
        }
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        std::string out = s ? std::string(s, n) : "nil";
        lua_settop(L, 0);
        return out;
    }
    lua_State* L = nullptr;
};

struct ProtocolClient : SocketClient {
    Framework::NetworkProtocol protocol;
    bool handledByProtocol = false;

    ProtocolClient(char keys, int32_t id, const std::string& nameSpace, std::string_view schema)
        : SocketClient(keys, 1 << 24, id), protocol(connection) {
        onPacket = [this](Framework::NetworkPack& pack) { handledByProtocol = protocol.UnpackNetworkPack(pack); };
        protocol.SetNameSpace(nameSpace);
        protocol.LoadFromString(schema);
    }
};

}  // namespace velde::test
