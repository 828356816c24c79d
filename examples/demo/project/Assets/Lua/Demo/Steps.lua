-- The demo's steps, run in this order by Main.lua. Each names a module under Demo/.
return {
    "Demo.CoreStep",
}
