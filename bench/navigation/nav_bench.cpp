// Navigation builds, path queries and agent steps against Recast's and Detour's own calls on
// the same geometry.
//
//   Build            NavMeshBuilder::BuildNavMeshData (meshes read, triangles by tile, the
//                    tiled build)                 vs  RecastBuild   the same Recast, tile-cache
//                                                                   and Detour calls on ready
//                                                                   triangles, every tile
//                                                                   reading every triangle
//   CollectGeometry  the meshes read into triangles: what Build adds before Recast's calls
//   Paths            1,000 NavMesh::CalculatePath vs  DetourPaths   findNearestPoly x 2,
//                                                                   findPath, findStraightPath
//   FixedStep/500    a fixed step of 500 agents (carving, placement checks, crowd, braking,
//                    transforms)                  vs  CrowdUpdate   dtCrowd::update alone

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/nav_build.h"
#include "engine/navigation/navigation.h"
#include "engine/render/mesh.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <Recast.h>

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include <memory>
#include <random>

namespace velde {
namespace {

// Measures the engine's navigation code and the direct library calls on inputs made from fixed
// seeds, so the two sides of a pair face the same work. The build benchmarks read one shared level
// and make a fresh mesh in each pass. The path and agent benchmarks first build and register a
// mesh from that level, outside the timed loop, and the library side then works on the mesh inside
// that same data. Counters for polygons, complete paths and placed agents show whether both sides
// of a pair did comparable work, so read them before comparing times.
struct Scene {
    // The engine's unique_ptr takes ownership of this clock, and the raw pointer stays only to
    // advance it. It must be declared before engine, whose initialiser reads it.
    ManualClock* clock = new ManualClock;
    Engine engine{std::unique_ptr<Clock>(clock)};
};

// A 200 x 200 m ground of 100 x 100 quads and 400 boxes of varied sizes standing on it.
struct Level {
    // The build sources hold raw pointers to these two meshes, so the meshes must live as long as
    // the sources are used.
    std::unique_ptr<Mesh> ground = std::make_unique<Mesh>("Ground");
    std::unique_ptr<Mesh> cube = std::make_unique<Mesh>("Cube");
    std::vector<NavMeshBuildSource> sources;
    NavMeshBounds bounds{{0, 5, 0}, {200, 30, 200}};

    Level() {
        const int n = 100;
        ground->submeshes.resize(1);
        for (int z = 0; z <= n; ++z)
            for (int x = 0; x <= n; ++x) ground->vertices.push_back({-100.0f + 2.0f * x, 0.0f, -100.0f + 2.0f * z});
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) {
                // Rows hold n + 1 vertices, so the first quad has a = 0, b = 1, c = 101, d = 102.
                // Both triangles wind so that the cross product of their edges points up, (0, 4,
                // 0) here; Recast's slope test reads that normal, and the reverse order would make
                // the ground unwalkable.
                const uint32_t a = uint32_t(z * (n + 1) + x), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
                ground->submeshes[0].insert(ground->submeshes[0].end(), {a, c, d, a, d, b});
            }
        const Mesh* builtin = BuiltinMesh("Cube");
        cube->vertices = builtin->vertices;
        cube->submeshes = builtin->submeshes;
        NavMeshBuildSource g;
        g.sourceObject = ground.get();
        sources.push_back(g);
        // The fixed seed repeats the layout on each run. The standard leaves the distributions'
        // mapping to the library, so polygon counts are comparable only within one toolchain.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> at(-95.0f, 95.0f), size(1.0f, 6.0f), height(0.5f, 4.0f);
        for (int i = 0; i < 400; ++i) {
            NavMeshBuildSource s;
            s.sourceObject = cube.get();
            const glm::vec3 sz(size(rng), height(rng), size(rng));
            // Scaling applies first, then the move. For a unit cube centred on its origin, a
            // height of 3 puts the centre at y = 1.5 and the base at y = 0.
            s.transform = glm::translate(glm::mat4(1.0f), {at(rng), sz.y * 0.5f, at(rng)}) * glm::scale(glm::mat4(1.0f), sz);
            sources.push_back(s);
        }
    }
};

// Built on the first call and then shared. The benchmarks reach it before their loops, so making
// the level is not timed.
Level& TheLevel() {
    static Level level;
    return level;
}

// ------------------------------------------------------------------------------- builds

void Build(benchmark::State& state) {
    Scene scene;
    Level& level = TheLevel();
    const NavMeshBuildSettings settings;
    int polygons = 0;
    for (auto _ : state) {
        // The data is destroyed at the end of each pass, so freeing it is timed too, as it is in
        // RecastBuild.
        auto data = NavMeshBuilder::BuildNavMeshData(settings, level.sources, level.bounds);
        polygons = data->polygonCount();
        benchmark::DoNotOptimize(data);
    }
    state.counters["polygons"] = polygons;
}
BENCHMARK(Build)->Unit(benchmark::kMillisecond);

// The part of Build before Recast's calls: the meshes read into world-space triangles.
void CollectGeometry(benchmark::State& state) {
    Level& level = TheLevel();
    for (auto _ : state) benchmark::DoNotOptimize(detail::CollectGeometry(level.sources));
}
BENCHMARK(CollectGeometry)->Unit(benchmark::kMillisecond);

// The same pipeline in Recast's, the tile cache's and Detour's own calls, as their samples
// write it: every tile rasterises every triangle (Recast clips what lies outside).
void RecastBuild(benchmark::State& state) {
    Level& level = TheLevel();
    const NavMeshBuildSettings s;
    const detail::NavGeometry geometry = detail::CollectGeometry(level.sources);
    const int nv = geometry.vertexCount(), nt = geometry.triangleCount();
    int polygons = 0;
    for (auto _ : state) {
        // False turns off Recast's logging and timers, which would otherwise add to the measured
        // time.
        rcContext ctx(false);
        rcConfig cfg{};
        cfg.cs = s.voxelSize;
        cfg.ch = s.voxelHeight;
        cfg.walkableSlopeAngle = s.agentSlope;
        // Height and radius round up and climb rounds down, so voxel rounding cannot let an agent
        // through a lower gap, closer to a wall or up a higher step than set. A radius of 0.5 with
        // 0.2 cells becomes 3 cells.
        cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
        cfg.walkableClimb = int(std::floor(s.agentClimb / cfg.ch));
        cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
        cfg.tileSize = s.tileSize;
        // The margin lets filtering and erosion at a tile's edge see the neighbouring geometry.
        // With a radius of 3 cells and a tile of 64, the border is 6 and the grid is 76 cells
        // wide.
        cfg.borderSize = cfg.walkableRadius + 3;
        cfg.width = cfg.height = cfg.tileSize + 2 * cfg.borderSize;
        const glm::vec3 lo = level.bounds.min(), hi = level.bounds.max();
        const float bmin[3] = {lo.x, lo.y, lo.z}, bmax[3] = {hi.x, hi.y, hi.z};
        int gw, gh;
        rcCalcGridSize(bmin, bmax, cfg.cs, &gw, &gh);
        // Rounds up so a partial tile still covers the far edge: 1000 cells in tiles of 64 give
        // 1063 / 64 = 16 tiles.
        const int tw = (gw + cfg.tileSize - 1) / cfg.tileSize, th = (gh + cfg.tileSize - 1) / cfg.tileSize;
        // Zero is Recast's unwalkable area. The marking call writes only the triangles that pass
        // the slope test, so the rest must start at zero; they are still rasterised, as obstacles.
        std::vector<unsigned char> areas(size_t(nt), 0);
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, geometry.vertices.data(), nv, geometry.triangles.data(), nt,
                                areas.data());
        // The cache keeps pointers to these three objects, so they must outlive the
        // dtFreeTileCache call at the end of the pass.
        detail::RawCompressor comp;
        detail::WalkableFlags proc;
        dtTileCacheAlloc alloc;
        dtTileCacheParams tcp{};
        dtVcopy(tcp.orig, bmin);
        tcp.cs = cfg.cs;
        tcp.ch = cfg.ch;
        tcp.width = tcp.height = cfg.tileSize;
        // The tile cache takes these in world units, unlike the cell counts in cfg.
        tcp.walkableHeight = s.agentHeight;
        tcp.walkableRadius = s.agentRadius;
        tcp.walkableClimb = s.agentClimb;
        tcp.maxSimplificationError = 1.3f;
        tcp.maxTiles = tw * th * 4;
        tcp.maxObstacles = s.maxObstacles;
        dtTileCache* cache = dtAllocTileCache();
        cache->init(&tcp, &alloc, &comp, &proc);
        dtNavMeshParams mp{};
        dtVcopy(mp.orig, bmin);
        mp.tileWidth = mp.tileHeight = float(cfg.tileSize) * cfg.cs;
        // With 32-bit polygon references, tile and polygon indices share the bits with a salt that
        // needs at least 10. Here 11 + 11 leaves exactly 10, so raising either limit makes the
        // mesh's init fail.
        mp.maxTiles = 1 << 11;
        mp.maxPolys = 1 << 11;
        dtNavMesh* mesh = dtAllocNavMesh();
        mesh->init(&mp);
        const float tileWorld = float(cfg.tileSize) * cfg.cs, border = float(cfg.borderSize) * cfg.cs;
        for (int ty = 0; ty < th; ++ty)
            for (int tx = 0; tx < tw; ++tx) {
                // Each tile's box grows by the border on its four sides. From an origin of 0, with
                // 12.8 m tiles and a 1.2 m border, tile 1 spans 11.6 to 26.8.
                rcConfig t = cfg;
                t.bmin[0] = bmin[0] + float(tx) * tileWorld - border;
                t.bmin[1] = bmin[1];
                t.bmin[2] = bmin[2] + float(ty) * tileWorld - border;
                t.bmax[0] = bmin[0] + float(tx + 1) * tileWorld + border;
                t.bmax[1] = bmax[1];
                t.bmax[2] = bmin[2] + float(ty + 1) * tileWorld + border;
                rcHeightfield* solid = rcAllocHeightfield();
                rcCreateHeightfield(&ctx, *solid, t.width, t.height, t.bmin, t.bmax, t.cs, t.ch);
                rcRasterizeTriangles(&ctx, geometry.vertices.data(), nv, geometry.triangles.data(), areas.data(), nt, *solid,
                                     t.walkableClimb);
                // This filter makes low steps walkable again, so it must run before the next two,
                // which take walkability away; run later, it could undo the ledge filter's result.
                rcFilterLowHangingWalkableObstacles(&ctx, t.walkableClimb, *solid);
                rcFilterLedgeSpans(&ctx, t.walkableHeight, t.walkableClimb, *solid);
                rcFilterWalkableLowHeightSpans(&ctx, t.walkableHeight, *solid);
                rcCompactHeightfield* chf = rcAllocCompactHeightfield();
                rcBuildCompactHeightfield(&ctx, t.walkableHeight, t.walkableClimb, *solid, *chf);
                rcFreeHeightField(solid);
                // Erosion takes the agent's radius off the walkable area here, so later path
                // corners can be followed by the agent's centre.
                rcErodeWalkableArea(&ctx, t.walkableRadius, *chf);
                rcHeightfieldLayerSet* lset = rcAllocHeightfieldLayerSet();
                // A cache layer holds one height per cell, so floors above one another are split
                // into separate layers, and one tile can yield several. The border is dropped
                // here.
                rcBuildHeightfieldLayers(&ctx, *chf, t.borderSize, t.walkableHeight, *lset);
                rcFreeCompactHeightfield(chf);
                for (int i = 0; i < lset->nlayers; ++i) {
                    const rcHeightfieldLayer& layer = lset->layers[i];
                    dtTileCacheLayerHeader header{};
                    header.magic = DT_TILECACHE_MAGIC;
                    header.version = DT_TILECACHE_VERSION;
                    header.tx = tx;
                    header.ty = ty;
                    header.tlayer = i;
                    dtVcopy(header.bmin, layer.bmin);
                    dtVcopy(header.bmax, layer.bmax);
                    // These header fields are one byte each, so the tile size must stay at 255
                    // cells or less; 256 would wrap to 0.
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
                    dtBuildTileCacheLayer(&comp, &header, layer.heights, layer.areas, layer.cons, &data, &size);
                    // The flag hands the buffer to the cache, which frees it with the tile, so it
                    // must not be freed here as well.
                    cache->addTile(data, size, DT_COMPRESSEDTILE_FREE_DATA, nullptr);
                }
                rcFreeHeightfieldLayerSet(lset);
            }
        // Each mesh tile is linked, as it is added, to the neighbours already present, so the
        // order of the tiles does not matter.
        for (int ty = 0; ty < th; ++ty)
            for (int tx = 0; tx < tw; ++tx) cache->buildNavMeshTilesAt(tx, ty, mesh);
        polygons = 0;
        // The cast selects the public const overload of getTile. Unused slots have a null header
        // and are skipped.
        for (int i = 0; i < mesh->getMaxTiles(); ++i)
            if (const dtMeshTile* tile = static_cast<const dtNavMesh*>(mesh)->getTile(i); tile && tile->header)
                polygons += tile->header->polyCount;
        dtFreeTileCache(cache);
        dtFreeNavMesh(mesh);
    }
    state.counters["polygons"] = polygons;
}
BENCHMARK(RecastBuild)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------------------- paths

struct Endpoints {
    std::vector<std::pair<glm::vec3, glm::vec3>> pairs;
    // Seed 9 gives Paths and DetourPaths the same 1,000 pairs, and the range keeps them 2 m inside
    // the ground's edge.
    Endpoints() {
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> at(-98.0f, 98.0f);
        for (int i = 0; i < 1000; ++i) pairs.push_back({{at(rng), 0, at(rng)}, {at(rng), 0, at(rng)}});
    }
};

// Order matters: the engine is made before the mesh is registered and, as members are destroyed in
// reverse, outlives both the instance and the data.
struct Registered {
    Scene scene;
    std::unique_ptr<NavMeshData> data;
    NavMeshDataInstance instance;
    Registered() {
        data = NavMeshBuilder::BuildNavMeshData({}, TheLevel().sources, TheLevel().bounds);
        instance = NavMesh::AddNavMeshData(data.get());
    }
};

void Paths(benchmark::State& state) {
    Registered r;
    const Endpoints e;
    int complete = 0;
    for (auto _ : state) {
        // Reset in each pass, so the counter is out of 1,000 however many passes run.
        complete = 0;
        NavMeshPath path;
        for (const auto& [a, b] : e.pairs) {
            NavMesh::CalculatePath(a, b, NavMesh::kAllAreas, path);
            complete += path.status == NavMeshPathStatus::PathComplete;
        }
        benchmark::DoNotOptimize(complete);
    }
    state.counters["complete"] = complete;
}
BENCHMARK(Paths)->Unit(benchmark::kMillisecond);

void DetourPaths(benchmark::State& state) {
    Registered r;
    const Endpoints e;
    dtNavMeshQuery* q = dtAllocNavMeshQuery();
    q->init(r.data->content()->mesh.get(), 4096);
    dtQueryFilter filter;
    // The filter accepts only polygons that have bit 0 among their flags.
    filter.setIncludeFlags(1);
    const float ext[3] = {1, 2, 1};
    std::vector<dtPolyRef> polys(1024);
    std::vector<float> corners(512 * 3);
    int complete = 0;
    for (auto _ : state) {
        complete = 0;
        for (const auto& [a, b] : e.pairs) {
            dtPolyRef s = 0, t = 0;
            float sp[3], tp[3];
            q->findNearestPoly(&a.x, ext, &filter, &s, sp);
            q->findNearestPoly(&b.x, ext, &filter, &t, tp);
            // A reference stays 0 when no polygon lies within the search box; such a pair is
            // skipped and not counted as complete.
            if (!s || !t) continue;
            int n = 0, m = 0;
            q->findPath(s, t, sp, tp, &filter, polys.data(), &n, 1024);
            if (n <= 0) continue;
            q->findStraightPath(sp, tp, polys.data(), n, corners.data(), nullptr, nullptr, &m, 512, 0);
            // findPath also succeeds with a partial path that ends at the reachable polygon
            // nearest the goal, so only a path whose last polygon is the goal's counts.
            complete += polys[size_t(n - 1)] == t;
        }
        benchmark::DoNotOptimize(complete);
    }
    dtFreeNavMeshQuery(q);
    state.counters["complete"] = complete;
}
BENCHMARK(DetourPaths)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------------------- agents

std::vector<glm::vec3> Spots(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> at(-95.0f, 95.0f);
    std::vector<glm::vec3> out;
    for (int i = 0; i < n; ++i) out.push_back({at(rng), 0, at(rng)});
    return out;
}

// Every agent gets a new far destination every 500 steps, so the crowd keeps walking.
void FixedStep(benchmark::State& state) {
    Registered r;
    const int n = int(state.range(0));
    // Eight goals per agent: with 500 agents, round 1 gives agent 3 goal 503, and round 8 wraps
    // back to goal 0.
    const auto starts = Spots(n, 1), goals = Spots(n * 8, 2);
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < n; ++i) {
        SceneObject* o = SceneObject::Create("a");
        // Set before the component is added, so the agent is created with its object already at
        // the start point.
        o->transform()->SetPosition(starts[size_t(i)]);
        agents.push_back(o->AddComponent<NavMeshAgent>());
    }
    int64_t step = 0, round = 0;
    for (auto _ : state) {
        // The test reads step before the increment, so the first pass already sets destinations.
        // Their cost is timed and spread over the steps that follow.
        if (step++ % 500 == 0) {
            for (int i = 0; i < n; ++i) agents[size_t(i)]->SetDestination(goals[size_t((round * n + i) % (n * 8))]);
            ++round;
        }
        r.scene.clock->Advance(0.02);
        r.scene.engine.RunFrame();
    }
    int placed = 0;
    for (auto* a : agents) placed += a->isOnNavMesh();
    state.counters["placed"] = placed;
}
BENCHMARK(FixedStep)->Arg(500)->Unit(benchmark::kMicrosecond);

void CrowdUpdate(benchmark::State& state) {
    Registered r;
    const int n = int(state.range(0));
    const auto starts = Spots(n, 1), goals = Spots(n * 8, 2);
    dtCrowd* crowd = dtAllocCrowd();
    // Room for 1024 agents; addAgent returns -1 beyond that, so a larger argument needs a larger
    // limit here.
    crowd->init(1024, 2.0f, r.data->content()->mesh.get());
    crowd->getEditableFilter(0)->setIncludeFlags(1);
    // The steering the engine's high quality uses.
    dtObstacleAvoidanceParams high = *crowd->getObstacleAvoidanceParams(0);
    high.velBias = 0.5f;
    high.adaptiveDivs = 7;
    high.adaptiveRings = 3;
    high.adaptiveDepth = 3;
    // Slot 3 must match obstacleAvoidanceType below, or the agents steer by another preset.
    crowd->setObstacleAvoidanceParams(3, &high);
    const dtNavMeshQuery* q = crowd->getNavMeshQuery();
    dtCrowdAgentParams p{};
    p.radius = 0.5f;
    p.height = 2.0f;
    p.maxAcceleration = 8.0f;
    p.maxSpeed = 3.5f;
    p.collisionQueryRange = 6.0f;
    p.pathOptimizationRange = 15.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_OBSTACLE_AVOIDANCE;
    p.obstacleAvoidanceType = 3;
    const float ext[3] = {1, 2, 1};
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) {
        dtPolyRef ref;
        float at[3];
        q->findNearestPoly(&starts[size_t(i)].x, ext, crowd->getFilter(0), &ref, at);
        // Starts with no polygon nearby are dropped, so ids can be shorter than n and its indices
        // need not match those of starts.
        if (ref) ids.push_back(crowd->addAgent(at, &p));
    }
    int64_t step = 0, round = 0;
    for (auto _ : state) {
        if (step++ % 500 == 0) {
            for (size_t i = 0; i < ids.size(); ++i) {
                dtPolyRef ref;
                float at[3];
                q->findNearestPoly(&goals[size_t((round * n + int64_t(i)) % (n * 8))].x, ext, crowd->getFilter(0), &ref, at);
                // An agent whose new goal finds no polygon keeps its earlier target.
                if (ref) crowd->requestMoveTarget(ids[i], ref, at);
            }
            ++round;
        }
        crowd->update(0.02f, nullptr);
    }
    state.counters["placed"] = double(ids.size());
    dtFreeCrowd(crowd);
}
BENCHMARK(CrowdUpdate)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velde
