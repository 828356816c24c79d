/*
 * Keeps typed preferences in one in-memory map backed by a JSON file in the persistent data
 * directory. Getters and setters go through Loaded, which reads the file on first use and again
 * when that directory changes; changes set a dirty flag, and only Save writes them to disk. Save
 * must therefore run before the directory changes or Reload is called, since both drop unsaved
 * changes.
 */
#include "engine/core/prefs.h"

#include "engine/core/application.h"
#include "engine/core/atomic_file.h"
#include "engine/core/log.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <variant>

namespace velde {

namespace {

using Value = std::variant<int, float, std::string>;

// File layout: {"version": 1, "int": {...}, "float": {...}, "string": {...}}.
struct Store {
    std::string path;  // empty until loaded
    bool loaded = false;
    bool dirty = false;
    // Each key holds one value of one type. The transparent comparator lets a string_view be
    // looked up without building a string.
    std::map<std::string, Value, std::less<>> values;
};

Store& store() {
    static Store s;
    return s;
}

std::string PathFor(const std::string& dir) {
    return dir.empty() ? std::string(PreferenceStore::kFileName)
                       : (std::filesystem::path(dir) / PreferenceStore::kFileName).string();
}

// Sections are read in the order int, float, string, and a missing one counts as empty. If a key
// stands in several, the last wins: "a" as 1 under int and as "x" under string ends as "x". On
// failure, out may hold part of the values.
bool Parse(const std::string& text, std::map<std::string, Value, std::less<>>& out, std::string& why) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        why = "not a JSON object";
        return false;
    }
    auto section = [&](const char* name, auto&& convert) {
        auto it = j.find(name);
        if (it == j.end()) return true;
        if (!it->is_object()) return false;
        for (auto& [k, v] : it->items())
            if (!convert(k, v)) return false;
        return true;
    };
    const bool ok = section("int",
                            [&](const std::string& k, const nlohmann::json& v) {
                                if (!v.is_number_integer()) return false;
                                out[k] = v.get<int>();
                                return true;
                            }) &&
                    section("float",
                            [&](const std::string& k, const nlohmann::json& v) {
                                // Whole numbers pass too, so a 2 under float loads as 2.0.
                                if (!v.is_number()) return false;
                                out[k] = v.get<float>();
                                return true;
                            }) &&
                    section("string", [&](const std::string& k, const nlohmann::json& v) {
                        if (!v.is_string()) return false;
                        out[k] = v.get<std::string>();
                        return true;
                    });
    if (!ok) why = "a value has the wrong type";
    return ok;
}

// Loads on first use, and again when the persistent data directory has changed.
Store& Loaded() {
    Store& s = store();
    const std::string path = PathFor(Application::persistentDataPath());
    if (s.loaded && s.path == path) return s;
    s.path = path;
    // Set before the file is read, so a missing or damaged file is not tried again on each access.
    s.loaded = true;
    s.dirty = false;
    s.values.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return s;
    auto text = detail::ReadWholeFile(path);
    std::string why = "unreadable";
    // Parsed into a local map so that a file which fails halfway leaves no values in the store.
    std::map<std::string, Value, std::less<>> values;
    if (text && Parse(*text, values, why)) {
        s.values = std::move(values);
        return s;
    }
    // Keep the damaged file for inspection; the next save writes a fresh one.
    const std::string aside = path + ".damaged";
    std::filesystem::rename(path, aside, ec);
    Log::Warning("Preference file {0} is damaged ({1}); it was moved to {2} and preferences start empty", path, why,
                 aside);
    return s;
}

// Writing the value a key already holds, with the same type, does not mark the store dirty. A
// different type replaces the old value: after SetInt of 1, SetFloat of 1 stores a float and
// GetInt gives its fallback.
template <typename T>
void Set(std::string_view key, T value) {
    Store& s = Loaded();
    auto it = s.values.find(key);
    if (it != s.values.end()) {
        if (auto* v = std::get_if<T>(&it->second); v && *v == value) return;
        it->second = std::move(value);
    } else {
        s.values.emplace(std::string(key), std::move(value));
    }
    s.dirty = true;
}

// Null for an unknown key and for a key stored as another type; nothing is converted. The pointer
// leads into the map, so callers copy the value before anything can change it.
template <typename T>
const T* Get(std::string_view key) {
    Store& s = Loaded();
    auto it = s.values.find(key);
    return it == s.values.end() ? nullptr : std::get_if<T>(&it->second);
}

}  // namespace

void PreferenceStore::SetInt(std::string_view key, int value) { Set<int>(key, value); }
int PreferenceStore::GetInt(std::string_view key, int fallback) {
    const int* v = Get<int>(key);
    return v ? *v : fallback;
}
void PreferenceStore::SetFloat(std::string_view key, float value) { Set<float>(key, value); }
float PreferenceStore::GetFloat(std::string_view key, float fallback) {
    const float* v = Get<float>(key);
    return v ? *v : fallback;
}
void PreferenceStore::SetString(std::string_view key, std::string_view value) {
    Set<std::string>(key, std::string(value));
}
std::string PreferenceStore::GetString(std::string_view key, std::string_view fallback) {
    const std::string* v = Get<std::string>(key);
    return v ? *v : std::string(fallback);
}

// True whatever the stored type, so a typed getter may still give its fallback for the same key.
bool PreferenceStore::HasKey(std::string_view key) {
    Store& s = Loaded();
    return s.values.find(key) != s.values.end();
}

void PreferenceStore::DeleteKey(std::string_view key) {
    Store& s = Loaded();
    auto it = s.values.find(key);
    if (it == s.values.end()) return;
    s.values.erase(it);
    s.dirty = true;
}

void PreferenceStore::DeleteAll() {
    Store& s = Loaded();
    s.values.clear();
    s.dirty = true;
}

// Writes to the path the values were loaded for, which differs from filePath if the directory has
// changed since. With nothing loaded or changed it returns true without touching the disk.
bool PreferenceStore::Save() {
    Store& s = store();
    if (!s.loaded || !s.dirty) return true;
    nlohmann::ordered_json j = {{"version", 1}};
    nlohmann::ordered_json ints = nlohmann::ordered_json::object(), floats = ints, strings = ints;
    for (auto& [k, v] : s.values) {
        if (auto* i = std::get_if<int>(&v))
            ints[k] = *i;
        else if (auto* f = std::get_if<float>(&v))
            floats[k] = *f;
        else
            strings[k] = std::get<std::string>(v);
    }
    j["int"] = std::move(ints);
    j["float"] = std::move(floats);
    j["string"] = std::move(strings);
    std::string error;
    // Invalid UTF-8 in a string value is replaced rather than failing the whole save.
    const std::string text = j.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
    if (!detail::WriteFileAtomic(s.path, text, &error)) {
        Log::Error("Saving preferences to {0} failed: {1}", s.path, error);
        return false;
    }
    // Cleared only after a successful write, so the next call tries a failed save again.
    s.dirty = false;
    return true;
}

void PreferenceStore::Reload() {
    Store& s = store();
    s.loaded = false;
    s.values.clear();
    s.dirty = false;
}

std::string PreferenceStore::filePath() { return PathFor(Application::persistentDataPath()); }

}  // namespace velde
