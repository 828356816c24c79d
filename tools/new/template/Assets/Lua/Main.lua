-- Entry script of {{name}}. The framework runs this file once, then calls Main().
local Greeting = require("Game.Greeting")

local kScenePath = "Assets/GameResources/Scenes/Main/Main.velde"
local kSettingsPath = "Assets/GameResources/Data/Game.json"

-- The game's own settings, a JSON text asset.
local function readSettings(resources)
    local wrap = resources:LoadAssetByPath(kSettingsPath, TextAsset.kTypeName)
    if wrap == nil then return {} end
    local settings, err = Json.Decode(wrap:ToText())
    if settings == nil then
        print("[Game] " .. kSettingsPath .. ": " .. err)
        return {}
    end
    return settings
end

function Main()
    local app = App.Instance
    local settings = readSettings(app.resourceManager)
    print(Greeting.Text(settings))
    -- The scene manager's script events arrive while the scripts hold the manager.
    Game = { scenes = app.sceneLoadManager }
    function SceneLoadManager:OnSceneLoaded(param)
        print("[Game] scene loaded: " .. tostring(param))
        Greeting.Start(settings)
    end
    Game.scenes:LoadSceneAsync(kScenePath, "main")
end
