-- A game that walks through the system script API, the edit box and the SDK bridges
-- on the desktop plugin. Each step either finishes (calling `done`) or fails; the run
-- ends with "sysapi game: result: all flows done" or "sysapi game: result: FAILED ...".
local SysApi = QuonCore.Api.SysApi
local Edit = QuonCore.Native.Input.NativeEditDialog
local QuickApi = QuonCore.Api.Android.QuickApi
local PushApi = QuonCore.Api.Android.PushApi
local AlipayApi = QuonCore.Api.Android.AlipayApi
local Play = QuonCore.Native.Android.PlaySDKPlugin

main = {}

local steps = {}
local current = 0
local started = 0
local finished = false
local stage = ""

-- Where a step is, for the time-out message.
local function note(text) stage = text end

local function fail(what)
  finished = true
  print("sysapi game: result: FAILED " .. what)
end

local function check(ok, what)
  if not ok then error("check failed: " .. what, 2) end
end

local function step(name, body) steps[#steps + 1] = { name = name, body = body } end

local function run_next()
  current = current + 1
  started = SysApi.GetTimeMS()
  stage = "started"
  local s = steps[current]
  if not s then
    finished = true
    print("sysapi game: result: all flows done")
    return
  end
  local ok, err = pcall(s.body, function()
    print("sysapi game: " .. s.name .. " ok")
    run_next()
  end)
  if not ok then fail(s.name .. ": " .. tostring(err)) end
end

-- Callbacks run inside pcall too, so a failed check names its step.
local function guarded(name, f)
  return function(...)
    local ok, err = pcall(f, ...)
    if not ok then fail(name .. ": " .. tostring(err)) end
  end
end

step("device facts", function(done)
  local device = SysApi.GetDeviceInfo()
  check(type(device) == "table" and #device.model > 0 and #device.display > 0, "device info")
  local net = SysApi.GetNetworkInfo()
  check(type(net) == "table" and type(net.available) == "boolean", "network info")
  local used, avail, total = SysApi.GetMemoryInfo(-1, -1, -1)
  check(used > 0 and avail > 0 and total >= avail, "memory info")
  check(SysApi.GetDeviceState():find('"batteryLevel":77', 1, true), "device state")
  check(SysApi.GetAppMetaData("SERVER_TAG") == "sysapi", "meta-data")
  check(SysApi.GetAppMetaData("") == nil, "meta-data of an empty key")
  check(SysApi.GetPackageInfo():find("com.quon.sysapi", 1, true), "package info")
  local w, h = SysApi.GetScreenSize()
  check(w == 1280 and h == 720, "screen size " .. tostring(w) .. "x" .. tostring(h))
  print("sysapi game: device " .. device.model .. ", ip " .. net.deviceIp .. ", memory " .. total)
  done()
end)

step("files", function(done)
  check(SysApi.GetFileLength("") == -1 and not SysApi.Copy("a", ""), "argument checks")
  check(SysApi.CreateFolder("notes"), "create folder")
  local f = SysApi.CreateText("notes/plain.txt")
  f:WriteLine("第一行")
  f:Close()
  check(SysApi.OpenRead("notes/plain.txt"):ReadToEnd() == "第一行\n", "text handle")
  note("writing text")
  SysApi.WriteTextAsync("notes/a.txt", "hello 世界", guarded("files", function(path, ok)
    note("reading text")
    check(ok and path:sub(-11) == "notes/a.txt", "text write")
    check(SysApi.Copy("notes/a.txt", "notes/b.txt") and SysApi.Exists("notes/b.txt"), "copy")
    SysApi.ReadTextAsync("notes/b.txt", guarded("files", function(_, text)
      check(text == "hello 世界", "text read " .. tostring(text))
      note("writing bytes")
      SysApi.WriteAsync("notes/bytes.bin", "\0\1\2\255", guarded("files", function(_, ok2)
        check(ok2 and SysApi.GetFileLength("notes/bytes.bin") == 4, "bytes write")
        note("reading bytes")
        SysApi.ReadAsync("notes/bytes.bin", guarded("files", function(_, data)
          check(data == "\0\1\2\255" and SysApi.GetByteArrayLength(data) == 4, "bytes read")
          note("digest")
          SysApi.GetMD5FromData("abc", guarded("files", function(md5)
            check(#md5 == 16 and md5:byte(1) == 0x90 and md5:byte(16) == 0x72, "md5")
            note("reading a missing file")
            SysApi.ReadTextAsync("notes/missing.txt", guarded("files", function(_, none)
              check(none == nil, "missing file")
              done()
            end))
          end))
        end))
      end))
    end))
  end))
end)

step("QR code and thumbnail", function(done)
  check(SysApi.CreateQRCode("QR/code.png", "quon sysapi 二维码", ""), "QR code")
  check(not SysApi.CreateQRCode("QR/none.png", "", ""), "QR code without text")
  check(SysApi.SaveThumbnail("Thumb/round.png", "QR/code.png", 64, 64, true, true, true), "thumbnail")
  check(not SysApi.SaveThumbnail("Thumb/bad.png", "QR/code.png", 0, 64, true, true, true), "thumbnail size")
  SysApi.SaveImageToPhotoAlbum("Thumb/round.png")
  check(SysApi.Exists("DCIM/round.png"), "photo album")
  check(SysApi.CaptureScreenshot("Shots/screen.png") and SysApi.Exists("Shots/screen.png"), "screenshot")
  done()
end)

step("clipboard and permissions", function(done)
  SysApi.SetClipboardText("复制的文字")
  check(not SysApi.CheckPermission("android.permission.CAMERA"), "camera denied")
  check(SysApi.CheckPermission("android.permission.INTERNET"), "internet granted")
  SysApi.GetClipboardText(guarded("clipboard", function(text)
    check(text == "复制的文字", "clipboard " .. tostring(text))
    SysApi.RequestPermission("android.permission.RECORD_AUDIO", guarded("permission", function(answer)
      check(answer:find('"granted":true', 1, true), "permission answer " .. tostring(answer))
      SysApi.SelectImage(guarded("select image", function(images)
        check(type(images) == "table" and #images == 1 and images[1]:sub(-8) == "pick.png", "picked images")
        SysApi.OpenUrl("https://example.com/quon")
        done()
      end), 3)
    end))
  end))
end)

step("edit box", function(done)
  local shown, changes, returned = false, {}, false
  Edit.onInputCover = function() shown = true end
  Edit.onInputTextChanged = function(text) changes[#changes + 1] = text end
  Edit.onInputReturn = guarded("edit box", function()
    check(shown and Edit.currentState == Edit.State.Show, "shown first")
    check(changes[#changes] == "名字: quon", "typed text " .. tostring(changes[#changes]))
    returned = true
    Edit.Release()
    check(Edit.currentState == Edit.State.Hide and Edit.onInputCover == nil, "released")
    done()
  end)
  local style = QuonCore.Native.Input.NativeEditTextStyle.New()
  style.maxLength = 16
  style.textColor = { 1, 0.5, 0, 1 }
  check(style.maxLength == 16 and style.ptr ~= 0, "style")
  style:Dispose()
  -- The host's simulated user answers a new text by typing and pressing return.
  Edit.SetText("名字: ")
end)

step("login, pay and push", function(done)
  check(QuickApi.GetInitResult() == QuonCore.Native.Android.QuickSDKPlugin.CODE_SUCCESS, "init result")
  check(#QuickApi.GetOaid() == 36, "oaid")
  local uid
  QuickApi.SetCallback("Login", guarded("login", function(text)
    local code
    code, uid = text:match('"code":(%d+).*"uid":"(%w+)"')
    check(code == "0" and uid, "login " .. text)
    QuickApi.Pay('{"orderId":"order-1","amount":6}')
  end))
  QuickApi.SetCallback("Pay", guarded("pay", function(text)
    check(text:find('"orderId":"order-1"', 1, true) and text:find('"code":0', 1, true), "pay " .. text)
    AlipayApi.Pay(guarded("alipay", function(result)
      check(result:find('"resultStatus":"9000"', 1, true), "alipay " .. result)
      PushApi.SetCallback(guarded("push", function(event)
        if event:find('"action":"TurnOn"', 1, true) then
          PushApi.BindAccount(uid)
        elseif event:find('"action":"BindAccount"', 1, true) then
          check(event:find(uid, 1, true), "bound account")
          PushApi.ListTag(1)
        elseif event:find('"action":"ListTag"', 1, true) then
          done()
        end
      end))
      PushApi.TurnOn()
    end), "out_trade_no=order-1")
  end))
  -- Names are exact: a lower-case "pay" selects nothing and must not replace the target.
  QuickApi.SetCallback("pay", function() fail("lower-case pay stored") end)
  QuickApi.Login()
end)

step("store billing", function(done)
  Play.onConnect = guarded("billing", function(text)
    check(text:find('"responseCode":0', 1, true), "connect")
    Play.PlaySDK_LaunchBillingFlow('{"productId":"gem_60"}')
  end)
  Play.onPurchasesUpdate = guarded("billing", function(text)
    local token = text:match('"purchaseToken":"(%w+)"')
    check(token, "purchase " .. text)
    Play.PlaySDK_Consume(token)
  end)
  Play.onConsume = guarded("billing", function(text)
    check(text:find('"responseCode":0', 1, true), "consume " .. text)
    Play.PlaySDK_CheckConnected()
  end)
  Play.onCheckConnected = guarded("billing", function(connected)
    check(connected == true, "connected")
    done()
  end)
  Play.PlaySDK_Connect()
end)

function main.Update()
  if finished then return end
  if current == 0 then
    run_next()
    return
  end
  if SysApi.GetTimeMS() - started > 45000 then fail("timed out in " .. steps[current].name .. " (" .. stage .. ")") end
end

print("sysapi game: loaded")
