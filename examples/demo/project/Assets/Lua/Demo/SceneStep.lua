-- Scenes and object templates from the scripts: a scene change to a scene packed in a
-- bundle, followed through "OnProgress" and "OnSceneLoaded"; pooled copies of a template;
-- values read from ReferenceCollector variables stored with the scene and the template.
local kScenePath = "Assets/GameResources/Scenes/Demo/DemoLevel.velde"
local kCratePath = "Assets/GameResources/Prefabs/Demo/Crate.prefab"

local SceneStep = { Name = "Scenes" }

-- Copies of the crate from the pool, given back at once; the first copy comes back again.
local function spawnCrates(objects)
    local first = objects:CreateObjectByPath(kCratePath, true)
    if first == nil then return nil, "cannot create " .. kCratePath end
    local crate = ReferenceCollector.Of(first)
    local count, label = crate:Get("count"), crate:Get("label")
    print(string.format("[Scenes] %s: count %d, lid %s", label, count, crate:Get("lid").name))
    objects:DestroyObject(first)
    local copies = {}
    for i = 1, count do copies[i] = objects:CreateObjectByPath(kCratePath, true) end
    local reused = copies[1] == first
    for _, copy in ipairs(copies) do objects:DestroyObject(copy) end
    print(string.format("[Scenes] %d pooled copies spawned and given back, the first one reused: %s",
        #copies, tostring(reused)))
    if not reused then return nil, "the pool did not hand the given-back copy out again" end
    return true
end

-- Three crates set out on the ground, and a picture of the level for whoever runs the demo.
local function showCrates(objects)
    for i, x in ipairs({-2.2, 0, 2.2}) do
        local crate = objects:CreateObjectByPath(kCratePath, false)
        if crate == nil then return nil, "cannot create " .. kCratePath end
        crate.transform.position = Vector3(x, 0.5, i == 2 and 1.5 or 0)
    end
    local shot = "screenshots/demo_level.png"
    if not ScreenCapture.CaptureScreenshot(shot) then return nil, "cannot write " .. shot end
    print("[Scenes] a picture of the level: " .. shot)
    return true
end

function SceneStep.Start(done)
    local app = App.Instance
    -- The manager's script methods are called while the scripts hold the manager.
    SceneStep.scenes = app.sceneLoadManager
    local reports, last = 0, -1

    function SceneLoadManager:OnProgress(progress)
        reports, last = reports + 1, progress
    end

    function SceneLoadManager:OnSceneLoaded(param)
        SceneLoadManager.OnProgress, SceneLoadManager.OnSceneLoaded = nil, nil
        print(string.format("[Scenes] scene loaded (param %s) after %d progress reports, the last %.2f", param,
            reports, last))
        local spawner = SceneObject.Find("Spawner")
        if spawner == nil then return done("the scene has no Spawner") end
        local template = ReferenceCollector.Of(spawner):Get("crate")
        print(string.format("[Scenes] the Spawner refers to the template %s",
            template and template.name or "(none)"))
        local ok, reason = spawnCrates(app.objectManager)
        if ok then ok, reason = showCrates(app.objectManager) end
        done(not ok and reason or nil)
    end

    SceneStep.scenes:LoadSceneAsync(kScenePath, "demo")
end

return SceneStep
