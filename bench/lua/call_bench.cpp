// A bound method call from Lua with four arguments (three integers and a string),
// against a hand-written lua_CFunction doing the same reads on the same object.

#include "engine/core/object.h"
#include "lua/binding.h"
#include "lua/call.h"
#include "lua/state.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velde;

// The three ways of adding share one total, so each does the same arithmetic and only the argument
// passing differs. The call (1, 2, 3, 'name') adds 1 + 2 + 3 + 4 = 10.
class Counter : public Object {
public:
    int64_t total = 0;
    int64_t Add(int a, int b, int c, const std::string& s) { return total += a + b + c + static_cast<int64_t>(s.size()); }
    int64_t AddView(int a, int b, int c, std::string_view s) {
        return total += a + b + c + static_cast<int64_t>(s.size());
    }
};

// The baseline: reads self from the proxy and the four arguments with the plain C API.
int HandWrittenAdd(lua_State* L) {
    // Takes argument 1 as a Counter proxy without checking its type, which holds only because the
    // benchmark script calls it on the counter pushed below.
    auto* proxy = static_cast<lua::Proxy*>(lua_touserdata(L, 1));
    auto* self = static_cast<Counter*>(proxy->ptr);
    int a = static_cast<int>(luaL_checkinteger(L, 2));
    int b = static_cast<int>(luaL_checkinteger(L, 3));
    int c = static_cast<int>(luaL_checkinteger(L, 4));
    size_t length = 0;
    luaL_checklstring(L, 5, &length);
    self->total += a + b + c + static_cast<int64_t>(length);
    lua_pushnumber(L, static_cast<lua_Number>(self->total));
    return 1;
}

// Enough calls per run to spread the cost of entering Lua thinly over them.
constexpr int kCallsPerRun = 1000;

// Registers all three variants whichever is measured, so the class looks the same to each
// benchmark.
void RunLoop(benchmark::State& bench, const char* method) {
    lua::State state;
    lua::Class<Counter>(state, "Counter")
        .Method("Add", &Counter::Add, {"a", "b", "c", "s"})
        .Method("AddView", &Counter::AddView, {"a", "b", "c", "s"})
        .Raw("HandWrittenAdd", HandWrittenAdd, true);
    Counter counter;
    lua::Push(state.L(), &counter);
    lua_setglobal(state.L(), "counter");
    // The method name is pasted into the source, so the loop has no dispatch of its own; the local
    // c saves a global lookup per call.
    state.DoString(std::string("function run(n) local c = counter for i = 1, n do c:") + method +
                       "(i, 2, 3, 'name') end end",
                   "bench.lua");
    lua_State* L = state.L();
    for (auto _ : bench) {
        lua_getglobal(L, "run");
        lua_pushinteger(L, kCallsPerRun);
        lua::Call(L, 1, 0);
    }
    // Counts single method calls, not runs, so the item rate compares directly between variants.
    bench.SetItemsProcessed(bench.iterations() * kCallsPerRun);
    benchmark::DoNotOptimize(counter.total);
}

void BM_HandWrittenCFunction(benchmark::State& bench) { RunLoop(bench, "HandWrittenAdd"); }
void BM_BoundMethodString(benchmark::State& bench) { RunLoop(bench, "Add"); }
void BM_BoundMethodStringView(benchmark::State& bench) { RunLoop(bench, "AddView"); }

BENCHMARK(BM_HandWrittenCFunction);
BENCHMARK(BM_BoundMethodString);
BENCHMARK(BM_BoundMethodStringView);

}  // namespace
