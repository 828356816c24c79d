-- Small text helpers of the core demo step.
local Format = {}

function Format.Record(info)
    if info == nil then return "no application record" end
    return string.format("app %s, channel %s/%d, tag %s", info.app_version, info.channel_name,
        info.sub_channel_id, info.tag_name)
end

function Format.FirstLine(text)
    return (text:match("^[^\r\n]*"))
end

return Format
