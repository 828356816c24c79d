/*
 * Creates a project folder by filling in a set of template files. CreateProject first settles the
 * folder and game names through NameProblem, then checks that the target is absent or empty, and
 * only after that changes the disk. Each template passes through Replace for its placeholders and
 * through WriteFile to disk; the first failed write undoes what was made so far.
 */
#include "tools/new/new_project.h"

#include "engine/core/log.h"

#include <fstream>
#include <system_error>

namespace velde::newproject {

namespace fs = std::filesystem;

namespace {

std::string Replace(std::string text, std::string_view from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains from is not
    // expanded again. from must not be empty, or the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closed before the test so that a failed final flush shows in good().
    out.close();
    return !ec && out.good();
}

}  // namespace

std::optional<std::string> NameProblem(std::string_view name) {
    if (name.empty()) return "it is empty";
    if (name.size() > 64) return "it is longer than 64 characters";
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                        c == '-' || c == '_' || c == '.';
        if (!ok) return "only letters, digits, spaces, '-', '_' and '.' may be used";
    }
    if (name.front() == ' ' || name.back() == ' ') return "it starts or ends with a space";
    return std::nullopt;
}

bool CreateProject(const fs::path& requested, std::string name) {
    std::error_code ec;
    fs::path dir = fs::absolute(requested, ec).lexically_normal();
    // A trailing slash or "." leaves an empty last component: "/work/demo/" becomes "/work/demo",
    // whose filename is "demo".
    if (!dir.has_filename()) dir = dir.parent_path();
    const std::string folder = dir.filename().string();
    if (auto problem = NameProblem(folder)) {
        Log::Error("'{0}' cannot hold a project: its name cannot be used, {1}", dir.string(), *problem);
        return false;
    }
    if (name.empty()) name = folder;
    if (auto problem = NameProblem(name)) {
        Log::Error("'{0}' cannot name the game: {1}", name, *problem);
        return false;
    }
    // For addresses: lower case, '_' for everything but letters and digits.
    std::string id = name;
    // "My Game-2" gives "my_game_2".
    for (char& c : id) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) ? c : '_';
    // symlink_status does not follow links, so a link is refused even when it leads to an empty
    // folder.
    const auto status = fs::symlink_status(dir, ec);
    const bool existed = fs::exists(status);
    if (existed && (!fs::is_directory(status) || !fs::is_empty(dir, ec))) {
        Log::Error("'{0}' exists and is not an empty folder; a new project goes into a new or empty folder",
                   dir.string());
        return false;
    }
    fs::create_directories(dir, ec);
    if (ec) {
        Log::Error("Cannot create '{0}': {1}", dir.string(), ec.message());
        return false;
    }
    for (const TemplateFile& file : TemplateFiles()) {
        // name and folder have passed NameProblem, which admits no braces, so an inserted value
        // cannot form a placeholder for a later Replace.
        std::string bytes = Replace(Replace(Replace(std::string(file.bytes), "{{name}}", name), "{{folder}}", folder),
                                    "{{id}}", id);
        if (!WriteFile(dir / file.path, bytes)) {
            Log::Error("Cannot write '{0}'", (dir / file.path).string());
            // Nothing half-made stays behind: the folder was new or empty.
            for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
            if (!existed) fs::remove(dir, ec);
            return false;
        }
    }
    return true;
}

}  // namespace velde::newproject
