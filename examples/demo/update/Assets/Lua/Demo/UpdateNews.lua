-- Shipped only by the demo's update (1.0.1): found once the update is installed.
return {
    version = "1.0.1",
    message = "downloaded scripts are running",
}
