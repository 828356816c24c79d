-- Loads the picture scene; the golden-image test takes its screenshots some frames later.
function Main()
    -- The manager's script events reach the scripts while they hold it.
    Golden = { scenes = App.Instance.sceneLoadManager }
    function SceneLoadManager:OnSceneLoaded(param)
        print("[Golden] scene loaded: " .. tostring(param))
    end
    Golden.scenes:LoadSceneAsync("Assets/GameResources/Scenes/Golden/Golden.velde", "golden")
end
