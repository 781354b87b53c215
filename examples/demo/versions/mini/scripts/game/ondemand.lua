-- The reduced build's part of the demo: the package ships only the bundles the launch
-- needs, so the login screen's bundle (and the atlas bundle it depends on) arrive from
-- the content server when the script loads it; the idle download then fetches the rest.
local ondemand = {}

local LOGIN = 'UI/Login.prefab'
local loaded, reported = false, false

function ondemand.Start()
  print('demo: reduced build, loading ' .. LOGIN .. ' on demand')
  ResHelper.ResLoadAsync(LOGIN, function(path, ok, error)
    loaded = true
    print(string.format('demo: %s loaded on demand: %s (%s)', path, tostring(ok), error))
  end)
end

function ondemand.Update()
  if loaded and not reported and QuonCore.Resource.AssetBundleUpdateMgr.GetDownLoadProgress() >= 1 then
    reported = true
    print('demo: idle download complete, content progress 1')
  end
end

return ondemand
