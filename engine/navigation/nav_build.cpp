/*
 * Turns boxes and meshes into a tiled Detour navigation mesh that obstacles can be carved out of
 * later. CollectGeometry flattens the sources into world-space triangles with one area each.
 * BuildContent checks the settings, sorts the triangles into tiles, voxelises each tile with
 * Recast and stores its floors as layers in a tile cache, from which the mesh tiles are then
 * built. The layers stay in the cache, so UpdateObstacles can rebuild tiles without the source
 * geometry. A failed build returns null and explains itself through the error string.
 */
#include "engine/navigation/nav_build.h"

#include "engine/render/mesh.h"

#include <DetourCommon.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velde {

// Fewer than two corners give 0. Corners (0,0,0), (3,0,0) and (3,0,4) give 3 + 4 = 7.
float NavMeshPath::Length() const {
    float length = 0.0f;
    for (size_t i = 1; i < corners.size(); ++i) length += glm::distance(corners[i - 1], corners[i]);
    return length;
}

namespace {

// Cells of border around each tile: the erosion by the agent's radius must see the
// neighbouring tile's geometry.
int BorderCells(const NavMeshBuildSettings& s) { return int(std::ceil(s.agentRadius / s.voxelSize)) + 3; }

// A tile holds at most this many layers (floors above each other).
constexpr int kMaxLayersPerTile = 32;
// What the tile cache and the mesh reserve per tile on average.
constexpr int kExpectedLayersPerTile = 4;

// Owns one Recast object and releases it with the free function for its type, so the early returns
// in BuildContent leak nothing. Copying is disabled because two owners would free the same object
// twice.
template <typename T, void (*Free)(T*)>
struct RecastPtr {
    T* p;
    explicit RecastPtr(T* ptr) : p(ptr) {}
    ~RecastPtr() {
        if (p) Free(p);
    }
    RecastPtr(const RecastPtr&) = delete;
    RecastPtr& operator=(const RecastPtr&) = delete;
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
};

// Rounds up to a power of two: 36 gives 64, 64 stays 64, and both 0 and 1 give 1.
unsigned NextPow2(unsigned v) {
    unsigned p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Rounds down, so it is exact only for powers of two, which is what NextPow2 supplies: 64 gives 6.
int Log2(unsigned v) {
    int r = 0;
    while (v > 1) {
        v >>= 1;
        ++r;
    }
    return r;
}

}  // namespace

bool NavMeshBuildSettings::Validate(std::string* error) const {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    // The comparisons are written as negated conditions so that a NaN, which fails every
    // comparison, is refused as well.
    if (!(agentRadius > 0) || !(agentHeight > 0)) return fail("the agent's radius and height must be positive");
    if (!(agentSlope >= 0 && agentSlope < 90)) return fail("the agent's slope must be from 0 to 90 degrees");
    if (!(agentClimb >= 0)) return fail("the agent's climb must not be negative");
    if (!(voxelSize > 0.001f) || !(voxelHeight > 0.001f)) return fail("the voxel size and height must be positive");
    if (agentHeight / voxelHeight < 3) return fail("the agent must be at least 3 voxels high");
    // The border counts twice, once for each side. With radius 0.5 and voxel size 0.2 it is
    // ceil(2.5) + 3 = 6 cells, so the largest tile is 255 - 12 = 243 voxels.
    if (tileSize < 16 || tileSize + 2 * BorderCells(*this) > 255)
        return fail(fmt::format("a tile of {0} voxels does not fit the agent's radius (16 to {1})", tileSize,
                                255 - 2 * BorderCells(*this)));
    if (maxObstacles < 1) return fail("the mesh must take at least one obstacle");
    return true;
}

namespace detail {

// Stores the bytes unchanged, so the stored size equals the input size. The capacity is checked
// before the copy, and on failure compressedSize is left untouched.
dtStatus RawCompressor::compress(const unsigned char* buffer, int bufferSize, unsigned char* compressed,
                                 int maxCompressedSize, int* compressedSize) {
    if (bufferSize > maxCompressedSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
    std::memcpy(compressed, buffer, size_t(bufferSize));
    *compressedSize = bufferSize;
    return DT_SUCCESS;
}

// The counterpart of compress: it copies the stored bytes back and refuses a buffer that is too
// small before writing to it.
dtStatus RawCompressor::decompress(const unsigned char* compressed, int compressedSize, unsigned char* buffer,
                                   int maxBufferSize, int* bufferSize) {
    if (compressedSize > maxBufferSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
    std::memcpy(buffer, compressed, size_t(compressedSize));
    *bufferSize = compressedSize;
    return DT_SUCCESS;
}

void WalkableFlags::process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) {
    // Only walkable cells make polygons; carved cells make none.
    for (int i = 0; i < params->polyCount; ++i) {
        polyAreas[i] = 0;
        // Detour's default query filter passes over polygons whose flags are all zero, so without
        // a flag no path would cross them.
        polyFlags[i] = kWalkableFlag;
    }
}

NavGeometry CollectGeometry(const std::vector<NavMeshBuildSource>& sources) {
    NavGeometry g;
    auto add = [&g](const glm::mat4& m, const glm::vec3& p) {
        const glm::vec3 w = glm::vec3(m * glm::vec4(p, 1.0f));
        g.vertices.insert(g.vertices.end(), {w.x, w.y, w.z});
    };
    for (const NavMeshBuildSource& s : sources) {
        // The source's triangles count from its own first vertex, and base shifts them into the
        // shared array. A box that follows another box starts at 8.
        const int base = g.vertexCount();
        // A mirroring transform turns the triangles over; keep "up" up.
        const bool flip = glm::determinant(glm::mat3(s.transform)) < 0.0f;
        // Area 1 in a source means not walkable and becomes 0 here, which BuildContent turns into
        // RC_NULL_AREA. Such triangles are kept rather than dropped, so they still act as solid
        // matter in the voxels.
        const unsigned char area = s.area == 1 ? 0 : 1;
        auto tri = [&](int a, int b, int c) {
            // Recast takes a triangle's facing from its winding and marks only upward faces as
            // walkable, so a mirrored floor would be lost without the swap.
            if (flip) std::swap(b, c);
            g.triangles.insert(g.triangles.end(), {base + a, base + b, base + c});
            g.areas.push_back(area);
        };
        if (s.shape == NavMeshBuildSourceShape::Box) {
            const glm::vec3 h = s.size * 0.5f;
            // For example, corner 5 is binary 101: +x, -y, +z.
            for (int i = 0; i < 8; ++i) add(s.transform, {i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z});
            // Corner i: x from bit 0, y from bit 1, z from bit 2. Top faces up, bottom down.
            tri(2, 6, 7), tri(2, 7, 3);  // top
            tri(0, 1, 5), tri(0, 5, 4);  // bottom
            tri(0, 2, 3), tri(0, 3, 1);  // -z
            tri(4, 5, 7), tri(4, 7, 6);  // +z
            tri(0, 4, 6), tri(0, 6, 2);  // -x
            tri(1, 3, 7), tri(1, 7, 5);  // +x
            continue;
        }
        const Mesh* mesh = s.sourceObject.get();
        // A source that is not a box and has no mesh adds nothing.
        if (!mesh) continue;
        for (const glm::vec3& v : mesh->vertices) add(s.transform, v);
        const auto n = uint32_t(mesh->vertices.size());
        // Indices are taken in threes and a remainder is ignored, so 7 indices give 2 triangles. A
        // triangle with an index outside the vertices is skipped, since it would otherwise point
        // into another source's vertices or past the end.
        for (const auto& sub : mesh->submeshes)
            for (size_t i = 0; i + 2 < sub.size(); i += 3)
                if (sub[i] < n && sub[i + 1] < n && sub[i + 2] < n) tri(int(sub[i]), int(sub[i + 1]), int(sub[i + 2]));
    }
    return g;
}

bool NavMeshContent::UpdateObstacles() {
    if (!cache || !mesh) return false;
    bool changed = false;
    // One tile per call once the requests are taken; a carving change touches a few tiles.
    for (int i = 0; i < 4096; ++i) {
        bool upToDate = false;
        cache->update(0.0f, mesh.get(), &upToDate);
        if (upToDate) break;
        changed = true;
    }
    if (changed) polygons = CountPolygons();
    return changed;
}

int NavMeshContent::CountPolygons() const {
    if (!mesh) return 0;
    int n = 0;
    const dtNavMesh& m = *mesh;
    for (int i = 0; i < m.getMaxTiles(); ++i) {
        const dtMeshTile* tile = m.getTile(i);
        // The loop visits every slot the mesh has room for, and an unused slot has no header.
        if (tile && tile->header) n += tile->header->polyCount;
    }
    return n;
}

std::shared_ptr<NavMeshContent> BuildContent(const NavGeometry& geometry, const NavMeshBuildSettings& s,
                                             const NavMeshBounds& bounds, std::string* error) {
    auto fail = [&](std::string why) -> std::shared_ptr<NavMeshContent> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    std::string why;
    // Must come before the configuration below, which divides by the voxel sizes and relies on the
    // tile limits.
    if (!s.Validate(&why)) return fail(why);
    if (!(bounds.size.x > 0 && bounds.size.y > 0 && bounds.size.z > 0)) return fail("the build volume is empty");

    rcConfig cfg{};
    cfg.cs = s.voxelSize;
    cfg.ch = s.voxelHeight;
    cfg.walkableSlopeAngle = s.agentSlope;
    // Height and radius round up and climb rounds down, so the voxel agent is never smaller or
    // more agile than the real one. With voxels of 0.3 on both axes, height 2 becomes 7, climb 0.4
    // becomes 1 and radius 0.5 becomes 2.
    cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = int(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.tileSize = s.tileSize;
    cfg.borderSize = BorderCells(s);
    // The heightfield covers the tile and its border on both sides: 64 cells with a border of 6
    // make 76.
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.width;
    const glm::vec3 lo = bounds.min(), hi = bounds.max();
    const float bmin[3] = {lo.x, lo.y, lo.z}, bmax[3] = {hi.x, hi.y, hi.z};
    int gw = 0, gh = 0;
    rcCalcGridSize(bmin, bmax, cfg.cs, &gw, &gh);
    // Rounds up so that a partly covered tile still counts: 100 cells in tiles of 64 give (100 +
    // 63) / 64 = 2.
    const int tw = (gw + cfg.tileSize - 1) / cfg.tileSize, th = (gh + cfg.tileSize - 1) / cfg.tileSize;
    const unsigned slots = NextPow2(unsigned(tw * th * kExpectedLayersPerTile));
    const int tileBits = Log2(slots);
    // A 32-bit polygon reference holds the tile, the polygon and a salt, for which Detour wants at
    // least 10 bits. That leaves 22 for tile and polygon together, and 14 tile bits still leave 8,
    // or 256 polygons per tile.
    if (tileBits > 14)
        return fail(fmt::format("the volume needs {0} x {1} tiles, more than a mesh holds; use larger tiles", tw, th));
    // For example, 3 x 3 tiles with 4 layers each need 36 slots, rounded up to 64. That takes 6
    // bits and leaves 16, so a tile may hold 65536 polygons.
    const int polyBits = 22 - tileBits;

    auto content = std::make_shared<NavMeshContent>();
    content->settings = s;
    content->bounds = bounds;
    content->tilesX = tw;
    content->tilesZ = th;
    // The cache keeps plain pointers to these three helpers, so the content owns them and they
    // must live as long as the cache.
    content->alloc = std::make_unique<dtTileCacheAlloc>();
    content->compressor = std::make_unique<RawCompressor>();
    content->process = std::make_unique<WalkableFlags>();

    dtTileCacheParams tcp{};
    dtVcopy(tcp.orig, bmin);
    tcp.cs = cfg.cs;
    tcp.ch = cfg.ch;
    tcp.width = cfg.tileSize;
    tcp.height = cfg.tileSize;
    tcp.walkableHeight = s.agentHeight;
    tcp.walkableRadius = s.agentRadius;
    tcp.walkableClimb = s.agentClimb;
    tcp.maxSimplificationError = cfg.maxSimplificationError;
    // A total for the whole volume, not a limit per tile: a tile with many floors may use the room
    // that flatter tiles leave.
    tcp.maxTiles = tw * th * kExpectedLayersPerTile;
    tcp.maxObstacles = s.maxObstacles;
    content->cache.reset(dtAllocTileCache());
    if (!content->cache ||
        dtStatusFailed(content->cache->init(&tcp, content->alloc.get(), content->compressor.get(), content->process.get())))
        return fail("the tile cache could not be made");

    dtNavMeshParams mp{};
    // Origin and tile size must match those of the cache, or the mesh tiles it builds would land
    // in the wrong place.
    dtVcopy(mp.orig, bmin);
    mp.tileWidth = float(cfg.tileSize) * cfg.cs;
    mp.tileHeight = float(cfg.tileSize) * cfg.cs;
    mp.maxTiles = int(slots);
    mp.maxPolys = 1 << polyBits;
    content->mesh.reset(dtAllocNavMesh());
    if (!content->mesh || dtStatusFailed(content->mesh->init(&mp))) return fail("the navigation mesh could not be made");
    content->query.reset(dtAllocNavMeshQuery());
    // The number is the size of the search's node pool; a search that uses it up ends with a
    // partial path.
    if (!content->query || dtStatusFailed(content->query->init(content->mesh.get(), 4096)))
        return fail("the navigation query could not be made");

    // Which triangles can walk: the source's area and the slope.
    const int nv = geometry.vertexCount(), nt = geometry.triangleCount();
    // Everything starts as not walkable, and Recast marks only the triangles that are flat enough.
    // The loop below then takes the mark away again where the source forbids walking, however flat
    // the triangle is.
    std::vector<unsigned char> walkable(size_t(nt), 0);
    rcContext ctx(false);
    if (nt > 0) rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, geometry.vertices.data(), nv, geometry.triangles.data(), nt, walkable.data());
    for (int i = 0; i < nt; ++i)
        if (!geometry.areas[size_t(i)]) walkable[size_t(i)] = RC_NULL_AREA;

    // Triangles by tile (with the border), from their extent on the ground plane.
    const float tileWorld = float(cfg.tileSize) * cfg.cs, border = float(cfg.borderSize) * cfg.cs;
    std::vector<std::vector<int>> buckets(size_t(tw * th));
    for (int t = 0; t < nt; ++t) {
        float x0 = 1e30f, x1 = -1e30f, z0 = 1e30f, z1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
        for (int k = 0; k < 3; ++k) {
            const float* v = &geometry.vertices[size_t(geometry.triangles[size_t(t * 3 + k)]) * 3];
            x0 = std::min(x0, v[0]), x1 = std::max(x1, v[0]);
            y0 = std::min(y0, v[1]), y1 = std::max(y1, v[1]);
            z0 = std::min(z0, v[2]), z1 = std::max(z1, v[2]);
        }
        // Triangles wholly above or below the volume are dropped; those that cross its top or
        // bottom stay in.
        if (y1 < bmin[1] || y0 > bmax[1]) continue;
        // Widening by the border puts a triangle near a seam into both tiles. With tiles of 12.8,
        // a border of 1.2 and the origin at 0, an extent of 12 to 12.5 gives floor(10.8 / 12.8) =
        // 0 to floor(13.7 / 12.8) = 1. Clamping leaves an empty range for a triangle outside the
        // volume, so it enters no bucket.
        const int ax = std::max(0, int(std::floor((x0 - border - bmin[0]) / tileWorld)));
        const int bx = std::min(tw - 1, int(std::floor((x1 + border - bmin[0]) / tileWorld)));
        const int az = std::max(0, int(std::floor((z0 - border - bmin[2]) / tileWorld)));
        const int bz = std::min(th - 1, int(std::floor((z1 + border - bmin[2]) / tileWorld)));
        for (int z = az; z <= bz; ++z)
            for (int x = ax; x <= bx; ++x) buckets[size_t(z * tw + x)].push_back(t);
    }

    std::vector<int> tris;
    std::vector<unsigned char> areas;
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx) {
            const auto& bucket = buckets[size_t(ty * tw + tx)];
            // Without triangles there are no layers to store, and the final pass finds nothing to
            // build for this tile.
            if (bucket.empty()) continue;
            rcConfig tcfg = cfg;
            // The bounds include the border, to agree with the width in cells. With the same
            // sizes, tile 1 runs from 11.6 to 26.8, which is 76 cells of 0.2.
            tcfg.bmin[0] = bmin[0] + float(tx) * tileWorld - border;
            tcfg.bmin[1] = bmin[1];
            tcfg.bmin[2] = bmin[2] + float(ty) * tileWorld - border;
            tcfg.bmax[0] = bmin[0] + float(tx + 1) * tileWorld + border;
            tcfg.bmax[1] = bmax[1];
            tcfg.bmax[2] = bmin[2] + float(ty + 1) * tileWorld + border;
            tris.clear();
            areas.clear();
            for (int t : bucket) {
                // Only the indices are copied. They still refer to the full vertex array, which is
                // why that array is passed whole to the rasteriser.
                tris.insert(tris.end(), geometry.triangles.begin() + t * 3, geometry.triangles.begin() + t * 3 + 3);
                areas.push_back(walkable[size_t(t)]);
            }
            RecastPtr<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
            if (!rcCreateHeightfield(&ctx, *solid, tcfg.width, tcfg.height, tcfg.bmin, tcfg.bmax, tcfg.cs, tcfg.ch))
                return fail("out of memory for a tile's heightfield");
            if (!rcRasterizeTriangles(&ctx, geometry.vertices.data(), nv, tris.data(), areas.data(), int(areas.size()), *solid,
                                      tcfg.walkableClimb))
                return fail("a tile's triangles could not be rasterised");
            // This filter comes first because it makes spans walkable again, such as kerbs and
            // steps within the climb. The two after it take walkability away at ledges and under
            // low ceilings, and running it later could undo their work.
            rcFilterLowHangingWalkableObstacles(&ctx, tcfg.walkableClimb, *solid);
            rcFilterLedgeSpans(&ctx, tcfg.walkableHeight, tcfg.walkableClimb, *solid);
            rcFilterWalkableLowHeightSpans(&ctx, tcfg.walkableHeight, *solid);
            RecastPtr<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
            if (!rcBuildCompactHeightfield(&ctx, tcfg.walkableHeight, tcfg.walkableClimb, *solid, *chf))
                return fail("out of memory for a tile's compact heightfield");
            // Pulls the walkable area back from walls and edges by the agent's radius, so the
            // agent's centre can follow the rim of the mesh without its body overlapping them.
            if (!rcErodeWalkableArea(&ctx, tcfg.walkableRadius, *chf)) return fail("a tile could not be eroded");
            RecastPtr<rcHeightfieldLayerSet, rcFreeHeightfieldLayerSet> lset(rcAllocHeightfieldLayerSet());
            // Splits the tile into layers without overlapping floors and cuts the border off
            // again, since it was needed only for the filters and the erosion.
            if (!rcBuildHeightfieldLayers(&ctx, *chf, tcfg.borderSize, tcfg.walkableHeight, *lset))
                return fail("a tile's layers could not be built");
            // Layers past the limit are left out without failing the build.
            const int layers = std::min(lset->nlayers, kMaxLayersPerTile);
            for (int i = 0; i < layers; ++i) {
                const rcHeightfieldLayer& layer = lset->layers[i];
                dtTileCacheLayerHeader header{};
                header.magic = DT_TILECACHE_MAGIC;
                header.version = DT_TILECACHE_VERSION;
                header.tx = tx;
                // Detour's second tile coordinate runs along the world's z axis.
                header.ty = ty;
                header.tlayer = i;
                dtVcopy(header.bmin, layer.bmin);
                dtVcopy(header.bmax, layer.bmax);
                // The narrowing loses nothing, because Validate keeps a tile with its borders
                // within 255 cells.
                header.width = (unsigned char)layer.width;
                header.height = (unsigned char)layer.height;
                header.minx = (unsigned char)layer.minx;
                header.maxx = (unsigned char)layer.maxx;
                header.miny = (unsigned char)layer.miny;
                header.maxy = (unsigned char)layer.maxy;
                header.hmin = (unsigned short)layer.hmin;
                header.hmax = (unsigned short)layer.hmax;
                unsigned char* data = nullptr;
                int size = 0;
                if (dtStatusFailed(dtBuildTileCacheLayer(content->compressor.get(), &header, layer.heights, layer.areas,
                                                         layer.cons, &data, &size)))
                    return fail("a tile layer could not be stored");
                // With this flag the cache takes over data and frees it, but only when the tile
                // was added. On failure the buffer still belongs to this function and has to be
                // freed here.
                if (dtStatusFailed(content->cache->addTile(data, size, DT_COMPRESSEDTILE_FREE_DATA, nullptr))) {
                    dtFree(data);
                    return fail("the volume has more floors than the mesh holds");
                }
            }
        }
    // Turns the stored layers into mesh tiles, with WalkableFlags setting the flags of their
    // polygons. The polygon count has to wait until this pass is done.
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx) content->cache->buildNavMeshTilesAt(tx, ty, content->mesh.get());
    content->polygons = content->CountPolygons();
    return content;
}

}  // namespace detail
}  // namespace velde
