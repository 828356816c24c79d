-- Content update before the game starts: checks the update server named by HotUpdateConfig.json,
-- downloads what changed and, when an update was installed, re-initialises the game so that the
-- new bundle configuration and the downloaded scripts are used. After the re-initialisation the
-- step finds the pre-start check switched off and proves the new scripts run.
local Step = { Name = "UpdateStep" }

local StatusName = {}
for name, value in pairs(HotUpdateRunner.Status) do StatusName[value] = name end

function Step.Start(done)
    local app = App.Instance
    if not app:GetNeedCheckPreHotUpdate() then
        local ok, news = pcall(require, "Demo.UpdateNews")
        if not ok then
            done("re-initialised, but the updated scripts are not there")
            return
        end
        print(string.format("UpdateStep: content %s after the update, %s", news.version, news.message))
        done()
        return
    end

    print("UpdateStep: checking for a content update")
    function HotUpdateRunner:OnHotUpdateProgress(progress, taskComplete, taskCount, stage)
        print(string.format("UpdateStep: progress %d/%d (%.0f%%)", taskComplete, taskCount, progress * 100))
    end
    function HotUpdateRunner:OnHotUpdateCompleted(succ, status)
        local name = StatusName[status] or tostring(status)
        if status == HotUpdateRunner.Status.SUCCEED then
            print("UpdateStep: update installed, re-initialising the game")
            -- The new App runs Main.lua again from the new bundles; this run of the steps ends here.
            Util.AppReInitGame(false)
        elseif succ then
            print("UpdateStep: no update needed (" .. name .. ")")
            done()
        else
            done("the update ended with " .. name)
        end
    end
    Step.runner = HotUpdateRunner.Run()
end

return Step
