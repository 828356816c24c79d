#pragma once
// Internal to the navigation module (and its benchmarks): the geometry a build reads, the
// tiled build itself, and the built mesh with its tile cache.

#include "engine/navigation/navigation.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>

#include <memory>
#include <string>
#include <vector>

namespace velde::detail {

// World-space triangles: three floats per vertex, three indices per triangle, one area byte
// per triangle (Recast's walkable area or none).
struct NavGeometry {
    std::vector<float> vertices;
    std::vector<int> triangles;
    std::vector<unsigned char> areas;
    int vertexCount() const { return int(vertices.size() / 3); }
    int triangleCount() const { return int(triangles.size() / 3); }
};

// The triangles of the sources (on the main thread: meshes are read here); sources without a
// mesh are skipped.
NavGeometry CollectGeometry(const std::vector<NavMeshBuildSource>& sources);

// Layers are stored as they are: the tile cache keeps them in memory only.
struct RawCompressor final : dtTileCacheCompressor {
    int maxCompressedSize(int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, int bufferSize, unsigned char* compressed, int maxCompressedSize,
                      int* compressedSize) override;
    dtStatus decompress(const unsigned char* compressed, int compressedSize, unsigned char* buffer, int maxBufferSize,
                        int* bufferSize) override;
};

// Walkable polygons of rebuilt tiles: area 0, flag 1.
struct WalkableFlags final : dtTileCacheMeshProcess {
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override;
};

inline constexpr unsigned short kWalkableFlag = 1;

struct NavMeshDeleter {
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
    void operator()(dtTileCache* c) const { dtFreeTileCache(c); }
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

// A built mesh: the tiles' layers in the tile cache and the Detour mesh made from them. Built
// on a worker, then used only on the main thread.
struct NavMeshContent {
    NavMeshBuildSettings settings;
    NavMeshBounds bounds;
    // The tile cache keeps pointers to these three.
    std::unique_ptr<dtTileCacheAlloc> alloc;
    std::unique_ptr<RawCompressor> compressor;
    std::unique_ptr<WalkableFlags> process;
    std::unique_ptr<dtTileCache, NavMeshDeleter> cache;
    std::unique_ptr<dtNavMesh, NavMeshDeleter> mesh;
    std::unique_ptr<dtNavMeshQuery, NavMeshDeleter> query;
    int tilesX = 0, tilesZ = 0;
    int polygons = 0;

    // Rebuilds tiles touched by obstacle changes until none is left (bounded); true when the
    // mesh changed.
    bool UpdateObstacles();
    int CountPolygons() const;
};

// The whole tiled build. Null (with the reason) for invalid settings or an empty volume; a
// volume without walkable geometry gives a mesh without polygons.
std::shared_ptr<NavMeshContent> BuildContent(const NavGeometry& geometry, const NavMeshBuildSettings& settings,
                                             const NavMeshBounds& bounds, std::string* error);

}  // namespace velde::detail
