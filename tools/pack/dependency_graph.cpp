/*
 * Keeps a directed graph of numbered nodes and answers two questions about it: which nodes form
 * cycles, and in what order a node's dependencies load. Both are depth-first walks over edges_,
 * whose ordered sets make the results repeatable. LoadOrder relies on the graph being acyclic,
 * which an empty result from FindCycles shows.
 */
#include "tools/pack/dependency_graph.h"

#include <algorithm>
#include <functional>

namespace velde::pack {

void DependencyGraph::AddEdge(size_t from, size_t to, std::string why) {
    if (from == to) return;
    edges_[from].insert(to);
    why_.try_emplace({from, to}, std::move(why));
}

std::vector<std::vector<size_t>> DependencyGraph::FindCycles() const {
    // Tarjan's strongly connected components.
    const size_t n = edges_.size();
    std::vector<int> index(n, -1), low(n, 0);
    std::vector<bool> onStack(n, false);
    std::vector<size_t> stack;
    std::vector<std::vector<size_t>> cycles;
    int next = 0;
    std::function<void(size_t)> visit = [&](size_t v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack[v] = true;
        for (size_t w : edges_[v]) {
            if (index[w] < 0) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (onStack[w]) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        // v is the root of its component: nothing below it reached an earlier node still on the
        // stack. With edges 0 to 1, 1 to 2 and 2 to 1, node 2 takes low 1 from node 1, so both pop
        // together as {1, 2}; 0 pops alone and is not reported.
        if (low[v] == index[v]) {
            std::vector<size_t> component;
            size_t w;
            do {
                w = stack.back();
                stack.pop_back();
                onStack[w] = false;
                component.push_back(w);
            } while (w != v);
            if (component.size() > 1) {
                std::sort(component.begin(), component.end());
                cycles.push_back(std::move(component));
            }
        }
    };
    for (size_t v = 0; v < n; ++v)
        if (index[v] < 0) visit(v);
    std::sort(cycles.begin(), cycles.end());
    return cycles;
}

std::vector<size_t> DependencyGraph::LoadOrder(size_t node) const {
    std::vector<size_t> order;
    std::vector<bool> seen(edges_.size(), false);
    seen[node] = true;
    std::function<void(size_t)> visit = [&](size_t v) {
        for (size_t w : edges_[v]) {
            if (seen[w]) continue;
            seen[w] = true;
            visit(w);
            // Pushed after visit returns, so what w needs is already in the list: edges 0 to 1, 0
            // to 2 and 1 to 2 give {2, 1} for node 0.
            order.push_back(w);
        }
    };
    visit(node);
    return order;
}

}  // namespace velde::pack
