#pragma once
// `velde new`: a small content project that runs at once (`velde run --project DIR`): the
// application record, the update configuration, host settings, pack rules, a Main.lua that
// loads a scene with a camera, a lit cube and a UI title, editor settings and a README.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velde::newproject {

struct TemplateFile {
    const char* path;       // relative, '/'-separated
    std::string_view bytes;
};

// Every file of the template, sorted by path. Text in them names the game as "{{name}}"
// ("{{id}}" in addresses: lower case, '_' for the rest) and the project folder as "{{folder}}".
const std::vector<TemplateFile>& TemplateFiles();

// nullopt when NAME can stand in JSON, Lua and Markdown text as it is; else why not.
std::optional<std::string> NameProblem(std::string_view name);

// Writes the template into dir (created; it must be absent or empty), with name standing for
// the game (empty: the folder's name). False, after an error line, when dir cannot be used or
// a file cannot be written; a project left half-written is removed again.
bool CreateProject(const std::filesystem::path& dir, std::string name);

}  // namespace velde::newproject
