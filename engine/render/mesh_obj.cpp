// Wavefront .obj reading. The format's frame is right-handed with counter-clockwise fronts; the
// engine's is left-handed with clockwise fronts, so x is mirrored (which also turns the winding).

#include "engine/render/mesh.h"

#include <fmt/format.h>

#include <charconv>
#include <map>
#include <tuple>

namespace velde {

namespace {

// Cuts the next token off the front of line and leaves the rest there, so repeated calls walk the
// line: "v 1 2" gives "v" and leaves " 1 2". The result is a view into the caller's text, and an
// empty one means nothing is left. Treating \r as a blank lets CRLF files parse too.
std::string_view NextToken(std::string_view& line) {
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    size_t end = line.find_first_of(" \t\r", start);
    std::string_view token = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
    return token;
}

bool ParseFloat(std::string_view token, float& out) {
    if (token.empty()) return false;
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), out);
    // The number must use up the whole token, so "1.5x" fails instead of reading as 1.5.
    return ec == std::errc() && ptr == token.data() + token.size();
}

bool ParseIndex(std::string_view token, int& out) {
    if (token.empty()) return false;
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), out);
    // Zero is refused because OBJ counts from 1 forwards and from -1 backwards, so 0 names no
    // element.
    return ec == std::errc() && ptr == token.data() + token.size() && out != 0;
}

// An OBJ index (1-based, negative from the end) as a 0-based one; -1 when out of range.
int Resolve(int index, size_t count) {
    // With count 8, index 1 gives 0, and both 8 and -1 give 7, while 9 and -9 give -1. The cast
    // keeps the sum signed; in size_t a too negative index would wrap to a huge value.
    const long long i = index > 0 ? index - 1 : (long long)count + index;
    return i >= 0 && i < (long long)count ? int(i) : -1;
}

}  // namespace

// Reads the text in one pass into a local mesh and moves it into out only at the end, so a failure
// leaves out's geometry as it was. Indices resolve against the elements read so far, so a face
// can't refer to a later line. error may be null and is written only on failure.
bool ParseObj(std::string_view text, Mesh& out, std::string* error) {
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> uvs;
    Mesh mesh(out.name(), out.assetPath());
    // OBJ indexes positions, uvs and normals separately, but a mesh vertex has one index for all
    // three. Each distinct triple therefore becomes one vertex: a second 1/2/5 reuses it, while
    // 1/2/6 adds another.
    std::map<std::tuple<int, int, int>, uint32_t> corners;  // (v, vt, vn) -> vertex
    bool anyNormal = false;
    // Faces append to submeshes.back(), so one submesh must exist before any group or material
    // line.
    mesh.submeshes.emplace_back();
    int lineNumber = 0;
    auto fail = [&](std::string_view why) {
        if (error) *error = fmt::format("line {0}: {1}", lineNumber, why);
        return false;
    };
    while (!text.empty()) {
        ++lineNumber;
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // Cutting the comment before splitting keeps a trailing one on a face line from being read
        // as corners.
        if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const std::string_view keyword = NextToken(line);
        if (keyword.empty()) continue;
        if (keyword == "v" || keyword == "vn" || keyword == "vt") {
            float c[3] = {0, 0, 0};
            // Further numbers on the line, such as a third texture coordinate, are not read.
            const int need = keyword == "vt" ? 2 : 3;
            for (int i = 0; i < need; ++i)
                if (!ParseFloat(NextToken(line), c[i])) return fail(fmt::format("'{0}' needs {1} numbers", keyword, need));
            if (keyword == "v") positions.push_back({-c[0], c[1], c[2]});
            // Normals need the same mirror as positions, or they would no longer fit the mirrored
            // surface.
            if (keyword == "vn") normals.push_back({-c[0], c[1], c[2]});
            if (keyword == "vt") uvs.push_back({c[0], c[1]});
        } else if (keyword == "f") {
            std::vector<uint32_t> polygon;
            for (std::string_view corner = NextToken(line); !corner.empty(); corner = NextToken(line)) {
                // Holds 0-based indices plus one, so 0 can stand for an index that was not given.
                int idx[3] = {0, 0, 0};
                int part = 0;
                // Splits the corner at its slashes: "7//3" yields "7", "" and "3", leaving idx[1]
                // at 0.
                while (true) {
                    const size_t slash = corner.find('/');
                    std::string_view piece = corner.substr(0, slash);
                    // Must come before idx[part] is touched, as a fourth piece would write past
                    // the array.
                    if (part > 2) return fail("a face corner has more than three indices");
                    if (!piece.empty()) {
                        int raw = 0;
                        const size_t count = part == 0 ? positions.size() : part == 1 ? uvs.size() : normals.size();
                        // Resolve's -1 becomes 0 after the addition, so one comparison catches
                        // every index out of range.
                        if (!ParseIndex(piece, raw) || (idx[part] = Resolve(raw, count) + 1) == 0)
                            return fail(fmt::format("index '{0}' is out of range", piece));
                    } else if (part == 0) {
                        return fail("a face corner has no vertex index");
                    }
                    ++part;
                    if (slash == std::string_view::npos) break;
                    corner = corner.substr(slash + 1);
                }
                const auto key = std::make_tuple(idx[0] - 1, idx[1] - 1, idx[2] - 1);
                // The size is taken before the push below, so it is the index the new vertex will
                // get; for a known key the stored index stays.
                auto [it, added] = corners.try_emplace(key, uint32_t(mesh.vertices.size()));
                if (added) {
                    mesh.vertices.push_back(positions[size_t(idx[0] - 1)]);
                    // Missing uvs and normals are filled with zeros to keep the three arrays the
                    // same length.
                    mesh.uv.push_back(idx[1] ? uvs[size_t(idx[1] - 1)] : glm::vec2(0));
                    mesh.normals.push_back(idx[2] ? normals[size_t(idx[2] - 1)] : glm::vec3(0));
                    anyNormal |= idx[2] != 0;
                }
                polygon.push_back(it->second);
            }
            // The fan makes n - 2 triangles, so corners 0 1 2 3 give 0 1 2 and 0 2 3.
            if (polygon.size() < 3) return fail("a face needs at least three corners");
            // Fan the polygon; the mirror turned its winding clockwise already.
            for (size_t i = 1; i + 1 < polygon.size(); ++i)
                mesh.submeshes.back().insert(mesh.submeshes.back().end(), {polygon[0], polygon[i], polygon[i + 1]});
        } else if (keyword == "usemtl" || keyword == "g" || keyword == "o") {
            // An empty submesh is reused, so "o", "g" and "usemtl" in a row start only one.
            if (!mesh.submeshes.back().empty()) mesh.submeshes.emplace_back();
        }
        // Other statements (s, mtllib, l, p, ...) do not change the triangles.
    }
    // A group line after the last face leaves an empty submesh behind.
    if (mesh.submeshes.back().empty() && mesh.submeshes.size() > 1) mesh.submeshes.pop_back();
    // Vertices come only from face corners, so a file with nothing but positions fails here too.
    if (mesh.vertices.empty()) return fail("the file has no faces");
    if (!anyNormal) mesh.RecalculateNormals();
    out.vertices = std::move(mesh.vertices);
    out.normals = std::move(mesh.normals);
    out.uv = std::move(mesh.uv);
    // Old colours would no longer match the new vertices.
    out.colors.clear();
    out.submeshes = std::move(mesh.submeshes);
    return true;
}

}  // namespace velde
