-- The application core from the scripts: the application record, Util's paths, digests
-- and preferences, a text asset loaded from a bundle, and a few frames of "UpdateBeat".
local Format = require("Demo.Core.Format")

local kWelcomePath = Util.CombinePath("Assets/GameResources", "Texts", "Welcome.txt")
local kFrames = 3

local CoreStep = { Name = "Core" }

function CoreStep.Start(done)
    local app = App.Instance
    local info = app.appInfo
    print("[Core] " .. Format.Record(info))

    local launches = Util.PrefsGetInt("demo.launches", 0) + 1
    Util.PrefsSetInt("demo.launches", launches)
    print(string.format("[Core] launch %d, script bundles in %s, local root %s", launches,
        Util.GetLuaBundleDir(), Util.GetPersidentAssetsRootPath()))

    local request = app.resourceManager:LoadAssetByPathAsync(kWelcomePath, TextAsset.kTypeName)
    local frames = 0
    local function onUpdate(deltaTime)
        frames = frames + 1
        print(string.format("[Core] frame %d, %.3f s", frames, deltaTime))
        if frames < kFrames or not request.isDone then return end
        UpdateBeat:Remove(onUpdate)
        local wrap = request.assetWrap
        if wrap == nil then
            done("cannot load " .. kWelcomePath)
            return
        end
        local text = Util.TrimChineseSpace(wrap:ToText())
        print(string.format("[Core] %s: \"%s\" (md5 %s)", wrap:GetPath(), Format.FirstLine(text), Util.GetMd5(text)))
        done()
    end
    UpdateBeat:Add(onUpdate)
end

return CoreStep
