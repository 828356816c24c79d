-- Entry script of the demo game: run once at start, then the host calls Main().
print("Main.lua loaded")

function Main()
    print("Main() called")
end
