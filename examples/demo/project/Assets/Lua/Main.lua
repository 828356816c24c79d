-- Entry script of the demo game. The bridge runs this file once, then calls Main(), which
-- runs the demo steps listed in Demo/Steps.lua in order and quits the app when all are done.
local StepRunner = require("Demo.StepRunner")

function Main()
    print("[Demo] Main() called")
    StepRunner.Run(require("Demo.Steps"), function(total, failed)
        print(string.format("[Demo] %d steps run, %d failed", total, failed))
        Util.ApplicationQuit()
    end)
end
