-- Edit this file while `velde run --project . --watch` runs: the game starts again with it.
local Greeting = {}

function Greeting.Text(settings)
    return string.format("[Game] Hello from %s %s", settings.title or "{{name}}", App.Instance.appInfo.app_version)
end

-- Turns the cube a little every frame.
function Greeting.Start(settings)
    local cube = SceneObject.Find("Cube")
    if cube == nil then return end
    local speed = settings.degreesPerSecond or 45
    UpdateBeat:Add(function(deltaTime)
        cube.transform:Rotate(Vector3(0, speed * deltaTime, 0))
    end)
end

return Greeting
