-- The screen over the level: a canvas of the UI root, a HUD template placed on it, its texts
-- and fill changed from the scripts, a tween counting the label up, and a picture of the
-- level with its HUD once the count has finished.
local kHudPath = "Assets/GameResources/Prefabs/Demo/Hud.prefab"
local kCountSeconds = 0.6

local UiStep = { Name = "UI" }

local function find(root, path)
    local t = root.transform:Find(path)
    if t == nil then error("the HUD has no " .. path) end
    return t.sceneObject
end

function UiStep.Start(done)
    local app = App.Instance
    local canvas = app.uiRoot:CreateUICanvas("Hud", 10)
    local hud = app.objectManager:CreateObjectByPath(kHudPath, false)
    if hud == nil then return done("cannot create " .. kHudPath) end
    hud.transform:SetParent(canvas.transform, false)

    find(hud, "Banner/Steps"):GetComponent(Text).text = "boot · content · network · scenes · UI"
    local fill = find(hud, "Progress/Fill"):GetComponent(Image)
    local label = find(hud, "Progress/Label"):GetComponent(Text)

    -- The fill follows the clock; the label is counted by a tween with its own callback.
    local started = Time.time
    local function grow()
        fill.fillAmount = math.min(1, (Time.time - started) / kCountSeconds)
    end
    UpdateBeat:Add(grow)
    CSTweenUtils.TweenNumber(label, 0, 100, "{0}% of the demo done", kCountSeconds, function()
        UpdateBeat:Remove(grow)
        fill.fillAmount = 1
        local shot = "screenshots/demo_hud.png"
        if not ScreenCapture.CaptureScreenshot(shot) then return done("cannot write " .. shot) end
        print(string.format("[UI] HUD on canvas %s: %s, a picture: %s", canvas.name, label.text, shot))
        done()
    end, nil, 1)
end

return UiStep
