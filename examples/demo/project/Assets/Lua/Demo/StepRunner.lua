-- Runs demo steps one after another. A step is a module returning
-- { Name = "...", Start = function(done) ... end } that calls done() when finished or
-- done("reason") on failure. A step that cannot be loaded, raises an error, or does not
-- finish in time counts as failed; the runner logs it and goes on with the next.
local StepRunner = {}

-- Seconds of unscaled time a step may take before it counts as failed.
StepRunner.timeout = 30

-- Level 1: the traceback starts at the function that failed.
local function traceback(message) return debug.traceback(tostring(message), 1) end

function StepRunner.Run(names, onFinished)
    local index, failed = 0, 0
    local current, started, finished

    local function fail(name, reason)
        failed = failed + 1
        Log.Error(string.format("[Demo] step %s failed: %s", name, tostring(reason)))
    end

    -- Starts the next step; the beat handler below moves on once it has finished.
    local function startNext()
        index = index + 1
        current, finished, started = nil, false, Time.realtimeSinceStartup
        local name = names[index]
        if name == nil then return false end
        local ok, step = xpcall(require, traceback, name)
        if not ok or type(step) ~= "table" or type(step.Start) ~= "function" then
            fail(name, ok and "the module is not a step" or step)
            finished = true
            return true
        end
        current = step
        local label = step.Name or name
        print(string.format("[Demo] step %s started", label))
        local function done(reason)
            if finished then return end
            finished = true
            if reason ~= nil then
                fail(label, reason)
            else
                print(string.format("[Demo] step %s done", label))
            end
        end
        local okStart, err = xpcall(step.Start, traceback, done)
        if not okStart then done(err) end
        return true
    end

    local function onBeat()
        if not finished and Time.realtimeSinceStartup - started > StepRunner.timeout then
            finished = true
            fail(current and current.Name or names[index], "timed out")
        end
        if not finished then return end
        -- At most one step starts per frame, so steps never run inside each other's done().
        if not startNext() then
            UpdateBeat:Remove(onBeat)
            onFinished(#names, failed)
        end
    end

    startNext()
    UpdateBeat:Add(onBeat)
end

return StepRunner
