// The include graph between the project's folders follows the layers: no cycle between
// folders, the engine never reaches up, the binding layer uses only the engine core, the
// framework base uses no subsystem, no subsystem uses the app, and the reference game
// server uses neither the app nor the resources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Graph = std::map<std::string, std::set<std::string>>;

// "engine/core", "lua", "framework/network", "tools/server", "apps/velde".
std::string UnitOf(const std::string& relative) {
    // Cuts a path down to its folder unit: "engine/core/time.h" gives "engine/core", a file
    // anywhere under lua gives "lua", and a file directly in a top folder, such as
    // "tools/main.cpp", gives "tools".
    auto slash = relative.find('/');
    std::string top = relative.substr(0, slash);
    if (top == "lua" || slash == std::string::npos) return top;
    auto next = relative.find('/', slash + 1);
    if (next == std::string::npos) return top;
    return relative.substr(0, next);
}

// Reads the sources as text and records an edge from each file's unit to the units it includes.
Graph IncludeGraph() {
    const fs::path root = VELDE_SOURCE_DIR;
    // Matches quoted includes that begin with a project folder; system headers and paths relative
    // to the including file add no edge. The first group is the whole path, which UnitOf then
    // shortens.
    const std::regex include(R"re(^\s*#\s*include\s+"((engine|lua|framework|tools|apps)/[^"]+)")re");
    Graph graph;
    for (const char* top : {"engine", "lua", "framework", "tools", "apps"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            // The generic form has forward slashes on every platform, which UnitOf relies on to
            // split the path.
            const std::string from = UnitOf(fs::relative(entry.path(), root).generic_string());
            std::ifstream in(entry.path());
            std::string line;
            std::smatch match;
            while (std::getline(in, line))
                if (std::regex_search(line, match, include)) {
                    std::string to = UnitOf(match[1].str());
                    // Includes within a unit are left out, since an edge from a unit to itself
                    // would be reported as a cycle.
                    if (to != from) graph[from].insert(to);
                }
            // Creates the entry even when nothing was added, so a folder without outgoing includes
            // still appears in the graph.
            graph[from];
        }
    }
    return graph;
}

// A cycle as "a -> b -> a", or empty.
std::string FindCycle(const Graph& graph) {
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::string found;
    // Held in a std::function so that the lambda can call itself by name.
    std::function<bool(const std::string&)> visit = [&](const std::string& unit) {
        state[unit] = 1;
        path.push_back(unit);
        auto it = graph.find(unit);
        if (it != graph.end())
            for (const std::string& next : it->second) {
                if (state[next] == 1) {
                    // Starts at the repeated unit, not at the start of the path: with the path x,
                    // a, b and an edge from b to a, the result is "a -> b -> a".
                    for (auto p = std::find(path.begin(), path.end(), next); p != path.end(); ++p) found += *p + " -> ";
                    found += next;
                    return true;
                }
                if (state[next] == 0 && visit(next)) return true;
            }
        path.pop_back();
        state[unit] = 2;
        return false;
    };
    for (const auto& [unit, uses] : graph)
        if (state[unit] == 0 && visit(unit)) return found;
    return {};
}

// Follows includes through any number of folders. The target is compared on the edges, so a unit
// reaches itself only through a real cycle.
bool Reaches(const Graph& graph, const std::string& from, const std::string& to) {
    std::set<std::string> seen;
    std::vector<std::string> todo{from};
    while (!todo.empty()) {
        std::string unit = todo.back();
        todo.pop_back();
        // Skips units already expanded, so the loop ends even if the graph has a cycle.
        if (!seen.insert(unit).second) continue;
        auto it = graph.find(unit);
        if (it == graph.end()) continue;
        for (const std::string& next : it->second) {
            if (next == to) return true;
            todo.push_back(next);
        }
    }
    return false;
}

TEST(Layers, FolderIncludesFormNoCycle) {
    Graph graph = IncludeGraph();
    // An expectation rather than an assertion, so the graph is still printed when a cycle is
    // found.
    EXPECT_EQ(FindCycle(graph), "");
    // Printed so a reader sees which folder uses which.
    for (const auto& [unit, uses] : graph) {
        std::string line = unit + ":";
        for (const std::string& u : uses) line += " " + u;
        std::printf("%s\n", line.c_str());
    }
}

TEST(Layers, EachLayerUsesOnlyWhatLiesBelowIt) {
    Graph graph = IncludeGraph();
    for (const auto& [unit, uses] : graph) {
        for (const std::string& used : uses) {
            // True for an edge that breaks a layer rule; rfind with position 0 tests for a prefix.
            // For example, "framework/network" using "framework/app" is upward, while
            // "framework/app" using "framework/network" is not.
            const bool upward =
                (unit.rfind("engine/", 0) == 0 && (used == "lua" || used.rfind("framework/", 0) == 0 ||
                                                   used.rfind("tools/", 0) == 0 || used.rfind("apps/", 0) == 0)) ||
                (unit == "lua" && used != "engine/core") ||
                (unit == "framework/base" && used.rfind("framework/", 0) == 0) ||
                (unit.rfind("framework/", 0) == 0 && unit != "framework/app" && used == "framework/app") ||
                (unit.rfind("framework/", 0) == 0 && (used.rfind("tools/", 0) == 0 || used.rfind("apps/", 0) == 0)) ||
                (unit.rfind("tools/", 0) == 0 && used.rfind("apps/", 0) == 0);
            EXPECT_FALSE(upward) << unit << " includes " << used;
        }
    }
    // The loop above sees single edges; these two rules must also hold through other folders, so
    // the whole reach of the server is followed.
    EXPECT_FALSE(Reaches(graph, "tools/server", "framework/app"));
    EXPECT_FALSE(Reaches(graph, "tools/server", "framework/resource"));
}

}  // namespace
