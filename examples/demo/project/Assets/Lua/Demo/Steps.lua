-- The demo's steps, run in this order by Main.lua. Each names a module under Demo/.
return {
    "Demo.UpdateStep",  -- first: an installed update re-initialises the game before the rest
    "Demo.CoreStep",
    "Demo.NetworkStep",
    "Demo.SceneStep",
    "Demo.UiStep",     -- the HUD over the level the scene step left on screen
}
