/*
 * Keeps a short list of entries with one per id, so setting an id again replaces its value and
 * kind. Setters get their entry from Find, which appends a missing one, and getters check the kind
 * before reading. Floats and vectors share one storage field.
 */
#pragma once
// A set of shader property values keyed by property id: what materials, property blocks and
// the global values hold.

#include "engine/core/object.h"
#include "engine/render/color.h"
#include "engine/render/texture.h"

#include <glm/glm.hpp>

#include <optional>
#include <vector>

namespace velde {

class Texture;

class PropertyValues {
public:
    void SetVector(int id, const glm::vec4& v) {
        Entry* e = Find(id, true);
        e->kind = Kind::Vector;
        e->vector = v;
    }
    void SetFloat(int id, float v) {
        Entry* e = Find(id, true);
        e->kind = Kind::Float;
        // Stored in x, so GetVector on a float gives (v, 0, 0, 0) and GetFloat on a vector gives
        // its x.
        e->vector = glm::vec4(v, 0, 0, 0);
    }
    void SetTexture(int id, Texture* t) {
        Entry* e = Find(id, true);
        e->kind = Kind::Texture;
        e->texture = Ref<Texture>(t);
    }
    std::optional<glm::vec4> GetVector(int id) const {
        const Entry* e = Find(id);
        return e && e->kind != Kind::Texture ? std::optional<glm::vec4>(e->vector) : std::nullopt;
    }
    std::optional<float> GetFloat(int id) const {
        const Entry* e = Find(id);
        return e && e->kind != Kind::Texture ? std::optional<float>(e->vector.x) : std::nullopt;
    }
    // Set and still alive.
    Texture* GetTexture(int id) const {
        const Entry* e = Find(id);
        return e && e->kind == Kind::Texture ? e->texture.get() : nullptr;
    }
    // Looks at the id alone, so it is true even after SetTexture with null.
    bool Has(int id) const { return Find(id) != nullptr; }
    bool empty() const { return entries_.empty(); }
    void Clear() { entries_.clear(); }

private:
    enum class Kind { Float, Vector, Texture };
    struct Entry {
        int id;
        Kind kind;
        glm::vec4 vector{0.0f};
        Ref<Texture> texture;
    };
    // Few entries each: a small vector beats a map.
    Entry* Find(int id, bool add = false) {
        for (auto& e : entries_)
            if (e.id == id) return &e;
        if (!add) return nullptr;
        // Appending can move the entries, so a pointer from Find holds only until the next add;
        // setters use theirs at once.
        entries_.push_back({id, Kind::Float, glm::vec4(0.0f), {}});
        return &entries_.back();
    }
    // The cast is sound because with add false the search changes nothing.
    const Entry* Find(int id) const { return const_cast<PropertyValues*>(this)->Find(id, false); }
    std::vector<Entry> entries_;
};

}  // namespace velde
