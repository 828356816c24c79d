/*
 * Joins, normalises and takes apart path strings, and wraps a few file system operations. The
 * CombinePath overloads all go through JoinPath with the Platform rule, which rewrites the
 * separators once at the end. The directory and copy helpers return no status: a failure they
 * detect is logged as a warning, so a caller that depends on the outcome must check for itself.
 */
#include "framework/base/io.h"

#include "engine/core/log.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Framework {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Word characters of file names: letters, digits, underscore; bytes of multi-byte UTF-8
// characters count as letters.
bool IsWordChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c >= 0x80;
}

// The part before the first dot must not be empty and may hold spaces; the part after it may hold
// neither spaces nor a second dot. "my file.txt" passes, while ".cfg" and "a.b.c" do not.
bool IsBaseName(std::string_view name) {
    if (name.empty()) return false;
    size_t dot = name.find('.');
    std::string_view head = name.substr(0, dot);
    if (head.empty()) return false;
    for (unsigned char c : head)
        if (!IsWordChar(c) && c != ' ') return false;
    if (dot == std::string_view::npos) return true;
    for (unsigned char c : name.substr(dot + 1))
        if (!IsWordChar(c)) return false;
    return true;
}

}  // namespace

void NormalizeSlashes(std::string& path) { std::replace(path.begin(), path.end(), '\\', '/'); }

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string JoinPath(std::span<const std::string_view> parts, PathJoinRule rule) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        const bool rooted = !part.empty() && IsSeparator(part.front());
        if (i == 0) {
            out.assign(part);
        } else if (rule == PathJoinRule::Platform) {
            if (part.empty()) continue;
            // A rooted part restarts the result: "a", "/b", "c" gives "/b/c". An empty result
            // takes the part as it is, since there is no last character to test for a separator.
            if (rooted || out.empty()) {
                out.assign(part);
                continue;
            }
            if (!IsSeparator(out.back())) out.push_back('/');
            out.append(part);
        } else {
            // Only one separator is dropped from the left side, and a rooted part brings its own:
            // "a/" and "/b" give "a/b", while "a" and "" give "a/".
            if (!out.empty() && IsSeparator(out.back())) out.pop_back();
            if (!rooted) out.push_back('/');
            out.append(part);
        }
    }
    NormalizeSlashes(out);
    return out;
}

std::string IO::CombinePath(std::string_view p1, std::string_view p2) {
    return JoinPath({p1, p2}, PathJoinRule::Platform);
}

std::string IO::CombinePath(std::string_view p1, std::string_view p2, std::string_view p3) {
    return JoinPath({p1, p2, p3}, PathJoinRule::Platform);
}

std::string IO::CombinePath(std::string_view p1, std::string_view p2, std::string_view p3,
                            std::string_view p4) {
    return JoinPath({p1, p2, p3, p4}, PathJoinRule::Platform);
}

std::string IO::StandardizePath(std::string_view path) {
    std::string out = ToLowerAscii(path);
    NormalizeSlashes(out);
    return out;
}

std::optional<std::string> IO::ExtractPath(std::string_view path1, std::string_view path2) {
    std::string full(path1), base(path2);
    NormalizeSlashes(full);
    NormalizeSlashes(base);
    // The match is plain text, not whole components. For "root/a/b" and "root" it ends at 4, the
    // "/" there is skipped and "a/b" remains.
    size_t at = full.find(base);
    if (at == std::string::npos) return std::nullopt;
    size_t rest = at + base.size();
    if (rest < full.size() && full[rest] == '/') ++rest;
    return full.substr(rest);
}

std::string IO::GetBaseNameOfPath(std::string_view path) {
    size_t end = path.size();
    // Leaves one trailing separator out of the search, so "a/b/" yields "b" instead of an empty
    // name.
    if (end > 0 && IsSeparator(path[end - 1])) --end;
    size_t sep = std::string_view::npos;
    for (size_t i = end; i-- > 0;) {
        if (IsSeparator(path[i])) {
            sep = i;
            break;
        }
    }
    if (sep == std::string_view::npos) return std::string(path);
    std::string_view name = path.substr(sep + 1, end - sep - 1);
    return IsBaseName(name) ? std::string(name) : std::string(path);
}

void IO::MakeSureDirectoryExist(const std::string& dir) {
    std::error_code ec;
    // An already existing directory is not an error here, so repeated calls stay quiet.
    fs::create_directories(dir, ec);
    if (ec) velde::Log::Warning("MakeSureDirectoryExist {0}: {1}", dir, ec.message());
}

void IO::MakeSureDirectoryEmpty(const std::string& dir) {
    std::error_code ec;
    if (fs::exists(dir, ec)) fs::remove_all(dir, ec);
    if (ec) velde::Log::Warning("MakeSureDirectoryEmpty {0}: {1}", dir, ec.message());
    MakeSureDirectoryExist(dir);
}

void IO::CopyFileForce(const std::string& source, const std::string& dest) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        velde::Log::Warning("[CopyFile]File no exist:{0}", source);
        return;
    }
    fs::path parent = fs::path(dest).parent_path();
    // A bare file name has no parent, and there is then no directory to create.
    if (!parent.empty()) fs::create_directories(parent, ec);
    fs::remove(dest, ec);
    // The copy overwrites ec, so the warning below reports the result of the copy itself, not of
    // the steps before it.
    fs::copy_file(source, dest, fs::copy_options::overwrite_existing, ec);
    if (ec) velde::Log::Warning("[CopyFile]{0} -> {1}: {2}", source, dest, ec.message());
}

}  // namespace Framework
