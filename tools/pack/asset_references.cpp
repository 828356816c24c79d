/*
 * Pulls the asset paths out of a JSON text. FindAssetReferences parses it and hands the tree to
 * Collect, which walks it with its own stack and gathers each distinct path where it is first met.
 * A single bad reference fails the whole text, and the partial list is dropped.
 */
#include "tools/pack/asset_references.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace velde::pack {

namespace {

bool Collect(const nlohmann::json& node, std::vector<std::string>& out, std::string* error) {
    // Iterative walk: a deeply nested file must not exhaust the stack.
    std::vector<const nlohmann::json*> stack{&node};
    while (!stack.empty()) {
        const nlohmann::json* j = stack.back();
        stack.pop_back();
        if (j->is_object()) {
            if (auto it = j->find(kAssetReferenceKey); it != j->end()) {
                if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
                    *error = "an \"$asset\" reference must be a non-empty string";
                    return false;
                }
                const auto& path = it->get_ref<const std::string&>();
                // For {"a": {"$asset": "X"}, "b": [{"$asset": "Y"}, {"$asset": "X"}]} the list
                // becomes X, Y. The object's other members are still walked afterwards, so
                // references nested beside this one count too.
                if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
            }
            // Reverse pushes keep document order when popping.
            std::vector<const nlohmann::json*> children;
            for (const auto& [key, value] : j->items()) children.push_back(&value);
            for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back(*c);
        } else if (j->is_array()) {
            for (auto c = j->rbegin(); c != j->rend(); ++c) stack.push_back(&*c);
        }
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::string>> FindAssetReferences(std::string_view jsonText, std::string* error) {
    // With exceptions off, a syntax error yields a discarded value. error must point to a string,
    // as it is written without a null test.
    nlohmann::json doc = nlohmann::json::parse(jsonText, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        *error = std::string(kNotJson);
        return std::nullopt;
    }
    std::vector<std::string> refs;
    if (!Collect(doc, refs, error)) return std::nullopt;
    return refs;
}

}  // namespace velde::pack
