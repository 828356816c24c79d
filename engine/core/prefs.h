#pragma once
// PreferenceStore: small typed key/value settings of the player, kept in
// "prefs.json" in the persistent data directory.
//
// Read on first use (and again whenever the persistent data directory changes); written
// by Save, on application pause and on quit, atomically (a temporary file, then a rename),
// so a crash never leaves half a file. A damaged file is reported with a warning, kept
// beside as "prefs.json.damaged", and replaced on the next save. Each key holds one type;
// reading it as another type gives the default.

#include <string>
#include <string_view>

namespace velde {

class PreferenceStore {
public:
    static void SetInt(std::string_view key, int value);
    static int GetInt(std::string_view key, int fallback = 0);
    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float fallback = 0.0f);
    static void SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key, std::string_view fallback = {});
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // False (with an error line) when the file cannot be written.
    static bool Save();

    // Drops the values in memory, unsaved changes included; the next use reads the file.
    static void Reload();
    static std::string filePath();

    static constexpr const char* kFileName = "prefs.json";
};

}  // namespace velde
