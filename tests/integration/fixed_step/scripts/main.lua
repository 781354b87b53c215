-- Fixed-step fixture: starts local asynchronous work (a prefab load that opens its
-- bundle, a second load from the bundle then open, a file write and read, a digest on
-- a worker thread) and a 45-frame microphone recording, and logs the update at which each
-- answers. Under quon run --frames every run must log the same updates.
local ResourceApi = QuonCore.Api.ResourceApi
local SysApi = QuonCore.Api.SysApi
local AudioApi = QuonCore.Api.AudioApi

main = {}
local update = 0
local recordFrom

local function log(what)
  print(string.format("fixed step: %s at update %d", what, update))
end

ResourceApi.SetLoadCallback(function(path, error, obj)
  log(string.format("%s loaded (error %d, %s)", path, error, obj and "object" or "none"))
  if path == "UI/Login.prefab" then ResourceApi.LoadAsync("UI/UIDemoRow.prefab") end
end)

function main.Update(dt)
  update = update + 1
  if update == 1 then
    ResourceApi.LoadAsync("UI/Login.prefab")
    SysApi.WriteTextAsync("fixture.txt", string.rep("quon ", 1000), function(_, ok)
      log("file written " .. tostring(ok))
      SysApi.ReadTextAsync("fixture.txt", function(_, text) log("file read " .. #text .. " bytes") end)
    end)
    SysApi.GetMD5FromData(string.rep("x", 100000), function(md5) log("digest of " .. #md5 .. " bytes") end)
    recordFrom = update
    log("record start " .. AudioApi.StartRecord(5, 8000))
  elseif recordFrom and update == recordFrom + 45 then
    recordFrom = nil
    log("record end " .. AudioApi.EndRecord())
    -- AMR: a 6-byte header and one frame of 32 bytes per 20 ms, so the size tells the length.
    AudioApi.SaveRecord(1, function(path, ok)
      log(string.format("record saved %s, %d bytes", tostring(ok), SysApi.GetFileLength(path)))
    end)
  end
end

function main.LateUpdate() end
function main.FixedUpdate() end
log("main loaded")
