// Remote calls sent from Lua (three integers and a string, packed, enciphered and written
// to a loopback socket in traffic) against the plain bound-method call of the same shape
// in the same Lua state.

#include <benchmark/benchmark.h>

#include "bench/network/traffic_client.h"
#include "engine/core/object.h"
#include "lua/binding.h"
#include "lua/call.h"
#include "lua/state.h"

namespace {

using namespace velde;

const std::string kSchema = bench::MoveCallSchema(1, "rpc_server_move");

class Counter : public Object {
public:
    int64_t total = 0;
    int64_t Add(int a, int b, int c, const std::string& s) { return total += a + b + c + static_cast<int64_t>(s.size()); }
};

constexpr int kCallsPerRun = 1000;

void RunCalls(benchmark::State& bench, lua::State& state, bench::TrafficClient* client) {
    lua_State* L = state.L();
    for (auto _ : bench) {
        lua_getglobal(L, "run");
        lua_pushinteger(L, kCallsPerRun);
        lua::Call(L, 1, 0);
        // Hands the written calls to the kernel, as the next frame's poll would.
        if (client) client->connection.Poll();
    }
    bench.SetItemsProcessed(bench.iterations() * kCallsPerRun);
}

void BM_BoundMethodCall(benchmark::State& bench) {
    lua::State state;
    lua::Class<Counter>(state, "Counter").Method("Add", &Counter::Add, {"a", "b", "c", "s"});
    Counter counter;
    lua::Push(state.L(), &counter);
    lua_setglobal(state.L(), "counter");
    state.DoString("function run(n) local c = counter for i = 1, n do c:Add(i, 2, 3, 'name') end end", "bench.lua");
    RunCalls(bench, state, nullptr);
    benchmark::DoNotOptimize(counter.total);
}

void BM_RemoteCallSent(benchmark::State& bench) {
    bench::QuietLog quiet;
    auto keys = test::ServerKeys('a');
    test::FakeServer server;
    std::atomic<bool> stop{false};
    server.Serve([&](test::FakeConnection& c) {
        if (!c.Handshake(*keys)) return;
        while (!stop) c.ReadPacket();
    });
    lua::State state;
    {
        bench::TrafficClient client(state.L());
        client.protocol->SetNameSpace("Bench");
        client.protocol->LoadFromString(kSchema);
        if (!client.ConnectAndWait(server.port())) {
            bench.SkipWithError("no traffic with the loopback server");
        } else {
            state.DoString("function run(n) local send = Bench.rpc_server_move for i = 1, n do send(i, 2, 3, 'name') end end",
                           "bench.lua");
            RunCalls(bench, state, &client);
        }
        stop = true;
    }
    server.Join();
}

BENCHMARK(BM_BoundMethodCall);
BENCHMARK(BM_RemoteCallSent);

}  // namespace
