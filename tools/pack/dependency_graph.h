#pragma once
// Dependencies between the bundles of one main directory.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace velde::pack {

class DependencyGraph {
public:
    explicit DependencyGraph(size_t nodes) : edges_(nodes) {}

    // `from` needs `to`; `why` names the reference that makes it so (first one kept).
    void AddEdge(size_t from, size_t to, std::string why);
    const std::set<size_t>& DirectDependencies(size_t node) const { return edges_[node]; }
    const std::string& Why(size_t from, size_t to) const { return why_.at({from, to}); }

    // Groups of two or more nodes that reach each other, each sorted, in ascending order.
    std::vector<std::vector<size_t>> FindCycles() const;

    // Every node `node` needs, directly or not, in load order: each dependency after the
    // ones it needs itself. Deterministic; requires an acyclic graph.
    std::vector<size_t> LoadOrder(size_t node) const;

private:
    std::vector<std::set<size_t>> edges_;
    std::map<std::pair<size_t, size_t>, std::string> why_;
};

}  // namespace velde::pack
