/*
 * Runs the navigation of one engine: registered meshes, the agents walking on them and the
 * obstacles cut into them. A step takes over newly built contents, cuts changed obstacles, puts
 * down agents that are new, moved or lost, advances a Detour crowd per surface and writes
 * positions back to the transforms. An agent's slot names its surface and its index in that
 * surface's crowd, so it must be cleared before either goes. Path and position queries call Sync
 * first and so see new contents without waiting for a step.
 */
#include "engine/navigation/nav_world.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/io/worker_pool.h"

#include <DetourCommon.h>

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace velde::detail {

namespace {

// Sizes of the result buffers: a route with more polygons or corners than this is cut short, not
// refused.
constexpr int kMaxPathPolys = 1024;
constexpr int kMaxCorners = 512;
// An agent this close to its path's end stands on it.
constexpr float kArrival = 0.02f;

// Weak entries, so the table does not keep a world alive. An engine made later at the address of
// an old one finds an expired entry and gets a fresh world.
std::unordered_map<Engine*, std::weak_ptr<NavigationWorld>>& Worlds() {
    static std::unordered_map<Engine*, std::weak_ptr<NavigationWorld>> worlds;
    return worlds;
}

glm::vec3 ToGlm(const float* v) { return {v[0], v[1], v[2]}; }

// Every polygon of the mesh (area mask -1 is all areas).
dtQueryFilter AllAreas() {
    dtQueryFilter f;
    f.setIncludeFlags(kWalkableFlag);
    f.setExcludeFlags(0);
    return f;
}

// Half sizes of the search box: a radius of 0.5 and a height of 2 reach 1 sideways and 2 up and
// down.
glm::vec3 QueryExtents() {
    const NavMeshBuildSettings s = NavMesh::GetSettingsByID(0);
    return {s.agentRadius * 2.0f, s.agentHeight, s.agentRadius * 2.0f};
}

// The straight path from start along the polygons to end.
void StraightPath(const dtNavMeshQuery& q, const float* start, const float* end, const dtPolyRef* polys, int npolys,
                  std::vector<glm::vec3>& out) {
    out.clear();
    if (npolys <= 0) return;
    std::vector<float> verts(size_t(kMaxCorners) * 3);
    int n = 0;
    // The status is not read: n stays 0 when Detour refuses the input, and out is then left empty.
    q.findStraightPath(start, end, polys, npolys, verts.data(), nullptr, nullptr, &n, kMaxCorners, 0);
    for (int i = 0; i < n; ++i) out.push_back(ToGlm(&verts[size_t(i) * 3]));
}

// Zero degrees faces +z and 90 faces +x, hence x before z in atan2.
float YawTowards(const glm::vec3& v) { return glm::degrees(std::atan2(v.x, v.z)); }

// Exact comparison is enough: both sides come from ParamsOf, which gives identical floats for
// unchanged settings.
bool SameParams(const dtCrowdAgentParams& a, const dtCrowdAgentParams& b) {
    return a.radius == b.radius && a.height == b.height && a.maxAcceleration == b.maxAcceleration &&
           a.maxSpeed == b.maxSpeed && a.collisionQueryRange == b.collisionQueryRange &&
           a.pathOptimizationRange == b.pathOptimizationRange && a.separationWeight == b.separationWeight &&
           a.updateFlags == b.updateFlags && a.obstacleAvoidanceType == b.obstacleAvoidanceType &&
           a.queryFilterType == b.queryFilterType;
}

}  // namespace

std::shared_ptr<NavigationWorld> NavigationWorld::Get(bool create) {
    Engine* engine = Engine::Current();
    if (!engine) return nullptr;
    auto& worlds = Worlds();
    if (auto it = worlds.find(engine); it != worlds.end())
        if (auto world = it->second.lock()) return world;
    if (!create) return nullptr;
    std::erase_if(worlds, [](const auto& entry) { return entry.second.expired(); });
    auto world = std::make_shared<NavigationWorld>(engine);
    worlds[engine] = world;
    // The hook owns the world: it goes with the engine. The worker's completions come back in
    // the pump at the start of a frame.
    engine->AddFixedStepHook([world] { world->Step(static_cast<float>(Time::fixedDeltaTime())); },
                             Engine::FixedStepPhase::Navigation);
    // Held weakly, so the pump does not keep the world alive and does nothing once it has gone.
    std::weak_ptr<NavigationWorld> weak = world;
    world->pump_ = engine->AddPump([weak] {
        if (auto w = weak.lock(); w && w->workers_) w->workers_->RunCompletions();
    });
    return world;
}

NavigationWorld::NavigationWorld(Engine* engine) : engine_(engine) {}

NavigationWorld::~NavigationWorld() {
    // Builds still running are dropped with the pool.
    workers_.reset();
    // Components can outlive the world. A slot left behind would make AddAgent and AddObstacle
    // return early and keep them out of a later world.
    for (auto& a : agents_)
        if (a->agent) a->agent->slot_.reset();
    for (auto& o : obstacles_)
        if (o->obstacle) o->obstacle->slot_.reset();
}

// Made on first use, which is why the pump and WaitForBuilds check for a null pool.
io::WorkerPool& NavigationWorld::Workers() {
    if (!workers_) workers_ = std::make_unique<io::WorkerPool>(1, nullptr);
    return *workers_;
}

void NavigationWorld::WaitForBuilds() {
    if (workers_) workers_->WaitUntilIdle();
}

// ---------------------------------------------------------------------------------------
// Registered meshes

int NavigationWorld::AddData(NavMeshData& data) {
    auto s = std::make_unique<Surface>();
    s->id = ++next_id_;
    s->data = &data;
    surfaces_.push_back(std::move(s));
    // Takes over the data's present content at once, so that waiting agents can be placed before
    // the next step.
    Sync();
    return next_id_;
}

Surface* NavigationWorld::Find(int id) {
    for (auto& s : surfaces_)
        if (s->id == id) return s.get();
    return nullptr;
}

bool NavigationWorld::HasData(int id) const {
    for (auto& s : surfaces_)
        if (s->id == id) return true;
    return false;
}

void NavigationWorld::RemoveData(int id) {
    Surface* s = Find(id);
    if (!s) return;
    // Slots hold a raw pointer to the surface and Unplace still uses its crowd, so this comes
    // before the erase. The agents keep their destinations, and Step tries to place them
    // elsewhere.
    for (auto& a : agents_)
        if (a->surface == s) Unplace(*a);
    for (auto& o : obstacles_) o->refs.erase(id);
    std::erase_if(surfaces_, [id](const std::unique_ptr<Surface>& x) { return x->id == id; });
}

void NavigationWorld::ForgetData(const NavMeshData& data) {
    // The ids are gathered first because RemoveData erases from the list being walked. Surfaces
    // whose data has already gone are taken along.
    std::vector<int> ids;
    for (auto& s : surfaces_)
        if (s->data.get() == &data || !s->data) ids.push_back(s->id);
    for (int id : ids) RemoveData(id);
}

void NavigationWorld::Sync() {
    std::vector<int> gone;
    for (auto& sp : surfaces_) {
        Surface& s = *sp;
        NavMeshData* data = s.data.get();
        if (!data) {
            gone.push_back(s.id);
            continue;
        }
        // A build is recognised by its content pointer alone; the same pointer means nothing to
        // do.
        if (data->content() == s.content) continue;
        // A new build: the agents on the old mesh are put down on the new one where they stand,
        // and go on to their destinations; obstacles are cut into it again.
        std::vector<AgentSlot*> moved;
        for (auto& a : agents_)
            if (a->surface == &s) {
                Unplace(*a);
                moved.push_back(a.get());
            }
        for (auto& o : obstacles_) {
            o->refs.erase(s.id);
            // Marking the obstacle as not cut makes the next Carve see a change and cut it again.
            o->cut = false;
        }
        // The crowd refers to the old mesh, so it goes before the content that owns that mesh is
        // let go. With no crowd left, Place makes a new one.
        s.crowd.reset();
        s.capacity = 0;
        s.content = data->content();
        for (AgentSlot* a : moved) Place(*a);
    }
    for (int id : gone) RemoveData(id);
}

// Looks in the box around position on the surfaces of the agent type, or of any type when it is
// negative, and keeps the closest hit. Equal distances go to the surface registered first. Without
// a hit it returns null and leaves ref and point unwritten, so callers must test the result.
Surface* NavigationWorld::Nearest(const glm::vec3& position, const glm::vec3& halfExtents, dtPolyRef* ref, glm::vec3* point,
                                  int agentTypeID) {
    Surface* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    const dtQueryFilter filter = AllAreas();
    for (auto& s : surfaces_) {
        if (!s->content || !s->content->query || s->content->polygons == 0) continue;
        if (agentTypeID >= 0 && (!s->data || s->data->agentTypeID() != agentTypeID)) continue;
        dtPolyRef r = 0;
        float nearest[3];
        const float center[3] = {position.x, position.y, position.z};
        const float ext[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
        // Detour reports success with a zero reference when the box holds no polygon, so both are
        // checked.
        if (dtStatusFailed(s->content->query->findNearestPoly(center, ext, &filter, &r, nearest)) || !r) continue;
        const float d = glm::distance(ToGlm(nearest), position);
        if (d < bestDistance) {
            bestDistance = d;
            best = s.get();
            *ref = r;
            *point = ToGlm(nearest);
        }
    }
    return best;
}

bool NavigationWorld::CalculatePath(const glm::vec3& source, const glm::vec3& target, NavMeshPath& path) {
    path.ClearCorners();
    Sync();
    const glm::vec3 ext = QueryExtents();
    dtPolyRef startRef = 0;
    glm::vec3 start;
    Surface* s = Nearest(source, ext, &startRef, &start, 0);
    if (!s) return false;
    dtNavMeshQuery& q = *s->content->query;
    const dtQueryFilter filter = AllAreas();
    dtPolyRef endRef = 0;
    float end[3];
    const float t[3] = {target.x, target.y, target.z}, e[3] = {ext.x, ext.y, ext.z};
    // The target is sought on the surface where the source was found: a path does not lead from
    // one registered mesh to another.
    if (dtStatusFailed(q.findNearestPoly(t, e, &filter, &endRef, end)) || !endRef) return false;
    const float st[3] = {start.x, start.y, start.z};
    std::vector<dtPolyRef> polys(kMaxPathPolys);
    int n = 0;
    // When the target cannot be reached, Detour returns the way to the polygon closest to it, so
    // the last polygon differs from endRef and the path counts as partial. A route too long for
    // the buffer ends the same way.
    q.findPath(startRef, endRef, st, end, &filter, polys.data(), &n, kMaxPathPolys);
    if (n <= 0) return false;
    const bool complete = polys[size_t(n - 1)] == endRef;
    float last[3];
    dtVcopy(last, end);
    // A partial path ends at the point of its last polygon nearest to the target.
    if (!complete) q.closestPointOnPoly(polys[size_t(n - 1)], end, last, nullptr);
    StraightPath(q, st, last, polys.data(), n, path.corners);
    path.status = complete ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
    return true;
}

bool NavigationWorld::SamplePosition(const glm::vec3& position, float maxDistance, glm::vec3* hit) {
    Sync();
    // The negated test turns away NaN as well as zero and negative distances.
    if (!(maxDistance > 0)) return false;
    dtPolyRef ref = 0;
    glm::vec3 point;
    // The search box reaches further at its corners than maxDistance: with 4, a point 3 away in
    // both x and z lies in the box but at distance 4.24, and is refused here.
    if (!Nearest(position, glm::vec3(maxDistance), &ref, &point, 0) || glm::distance(point, position) > maxDistance)
        return false;
    if (hit) *hit = point;
    return true;
}

void NavigationWorld::ForEachMesh(const std::function<void(const dtNavMesh&)>& f) const {
    for (auto& s : surfaces_)
        if (s->content && s->content->mesh) f(*s->content->mesh);
}

void NavigationWorld::ForEachAgentPath(const std::function<void(const NavMeshPath&)>& f) const {
    for (auto& a : agents_)
        if (a->agent && a->surface) {
            // Worked out anew for the call and gone after it, so f must not keep the reference.
            NavMeshPath p = PathOf(*a);
            if (p.corners.size() >= 2) f(p);
        }
}

// ---------------------------------------------------------------------------------------
// Agents

void NavigationWorld::AddAgent(NavMeshAgent& agent) {
    if (agent.slot_) return;
    auto slot = std::make_shared<AgentSlot>();
    slot->agent = &agent;
    agent.slot_ = slot;
    agents_.push_back(slot);
    Sync();
    // May fail when no mesh is near; the slot stays listed and Step tries again.
    Place(*slot);
}

void NavigationWorld::RemoveAgent(NavMeshAgent& agent) {
    // This copy keeps the slot alive while the agent and the list let go of it.
    auto slot = agent.slot_;
    if (!slot) return;
    Unplace(*slot);
    slot->agent = nullptr;
    agent.slot_.reset();
    std::erase(agents_, slot);
}

int NavigationWorld::placedAgentCount() const {
    int n = 0;
    for (auto& a : agents_) n += a->surface != nullptr;
    return n;
}

dtCrowdAgentParams NavigationWorld::ParamsOf(const AgentSlot& slot) const {
    const NavMeshAgent& a = *slot.agent;
    dtCrowdAgentParams p{};
    p.radius = std::max(a.radius, 0.01f);
    p.height = std::max(a.height, 0.01f);
    p.maxAcceleration = std::max(a.acceleration, 0.0f);
    // A speed of zero lets the crowd hold the agent while its target stays, so it can go on once
    // neither flag is set.
    p.maxSpeed = a.isStopped() || slot.braking ? 0.0f : std::max(a.speed, 0.0f);
    // Ranges grow with the radius: 0.5 gives 6 for neighbours and 15 for shortening the path.
    p.collisionQueryRange = p.radius * 12.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.separationWeight = 0.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    const int quality = int(a.obstacleAvoidanceType);
    if (quality > 0) {
        p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
        // Quality 1 to 4 picks preset 0 to 3 as set up in MakeCrowd, and higher values use 3.
        // Quality 0 leaves avoidance off.
        p.obstacleAvoidanceType = (unsigned char)(std::min(quality, 4) - 1);
    }
    p.queryFilterType = 0;
    return p;
}

// Replaces the surface's crowd by one of the given size. Indices belong to the old crowd, so its
// agents are taken out first and placed again at the end, which also requests their destinations
// anew. On failure they stay unplaced and the surface has no crowd; Step then tries again.
bool NavigationWorld::MakeCrowd(Surface& s, int capacity, float maxRadius) {
    // The agents of the old crowd move to the new one.
    std::vector<AgentSlot*> members;
    for (auto& a : agents_)
        if (a->surface == &s) {
            Unplace(*a);
            members.push_back(a.get());
        }
    s.crowd.reset(dtAllocCrowd());
    s.capacity = capacity;
    s.maxRadius = maxRadius;
    if (!s.crowd || !s.crowd->init(capacity, maxRadius, s.content->mesh.get())) {
        Log::Error("Navigation: a crowd of {0} agents could not be made", capacity);
        s.crowd.reset();
        s.capacity = 0;
        return false;
    }
    // Filter 0 is the one that ParamsOf assigns to agents; without this they would walk by
    // Detour's default flags.
    dtQueryFilter* filter = s.crowd->getEditableFilter(0);
    *filter = AllAreas();
    // Low, medium, good and high quality of the steering around others.
    const unsigned char divs[4] = {5, 5, 7, 7}, rings[4] = {2, 2, 2, 3}, depth[4] = {1, 2, 3, 3};
    for (int i = 0; i < 4; ++i) {
        // Presets start from preset 0 and overwrite the same four fields, so the change made to
        // preset 0 in the first round does not reach the others.
        dtObstacleAvoidanceParams p = *s.crowd->getObstacleAvoidanceParams(0);
        p.velBias = 0.5f;
        p.adaptiveDivs = divs[i];
        p.adaptiveRings = rings[i];
        p.adaptiveDepth = depth[i];
        s.crowd->setObstacleAvoidanceParams(i, &p);
    }
    for (AgentSlot* a : members) Place(*a);
    return true;
}

// Does nothing to the crowd for a slot that is not placed, so it may be called twice. The agent's
// destination is kept.
void NavigationWorld::Unplace(AgentSlot& slot) {
    if (slot.surface && slot.surface->crowd && slot.index >= 0) slot.surface->crowd->removeAgent(slot.index);
    slot.surface = nullptr;
    slot.index = -1;
}

bool NavigationWorld::Place(AgentSlot& slot) {
    NavMeshAgent* agent = slot.agent;
    if (!agent) return false;
    // Taken out first, so that the agent does not count against the capacity below.
    Unplace(slot);
    const float r = std::max(agent->radius, 0.01f), h = std::max(agent->height, 0.01f);
    // The object stands baseOffset above the mesh: taken off for the search and added back when
    // the position is written.
    const glm::vec3 at = agent->transform()->position() - glm::vec3(0, agent->baseOffset, 0);
    dtPolyRef ref = 0;
    glm::vec3 point;
    Surface* s = Nearest(at, {r * 2.0f, h, r * 2.0f}, &ref, &point, agent->agentTypeID);
    if (!s) return false;
    int count = 0;
    for (auto& a : agents_) count += a->surface == s;
    if (!s->crowd || count >= s->capacity || r > s->maxRadius) {
        // Doubles when full: the first agent gets a crowd of 16, and the 17th finds 16 placed and
        // makes it 32. An agent that is merely too wide keeps the capacity and raises the radius,
        // which is at least 2.
        const int capacity = std::max({16, s->capacity * (count >= s->capacity ? 2 : 1)});
        if (!MakeCrowd(*s, capacity, std::max({2.0f, r, s->maxRadius}))) return false;
    }
    slot.applied = ParamsOf(slot);
    const float p[3] = {point.x, point.y, point.z};
    const int index = s->crowd->addAgent(p, &slot.applied);
    if (index < 0) return false;
    slot.surface = s;
    slot.index = index;
    slot.braking = false;
    const glm::vec3 placed = point + glm::vec3(0, agent->baseOffset, 0);
    agent->transform()->SetPosition(placed);
    // Remembered so that Step can tell this write from a move made outside.
    slot.written = placed;
    // Takes the journey up again after a rebuild, a new crowd or a move. The agent stays placed
    // even if the target cannot be found.
    if (agent->has_destination_) SetDestination(slot, agent->destination_);
    return true;
}

const dtCrowdAgent* NavigationWorld::CrowdAgent(const AgentSlot& slot) const {
    if (!slot.surface || !slot.surface->crowd || slot.index < 0) return nullptr;
    const dtCrowdAgent* ag = slot.surface->crowd->getAgent(slot.index);
    return ag && ag->active ? ag : nullptr;
}

dtCrowdAgent* NavigationWorld::EditableAgent(const AgentSlot& slot) {
    if (!slot.surface || !slot.surface->crowd || slot.index < 0) return nullptr;
    dtCrowdAgent* ag = slot.surface->crowd->getEditableAgent(slot.index);
    return ag && ag->active ? ag : nullptr;
}

// The target is stored before the agent is looked up, so one that is not on a mesh yet still sets
// out when Place succeeds. True means that the crowd took the request, not that the target can be
// reached: the path is searched in later updates.
bool NavigationWorld::SetDestination(AgentSlot& slot, const glm::vec3& target) {
    NavMeshAgent* agent = slot.agent;
    agent->has_destination_ = true;
    agent->destination_ = target;
    slot.braking = false;
    if (!CrowdAgent(slot)) {
        slot.failed = true;
        return false;
    }
    const float r = std::max(agent->radius, 0.01f), h = std::max(agent->height, 0.01f);
    const float t[3] = {target.x, target.y, target.z}, e[3] = {r * 2.0f, h, r * 2.0f};
    const dtQueryFilter filter = AllAreas();
    dtPolyRef ref = 0;
    float nearest[3];
    dtNavMeshQuery& q = *slot.surface->content->query;
    if (dtStatusFailed(q.findNearestPoly(t, e, &filter, &ref, nearest)) || !ref) {
        // Drops the former target too, or the agent would walk on to a place no longer asked for.
        slot.surface->crowd->resetMoveTarget(slot.index);
        slot.failed = true;
        return false;
    }
    slot.failed = false;
    return slot.surface->crowd->requestMoveTarget(slot.index, ref, nearest);
}

void NavigationWorld::ResetPath(AgentSlot& slot) {
    slot.agent->has_destination_ = false;
    slot.failed = false;
    slot.braking = false;
    if (CrowdAgent(slot)) slot.surface->crowd->resetMoveTarget(slot.index);
}

NavMeshPath NavigationWorld::PathOf(const AgentSlot& slot) const {
    NavMeshPath path;
    const dtCrowdAgent* ag = CrowdAgent(slot);
    // While the crowd is still searching, the target is not valid yet: the path is then empty but
    // reported complete, unless the last request failed.
    if (!ag || ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->corridor.getPathCount() <= 0) {
        path.status = slot.failed ? NavMeshPathStatus::PathInvalid : NavMeshPathStatus::PathComplete;
        return path;
    }
    StraightPath(*slot.surface->content->query, ag->npos, ag->corridor.getTarget(), ag->corridor.getPath(),
                 ag->corridor.getPathCount(), path.corners);
    path.status = ag->corridor.getLastPoly() == ag->targetRef ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
    return path;
}

// ---------------------------------------------------------------------------------------
// Obstacles

void NavigationWorld::AddObstacle(NavMeshObstacle& obstacle) {
    if (obstacle.slot_) return;
    auto slot = std::make_shared<ObstacleSlot>();
    slot->obstacle = &obstacle;
    obstacle.slot_ = slot;
    obstacles_.push_back(slot);
}

// The holes are only queued for removal here; the tiles are rebuilt when Carve next works off the
// changes.
void NavigationWorld::RemoveObstacle(NavMeshObstacle& obstacle) {
    auto slot = obstacle.slot_;
    if (!slot) return;
    for (auto& s : surfaces_) Uncut(*slot, *s);
    slot->obstacle = nullptr;
    obstacle.slot_.reset();
    std::erase(obstacles_, slot);
}

void NavigationWorld::Cut(ObstacleSlot& o, Surface& s) {
    if (!s.content || !s.content->cache) return;
    dtTileCache& cache = *s.content->cache;
    // Used twice below, since a full queue calls for a second try. For a box, extents holds half
    // sizes; for a cylinder, x is the radius and y half the height, so a centre at 1 with y = 1
    // puts the foot at 0 and the height at 2.
    auto add = [&](dtObstacleRef* ref) {
        if (o.shape == NavMeshObstacleShape::Box) {
            const float c[3] = {o.center.x, o.center.y, o.center.z}, h[3] = {o.extents.x, o.extents.y, o.extents.z};
            return cache.addBoxObstacle(c, h, glm::radians(o.yaw), ref);
        }
        // An upright cylinder from its foot.
        const float foot[3] = {o.center.x, o.center.y - o.extents.y, o.center.z};
        return cache.addObstacle(foot, o.extents.x, o.extents.y * 2.0f, ref);
    };
    dtObstacleRef ref = 0;
    dtStatus status = add(&ref);
    if (dtStatusFailed(status) && dtStatusDetail(status, DT_BUFFER_TOO_SMALL)) {
        // The cache takes a bounded number of changes at a time: work those off first.
        s.content->UpdateObstacles();
        status = add(&ref);
    }
    if (dtStatusFailed(status)) {
        // Besides keeping the log to one line, the flag stops Carve from trying again each step
        // until the obstacle changes.
        if (!o.warned)
            Log::Warning("Navigation: the mesh takes no more obstacles ({0} at most)", s.content->settings.maxObstacles);
        o.warned = true;
        return;
    }
    // Kept per surface, as one obstacle can cut several meshes.
    o.refs[s.id] = ref;
}

void NavigationWorld::Uncut(ObstacleSlot& o, Surface& s) {
    auto it = o.refs.find(s.id);
    if (it == o.refs.end()) return;
    if (s.content && s.content->cache) s.content->cache->removeObstacle(it->second);
    o.refs.erase(it);
}

void NavigationWorld::Carve() {
    for (auto& op : obstacles_) {
        ObstacleSlot& o = *op;
        NavMeshObstacle* ob = o.obstacle;
        const bool wanted = ob && ob->carving() && ob->isActiveAndEnabled();
        glm::vec3 center{0.0f}, extents{0.0f};
        float yaw = 0.0f;
        if (wanted) {
            const Transform* t = ob->transform();
            // Mirrored objects have negative scales, while extents must be positive. Of the
            // rotation only the yaw is used, so a tilted box is cut upright. A cylinder takes the
            // larger sideways scale: radius 0.5 at scale (2, 1, 3) gives 1.5.
            const glm::vec3 scale = glm::abs(t->lossyScale());
            center = t->TransformPoint(ob->center);
            yaw = t->eulerAngles().y;
            if (ob->shape == NavMeshObstacleShape::Box)
                extents = ob->size * scale * 0.5f;
            else
                extents = glm::vec3(ob->radius * std::max(scale.x, scale.z), ob->height * scale.y * 0.5f, 0.0f);
        }
        const bool same = o.cut == wanted && (!wanted || (o.shape == ob->shape && o.center == center &&
                                                          o.extents == extents && o.yaw == yaw));
        bool missing = false;
        // A surface added after the cut has no reference yet, so an obstacle that did not move
        // must still be cut again.
        if (wanted)
            for (auto& s : surfaces_) missing |= s->content && !o.refs.count(s->id) && !o.warned;
        if (same && !missing) continue;
        for (auto& s : surfaces_) Uncut(o, *s);
        o.cut = wanted;
        o.warned = false;
        if (!wanted) continue;
        // Stored before cutting, because Cut reads the slot and not the component.
        o.shape = ob->shape;
        o.center = center;
        o.extents = extents;
        o.yaw = yaw;
        for (auto& s : surfaces_) Cut(o, *s);
    }
    // Runs even when nothing changed above, since RemoveObstacle may have queued removals between
    // steps.
    for (auto& s : surfaces_)
        if (s->content) s->content->UpdateObstacles();
}

// ---------------------------------------------------------------------------------------
// The step

void NavigationWorld::Step(float dt) {
    // New contents must be in place before obstacles are cut into them, and the holes before the
    // crowds steer on the mesh.
    Sync();
    Carve();
    // Agents put down where their objects now are: new ones, ones moved from outside, ones the
    // crowd lost.
    for (auto& a : agents_) {
        NavMeshAgent* agent = a->agent;
        if (!agent) continue;
        const dtCrowdAgent* ag = CrowdAgent(*a);
        // The small tolerance keeps rounding in the transform from counting as a move.
        const bool moved = ag && glm::distance(agent->transform()->position(), a->written) > 1e-4f;
        if (!ag || moved || ag->state == DT_CROWDAGENT_STATE_INVALID) {
            Place(*a);
            continue;
        }
        const dtCrowdAgentParams p = ParamsOf(*a);
        // Picks up settings changed on the component as well as braking set at the end of an
        // earlier step.
        if (!SameParams(p, a->applied)) {
            a->applied = p;
            a->surface->crowd->updateAgentParameters(a->index, &p);
        }
    }
    for (auto& s : surfaces_)
        if (s->crowd) s->crowd->update(dt, nullptr);
    for (auto& a : agents_) {
        NavMeshAgent* agent = a->agent;
        dtCrowdAgent* ag = agent ? EditableAgent(*a) : nullptr;
        if (!ag) continue;
        // Clearing the velocities halts the agent at once; the zero speed from ParamsOf alone
        // would let it slow down gradually.
        if (agent->isStopped()) {
            dtVset(ag->vel, 0, 0, 0);
            dtVset(ag->dvel, 0, 0, 0);
            dtVset(ag->nvel, 0, 0, 0);
        } else if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->ncorners > 0) {
            // The rest of the way from the next corners the crowd steers by; the whole path only
            // when those end it and are short.
            float rest = glm::distance(ToGlm(ag->npos), ToGlm(ag->cornerVerts));
            for (int i = 1; i < ag->ncorners; ++i)
                rest += glm::distance(ToGlm(&ag->cornerVerts[(i - 1) * 3]), ToGlm(&ag->cornerVerts[i * 3]));
            // The crowd holds just the next few corners, so the last of them need not be the end
            // of the path.
            const bool ends = (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END) != 0;
            if (ends && rest <= kArrival) {
                // Sets the agent exactly on the end, so it does not creep over the last stretch.
                dtVcopy(ag->npos, &ag->cornerVerts[(ag->ncorners - 1) * 3]);
                dtVset(ag->vel, 0, 0, 0);
                a->braking = true;
            } else if (rest <= agent->stoppingDistance) {
                // The corners in hand are only part of the way here, so the full path is measured.
                // A sum already above stoppingDistance needs no such query, as the whole path can
                // only be longer.
                if (!ends) rest = PathOf(*a).Length();
                if (rest <= agent->stoppingDistance) a->braking = true;
            }
            // Cuts off the last crawl of a braking agent.
            if (a->braking && dtVlen(ag->vel) < 1e-3f) dtVset(ag->vel, 0, 0, 0);
        }
        const glm::vec3 position = ToGlm(ag->npos) + glm::vec3(0, agent->baseOffset, 0);
        Transform* t = agent->transform();
        t->SetPosition(position);
        a->written = position;
        const glm::vec3 v = ToGlm(ag->vel);
        // Below this speed the direction is mostly noise, and vertical motion alone gives no
        // heading.
        if (agent->updateRotation && glm::length(glm::vec2(v.x, v.z)) > 1e-3f) {
            const float current = t->eulerAngles().y, wanted = YawTowards(v);
            // The shorter way round: from 350 to 10 the difference of -340 becomes 20.
            float delta = std::remainder(wanted - current, 360.0f);
            // At 120 degrees a second and a step of 0.02 s, the turn is held to 2.4 degrees.
            const float most = agent->angularSpeed * dt;
            delta = std::clamp(delta, -most, most);
            // Built from the yaw alone, so any pitch or roll on the object is lost.
            t->SetRotation(glm::angleAxis(glm::radians(current + delta), glm::vec3(0, 1, 0)));
        }
    }
}

}  // namespace velde::detail
