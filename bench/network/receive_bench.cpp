// Calls received over loopback and dispatched into a Lua function (cut from the stream,
// unpacked by the schema, the Lua function called) against a bare libevent receiver that
// only cuts and counts the same packets. A server thread streams the packets without
// pause; each side is measured at its own pace.
//
// BM_PollTimeUnderSteadyInflow records how long each poll of the client takes while the
// server streams calls faster than they are dispatched: every poll should end within its
// time budget plus one read (and that read's dispatch).

#include <benchmark/benchmark.h>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/util.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "bench/network/traffic_client.h"
#include "framework/network/network_pack.h"
#include "lua/state.h"

namespace {

using namespace velde;

const std::string kSchema = bench::MoveCallSchema(2001, "rpc_client_move");

constexpr int kPacketsPerRun = 10000;

// 1024 framed calls of rpc_client_move(i, 2, 3, "name").
std::string Burst() {
    Framework::NetworkPack body(64);
    std::string burst;
    for (int i = 0; i < 1024; ++i) {
        body.WriteBegin();
        body.WriteInt32(2001);
        body.WriteInt32(i);
        body.WriteInt32(2);
        body.WriteInt32(3);
        body.WriteString("name");
        body.WriteEnd();
        int32_t size = body.GetSize();
        burst.append(reinterpret_cast<const char*>(&size), 4);  // little-endian host
        burst.append(reinterpret_cast<const char*>(body.Data()), static_cast<size_t>(size));
    }
    return burst;
}

void Stream(test::FakeServer& server, std::atomic<bool>& stop, const Framework::RSACryptoService* keys) {
    server.Serve([&stop, keys, burst = Burst()](test::FakeConnection& c) {
        if (keys && !c.Handshake(*keys)) return;
        while (!stop && c.Send(burst)) {
        }
    });
}

void BM_CallsReceivedIntoLua(benchmark::State& bench) {
    bench::QuietLog quiet;
    auto keys = test::ServerKeys('a');
    test::FakeServer server;
    std::atomic<bool> stop{false};
    Stream(server, stop, keys.get());
    lua::State state;
    lua_State* L = state.L();
    {
        bench::TrafficClient client(L);
        client.protocol->SetNameSpace("Bench");
        client.protocol->LoadFromString(kSchema);
        state.DoString("Bench = Bench or {} received = 0 function Bench.rpc_client_move(x, y, z, name) received = received + 1 end",
                       "bench.lua");
        auto received = [L] {
            lua_getglobal(L, "received");
            auto n = static_cast<int64_t>(lua_tonumber(L, -1));
            lua_pop(L, 1);
            return n;
        };
        if (!client.ConnectAndWait(server.port())) {
            bench.SkipWithError("no traffic with the loopback server");
        } else {
            // A poll may take more than a run's packets (up to its budget): all are counted.
            const int64_t first = received();
            for (auto _ : bench) {
                const int64_t target = received() + kPacketsPerRun;
                while (received() < target) client.connection.Poll();
            }
            bench.SetItemsProcessed(received() - first);
        }
        stop = true;
    }
    server.Join();
}

// The baseline: one buffered event on its own base, polled the same way, cutting the
// stream into the same packets and copying each body out, with nothing else.
struct BareReceiver {
    event_base* base = event_base_new();
    bufferevent* bev = nullptr;
    int64_t packets = 0;
    int32_t pending = 0;
    uint8_t body[32768];

    ~BareReceiver() {
        if (bev) bufferevent_free(bev);
        event_base_free(base);
    }
    static void Read(bufferevent* bev, void* ctx) {
        auto* self = static_cast<BareReceiver*>(ctx);
        evbuffer* input = bufferevent_get_input(bev);
        while (true) {
            size_t waiting = evbuffer_get_length(input);
            if (self->pending == 0) {
                if (waiting < 4) return;
                int32_t length = 0;
                bufferevent_read(bev, &length, 4);
                waiting -= 4;
                self->pending = length;
            }
            if (waiting < static_cast<size_t>(self->pending)) return;
            bufferevent_read(bev, self->body, static_cast<size_t>(self->pending));
            self->pending = 0;
            ++self->packets;
        }
    }
    bool Connect(int port) {
        bev = bufferevent_socket_new(base, -1, BEV_OPT_CLOSE_ON_FREE);
        bufferevent_setcb(bev, Read, nullptr, nullptr, this);
        bufferevent_enable(bev, EV_READ | EV_WRITE);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return bufferevent_socket_connect(bev, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
};

void BM_CallsReceivedBareLibevent(benchmark::State& bench) {
    test::FakeServer server;
    std::atomic<bool> stop{false};
    Stream(server, stop, nullptr);
    {
        BareReceiver receiver;
        if (!receiver.Connect(server.port())) {
            bench.SkipWithError("cannot connect to the loopback server");
        } else {
            const int64_t first = receiver.packets;
            for (auto _ : bench) {
                const int64_t target = receiver.packets + kPacketsPerRun;
                while (receiver.packets < target) event_base_loop(receiver.base, EVLOOP_NONBLOCK | EVLOOP_ONCE);
            }
            bench.SetItemsProcessed(receiver.packets - first);
        }
        stop = true;
    }
    server.Join();
}

double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void BM_PollTimeUnderSteadyInflow(benchmark::State& bench) {
    bench::QuietLog quiet;
    auto keys = test::ServerKeys('a');
    test::FakeServer server;
    std::atomic<bool> stop{false};
    Stream(server, stop, keys.get());
    lua::State state;
    lua_State* L = state.L();
    {
        bench::TrafficClient client(L);
        client.protocol->SetNameSpace("Bench");
        client.protocol->LoadFromString(kSchema);
        state.DoString("Bench = Bench or {} received = 0 function Bench.rpc_client_move(x, y, z, name) received = received + 1 end",
                       "bench.lua");
        const double budgetMs = std::chrono::duration<double, std::milli>(Framework::SocketConfig{}.pollBudget).count();
        double longest = 0, longestOver = 0, longestLastRead = 0, total = 0, readBegan = 0, longestCpu = 0;
        int64_t polls = 0, reads = 0;
        if (!client.ConnectAndWait(server.port())) {
            bench.SkipWithError("no traffic with the loopback server");
        } else {
            for (auto _ : bench) {
                auto start = std::chrono::steady_clock::now();
                const double cpuStart = ThreadMs();
                client.connection.Poll();
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                longestCpu = std::max(longestCpu, ThreadMs() - cpuStart);
                const double began =
                    std::chrono::duration<double, std::milli>(client.connection.lastReadBegan()).count();
                longest = std::max(longest, ms);
                longestOver = std::max(longestOver, ms - budgetMs);
                // The poll's last read (and its dispatch) runs from `began` to the poll's end.
                if (client.connection.lastPollReads() > 0) longestLastRead = std::max(longestLastRead, ms - began);
                readBegan = std::max(readBegan, began);
                total += ms;
                ++polls;
                reads += client.connection.lastPollReads();
            }
            bench.counters["budget_ms"] = budgetMs;
            bench.counters["longest_poll_ms"] = longest;
            bench.counters["mean_poll_ms"] = polls ? total / static_cast<double>(polls) : 0;
            bench.counters["reads_per_poll"] = polls ? static_cast<double>(reads) / static_cast<double>(polls) : 0;
            // The goal: a poll runs past its budget by its last read at most, that is
            // over_budget_ms <= longest_last_read_ms, and every read begins within the budget.
            bench.counters["over_budget_ms"] = std::max(0.0, longestOver);
            bench.counters["longest_last_read_ms"] = longestLastRead;
            bench.counters["latest_read_start_ms"] = readBegan;
            // The same poll on this thread's CPU clock: what the poll itself cost, without the
            // time the machine gave to other work meanwhile.
            bench.counters["longest_poll_cpu_ms"] = longestCpu;
        }
        stop = true;
    }
    server.Join();
}

BENCHMARK(BM_CallsReceivedIntoLua);
BENCHMARK(BM_CallsReceivedBareLibevent);
BENCHMARK(BM_PollTimeUnderSteadyInflow)->Iterations(2000);

}  // namespace
