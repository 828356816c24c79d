/*
 * Holds the Lua source that gives scripts their value types and events, with the native table that
 * source needs when it runs. The chunk builds Vector2, Vector3, Vector4, Quaternion, Color and
 * Rect as global tables that double as the metatables of their instances, then the event
 * constructor and three beats made with it. Arithmetic on values returns new tables. Firing an
 * event runs its handlers through xpcall, and a failure comes back through ReportError to the log.
 * The natives table must be passed in when the chunk starts, and the chunk must have run before a
 * Looper takes the beats.
 */
#include "lua/prelude.h"

#include "engine/core/log.h"

namespace velde::lua {

namespace {

// Event:Fire calls this once for each handler that fails, with the event name, a colon and the
// traceback joined into one string. The error stops here: Fire returns nothing, so whoever fired
// the event is not told. With handlers A, B and C where B fails, one message is logged and C still
// runs. A handler added twice is two entries, so it runs twice and can report twice; Event:Remove
// takes out one matching entry per call.
int ReportError(lua_State* L) {
    // The length comes from Lua and not from a search for the end, so a message with a zero byte
    // inside is not cut short.
    size_t length = 0;
    // Raises a Lua error unless the argument is a string or a number. Fire passes a concatenation
    // with tostring(err), so even a handler that throws a table arrives here as text. The raise
    // may leave this function without returning normally, so keep objects with destructors after
    // this call and not before it.
    const char* text = luaL_checklstring(L, 1, &length);
    // The view borrows Lua's own buffer. It is valid because the string stays in argument slot 1
    // until the function returns; code that keeps the text longer must copy it.
    Log::Error(std::string_view(text, length));
    // Fire relies on a normal return, as it still has to lower its firing count. If an error
    // escaped from here, the count would stay above zero, and later Remove and Clear calls would
    // only mark handlers without the list ever being compacted. Marking is needed during a fire:
    // taking entry 1 of 3 out of the list would shift the others down, so the loop would skip one
    // handler and then index nil at position 3. Nested fires raise the count further, and only the
    // outermost one compacts.
    return 0;
}

}  // namespace

// Leaves one new table on the stack, meant as the first argument of the kPrelude chunk, which
// opens by taking natives from its varargs. Without it the chunk fails where it reads
// natives.reportError. By then the value types are already global, but event and the three beats
// do not exist yet. Another native helper needs a field here and a read from natives inside the
// chunk.
void PushPreludeNatives(lua_State* L) {
    // The table is not made global, here or in the chunk, which keeps it in a local; scripts
    // therefore do not find reportError by name.
    lua_newtable(L);
    // No upvalues are needed, since the log is reached through a static call.
    lua_pushcfunction(L, ReportError);
    // Pops the function and leaves the table on top as the result. The name has to match the field
    // the chunk reads. It is read once into a local that Fire uses, so changing the field after
    // the chunk has run has no effect.
    lua_setfield(L, -2, "reportError");
}

// An instance looks in its type with rawget, then in the getters: v.magnitude is computed, while
// v.up is nil because constants belong to the type table. Vector3.up builds a new table on each
// read, so changing the result leaves the constant alone. Error levels follow call depth:
// badOperand is 1, the check 2, the metamethod 3, the script 4; Quaternion multiplication skips
// the check and passes 3. Adding a helper in between shifts the reported line. Euler(0, 90, 0) *
// Vector3.forward gives about (1, 0, 0). Quaternions q and -q compare equal, being the same
// rotation.
const std::string_view kPrelude = R"lua(
local natives = ...
local sqrt, abs, min, max, floor = math.sqrt, math.abs, math.min, math.max, math.floor
local sin, cos, acos, atan2, rad, deg = math.sin, math.cos, math.acos, math.atan2, math.rad, math.deg
local setmetatable, getmetatable, rawget, type, format = setmetatable, getmetatable, rawget, type, string.format
local error = error
local traceback, xpcall = debug.traceback, xpcall

-- Value types: plain tables with a metatable, so native code reads them by field name.
local function valuetype(name, getters)
    local T = { __name = name }
    T.__index = function(t, k)
        local m = rawget(T, k)
        if m ~= nil then return m end
        local g = getters[k]
        if g then return g(t) end
    end
    _G[name] = setmetatable(T, { __call = function(_, ...) return T.New(...) end })
    return T
end

-- Operand checks of the arithmetic metamethods: a wrong operand is reported at the line
-- of the script that did the arithmetic ("Vector3 + number: expected Vector3"), not as
-- an index error inside this file. The level counts past badOperand, the check that
-- called it (if any) and the metamethod.
local function typeName(v)
    local mt = getmetatable(v)
    if type(mt) == "table" and type(rawget(mt, "__name")) == "string" then return mt.__name end
    return type(v)
end
local function badOperand(T, op, other, expected, level)
    error(format("%s %s %s: expected %s", T.__name, op, typeName(other), expected), level or 4)
end
-- Both operands of T (add, sub).
local function both(T, op, a, b)
    if getmetatable(a) ~= T then badOperand(T, op, a, T.__name) end
    if getmetatable(b) ~= T then badOperand(T, op, b, T.__name) end
end
-- A T and a number in either order (mul); withT: a second T is accepted too.
local function scaled(T, op, a, b, withT)
    local ta, tb = getmetatable(a) == T, getmetatable(b) == T
    local expected = withT and T.__name .. " or number" or "number"
    if ta and (tb and withT or type(b) == "number") then return end
    if tb and type(a) == "number" then return end
    badOperand(T, op, ta and b or a, expected)
end
-- A T divided by a number (div).
local function divided(T, a, d)
    if getmetatable(a) ~= T then badOperand(T, "/", a, T.__name) end
    if type(d) ~= "number" then badOperand(T, "/", d, "number") end
end

---------------------------------------------------------------- Vector2
local V2get = {}
local Vector2 = valuetype("Vector2", V2get)
function Vector2.New(x, y) return setmetatable({ x = x or 0, y = y or 0 }, Vector2) end
local newV2 = Vector2.New
function Vector2:Set(x, y) self.x, self.y = x or 0, y or 0 end
function Vector2:Clone() return newV2(self.x, self.y) end
function Vector2.Dot(a, b) return a.x * b.x + a.y * b.y end
function Vector2.Distance(a, b) local dx, dy = a.x - b.x, a.y - b.y return sqrt(dx * dx + dy * dy) end
function Vector2.Lerp(a, b, t) t = min(max(t, 0), 1) return newV2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t) end
function Vector2:Magnitude() return sqrt(self.x * self.x + self.y * self.y) end
function Vector2:Normalize()
    local m = self:Magnitude()
    if m > 1e-5 then return newV2(self.x / m, self.y / m) end
    return newV2(0, 0)
end
V2get.magnitude = Vector2.Magnitude
V2get.sqrMagnitude = function(v) return v.x * v.x + v.y * v.y end
V2get.normalized = Vector2.Normalize
Vector2.__add = function(a, b) both(Vector2, "+", a, b) return newV2(a.x + b.x, a.y + b.y) end
Vector2.__sub = function(a, b) both(Vector2, "-", a, b) return newV2(a.x - b.x, a.y - b.y) end
Vector2.__mul = function(a, b)
    scaled(Vector2, "*", a, b, true)
    if type(a) == "number" then return newV2(a * b.x, a * b.y) end
    if type(b) == "number" then return newV2(a.x * b, a.y * b) end
    return newV2(a.x * b.x, a.y * b.y)
end
Vector2.__div = function(a, d) divided(Vector2, a, d) return newV2(a.x / d, a.y / d) end
Vector2.__unm = function(a) return newV2(-a.x, -a.y) end
Vector2.__eq = function(a, b) return Vector2.Distance(a, b) < 1e-5 end
Vector2.__tostring = function(v) return format("(%.2f, %.2f)", v.x, v.y) end
V2get.zero = function() return newV2(0, 0) end
V2get.one = function() return newV2(1, 1) end
setmetatable(Vector2, { __call = function(_, ...) return newV2(...) end,
    __index = function(_, k) local g = V2get[k] if g and (k == "zero" or k == "one") then return g() end end })

---------------------------------------------------------------- Vector3
local V3get = {}
local Vector3 = valuetype("Vector3", V3get)
function Vector3.New(x, y, z) return setmetatable({ x = x or 0, y = y or 0, z = z or 0 }, Vector3) end
local newV3 = Vector3.New
function Vector3:Set(x, y, z) self.x, self.y, self.z = x or 0, y or 0, z or 0 end
function Vector3:Clone() return newV3(self.x, self.y, self.z) end
function Vector3.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
function Vector3.Cross(a, b)
    return newV3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x)
end
function Vector3.Distance(a, b)
    local dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
    return sqrt(dx * dx + dy * dy + dz * dz)
end
function Vector3.Lerp(a, b, t)
    t = min(max(t, 0), 1)
    return newV3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t)
end
function Vector3.Scale(a, b) return newV3(a.x * b.x, a.y * b.y, a.z * b.z) end
function Vector3.Angle(a, b)
    local d = a:Magnitude() * b:Magnitude()
    if d < 1e-10 then return 0 end
    return deg(acos(min(max(Vector3.Dot(a, b) / d, -1), 1)))
end
function Vector3:Magnitude() return sqrt(self.x * self.x + self.y * self.y + self.z * self.z) end
function Vector3:Normalize()
    local m = self:Magnitude()
    if m > 1e-5 then return newV3(self.x / m, self.y / m, self.z / m) end
    return newV3(0, 0, 0)
end
V3get.magnitude = Vector3.Magnitude
V3get.sqrMagnitude = function(v) return v.x * v.x + v.y * v.y + v.z * v.z end
V3get.normalized = Vector3.Normalize
Vector3.__add = function(a, b) both(Vector3, "+", a, b) return newV3(a.x + b.x, a.y + b.y, a.z + b.z) end
Vector3.__sub = function(a, b) both(Vector3, "-", a, b) return newV3(a.x - b.x, a.y - b.y, a.z - b.z) end
Vector3.__mul = function(a, b)
    scaled(Vector3, "*", a, b, true)
    if type(a) == "number" then return newV3(a * b.x, a * b.y, a * b.z) end
    if type(b) == "number" then return newV3(a.x * b, a.y * b, a.z * b) end
    return newV3(a.x * b.x, a.y * b.y, a.z * b.z)
end
Vector3.__div = function(a, d) divided(Vector3, a, d) return newV3(a.x / d, a.y / d, a.z / d) end
Vector3.__unm = function(a) return newV3(-a.x, -a.y, -a.z) end
Vector3.__eq = function(a, b) return Vector3.Distance(a, b) < 1e-5 end
Vector3.__tostring = function(v) return format("(%.2f, %.2f, %.2f)", v.x, v.y, v.z) end
local V3const = {
    zero = { 0, 0, 0 }, one = { 1, 1, 1 }, up = { 0, 1, 0 }, down = { 0, -1, 0 }, left = { -1, 0, 0 },
    right = { 1, 0, 0 }, forward = { 0, 0, 1 }, back = { 0, 0, -1 },
}
setmetatable(Vector3, { __call = function(_, ...) return newV3(...) end,
    __index = function(_, k) local c = V3const[k] if c then return newV3(c[1], c[2], c[3]) end end })

---------------------------------------------------------------- Vector4
local V4get = {}
local Vector4 = valuetype("Vector4", V4get)
function Vector4.New(x, y, z, w) return setmetatable({ x = x or 0, y = y or 0, z = z or 0, w = w or 0 }, Vector4) end
local newV4 = Vector4.New
function Vector4:Clone() return newV4(self.x, self.y, self.z, self.w) end
function Vector4.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w end
function Vector4:Magnitude() return sqrt(Vector4.Dot(self, self)) end
V4get.magnitude = Vector4.Magnitude
Vector4.__add = function(a, b) both(Vector4, "+", a, b) return newV4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w) end
Vector4.__sub = function(a, b) both(Vector4, "-", a, b) return newV4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w) end
Vector4.__mul = function(a, b)
    scaled(Vector4, "*", a, b, false)
    if type(a) == "number" then a, b = b, a end
    return newV4(a.x * b, a.y * b, a.z * b, a.w * b)
end
Vector4.__div = function(a, d) divided(Vector4, a, d) return newV4(a.x / d, a.y / d, a.z / d, a.w / d) end
Vector4.__unm = function(a) return newV4(-a.x, -a.y, -a.z, -a.w) end
Vector4.__eq = function(a, b) return (a - b):Magnitude() < 1e-5 end
Vector4.__tostring = function(v) return format("(%.2f, %.2f, %.2f, %.2f)", v.x, v.y, v.z, v.w) end
setmetatable(Vector4, { __call = function(_, ...) return newV4(...) end,
    __index = function(_, k) if k == "zero" then return newV4(0, 0, 0, 0) elseif k == "one" then return newV4(1, 1, 1, 1) end end })

---------------------------------------------------------------- Quaternion
local Qget = {}
local Quaternion = valuetype("Quaternion", Qget)
function Quaternion.New(x, y, z, w) return setmetatable({ x = x or 0, y = y or 0, z = z or 0, w = w or 1 }, Quaternion) end
local newQ = Quaternion.New
function Quaternion.AngleAxis(angle, axis)
    local n = axis:Normalize()
    local h = rad(angle) * 0.5
    local s = sin(h)
    return newQ(n.x * s, n.y * s, n.z * s, cos(h))
end
-- Rotation by z, then x, then y degrees.
function Quaternion.Euler(x, y, z)
    if type(x) == "table" then x, y, z = x.x, x.y, x.z end
    local qx = Quaternion.AngleAxis(x, Vector3.right)
    local qy = Quaternion.AngleAxis(y, Vector3.up)
    local qz = Quaternion.AngleAxis(z, Vector3.forward)
    return qy * qx * qz
end
function Quaternion.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w end
function Quaternion.Inverse(q) return newQ(-q.x, -q.y, -q.z, q.w) end
function Quaternion.Angle(a, b)
    local d = min(abs(Quaternion.Dot(a, b)), 1)
    return deg(acos(d) * 2)
end
function Quaternion:Normalize()
    local m = sqrt(Quaternion.Dot(self, self))
    if m < 1e-10 then return newQ(0, 0, 0, 1) end
    return newQ(self.x / m, self.y / m, self.z / m, self.w / m)
end
Qget.normalized = Quaternion.Normalize
Quaternion.__mul = function(a, b)
    if getmetatable(a) ~= Quaternion then badOperand(Quaternion, "*", a, "Quaternion", 3) end
    local mb = getmetatable(b)
    if mb ~= Quaternion and mb ~= Vector3 then badOperand(Quaternion, "*", b, "Quaternion or Vector3", 3) end
    if mb == Vector3 then
        -- rotate the vector: v + 2w(q x v) + 2q x (q x v)
        local qv = newV3(a.x, a.y, a.z)
        local t = Vector3.Cross(qv, b) * 2
        return b + t * a.w + Vector3.Cross(qv, t)
    end
    return newQ(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z)
end
Quaternion.__eq = function(a, b) return abs(Quaternion.Dot(a, b)) > 1 - 1e-6 end
Quaternion.__tostring = function(q) return format("(%.3f, %.3f, %.3f, %.3f)", q.x, q.y, q.z, q.w) end
setmetatable(Quaternion, { __call = function(_, ...) return newQ(...) end,
    __index = function(_, k) if k == "identity" then return newQ(0, 0, 0, 1) end end })

---------------------------------------------------------------- Color
local Cget = {}
local Color = valuetype("Color", Cget)
function Color.New(r, g, b, a) return setmetatable({ r = r or 0, g = g or 0, b = b or 0, a = a or 1 }, Color) end
local newC = Color.New
function Color.Lerp(x, y, t)
    t = min(max(t, 0), 1)
    return newC(x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t)
end
Cget.grayscale = function(c) return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b end
Color.__add = function(x, y) both(Color, "+", x, y) return newC(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a) end
Color.__sub = function(x, y) both(Color, "-", x, y) return newC(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a) end
Color.__mul = function(x, y)
    scaled(Color, "*", x, y, true)
    if type(x) == "number" then x, y = y, x end
    if type(y) == "number" then return newC(x.r * y, x.g * y, x.b * y, x.a * y) end
    return newC(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a)
end
Color.__eq = function(x, y)
    return abs(x.r - y.r) < 1e-5 and abs(x.g - y.g) < 1e-5 and abs(x.b - y.b) < 1e-5 and abs(x.a - y.a) < 1e-5
end
Color.__tostring = function(c) return format("RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a) end
local Cconst = {
    white = { 1, 1, 1, 1 }, black = { 0, 0, 0, 1 }, red = { 1, 0, 0, 1 }, green = { 0, 1, 0, 1 },
    blue = { 0, 0, 1, 1 }, yellow = { 1, 0.92156863, 0.015686275, 1 }, gray = { 0.5, 0.5, 0.5, 1 },
    clear = { 0, 0, 0, 0 },
}
setmetatable(Color, { __call = function(_, ...) return newC(...) end,
    __index = function(_, k) local c = Cconst[k] if c then return newC(c[1], c[2], c[3], c[4]) end end })

---------------------------------------------------------------- Rect
local Rget = {}
local Rect = valuetype("Rect", Rget)
function Rect.New(x, y, w, h) return setmetatable({ x = x or 0, y = y or 0, width = w or 0, height = h or 0 }, Rect) end
function Rect:Contains(p)
    return p.x >= self.x and p.x < self.x + self.width and p.y >= self.y and p.y < self.y + self.height
end
function Rect:Overlaps(o)
    return o.x < self.x + self.width and o.x + o.width > self.x and o.y < self.y + self.height
        and o.y + o.height > self.y
end
Rget.xMin = function(r) return r.x end
Rget.yMin = function(r) return r.y end
Rget.xMax = function(r) return r.x + r.width end
Rget.yMax = function(r) return r.y + r.height end
Rget.center = function(r) return newV2(r.x + r.width / 2, r.y + r.height / 2) end
Rget.size = function(r) return newV2(r.width, r.height) end
Rect.__eq = function(a, b) return a.x == b.x and a.y == b.y and a.width == b.width and a.height == b.height end
Rect.__tostring = function(r) return format("(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", r.x, r.y, r.width, r.height) end

---------------------------------------------------------------- events
-- An event keeps its handlers in order. Handlers added while it fires run from the next
-- fire on; handlers removed while it fires are skipped at once. An error in one handler
-- is reported with its traceback and the others still run.
local Event = {}
Event.__index = Event
Event.__name = "Event"

local reportError = natives.reportError

function event(name)
    return setmetatable({ name = name or "event", list = {}, firing = 0, dirty = false }, Event)
end

function Event:Add(func, obj)
    assert(type(func) == "function", "Event:Add expects a function")
    local list = self.list
    list[#list + 1] = { func = func, obj = obj }
end

function Event:Remove(func, obj)
    local list = self.list
    for i = 1, #list do
        local h = list[i]
        if h.func == func and h.obj == obj and not h.removed then
            h.removed = true
            if self.firing > 0 then
                self.dirty = true
            else
                table.remove(list, i)
            end
            return true
        end
    end
    return false
end

function Event:Count()
    local n = 0
    for _, h in ipairs(self.list) do if not h.removed then n = n + 1 end end
    return n
end

function Event:Clear()
    for _, h in ipairs(self.list) do h.removed = true end
    if self.firing > 0 then self.dirty = true else self.list = {} end
end

-- Level 1 starts the traceback at the handler that failed, so its file:line shows.
local function onError(message) return traceback(message, 1) end

function Event:Fire(...)
    local list = self.list
    local n = #list
    self.firing = self.firing + 1
    for i = 1, n do
        local h = list[i]
        if not h.removed then
            local ok, err
            if h.obj ~= nil then
                ok, err = xpcall(h.func, onError, h.obj, ...)
            else
                ok, err = xpcall(h.func, onError, ...)
            end
            if not ok then reportError(self.name .. ": " .. tostring(err)) end
        end
    end
    self.firing = self.firing - 1
    if self.firing == 0 and self.dirty then
        local kept = {}
        for _, h in ipairs(self.list) do if not h.removed then kept[#kept + 1] = h end end
        self.list = kept
        self.dirty = false
    end
end
Event.__call = Event.Fire

UpdateBeat = event("UpdateBeat")
LateUpdateBeat = event("LateUpdateBeat")
FixedUpdateBeat = event("FixedUpdateBeat")

return { Vector2 = Vector2, Vector3 = Vector3, Vector4 = Vector4, Quaternion = Quaternion, Color = Color,
         Rect = Rect }
)lua";

}  // namespace velde::lua
