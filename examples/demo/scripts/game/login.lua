-- The login screen: the account comes from the platform SDK's login (the desktop
-- plugin's fake SDK under quon run), the player's name is typed in the native edit
-- box, and "进入大厅" goes on to the lobby.
local QuickApi = QuonCore.Api.Android.QuickApi
local Edit = QuonCore.Native.Input.NativeEditDialog
local kit = require 'game.kit'
local screens = require 'game.screens'
local shots = require 'game.shots'
local login = {}

login.account = nil -- {uid, userName} once the SDK has answered
login.name = ''

local setAccount, setName, setStatus

local function log(text) print('login: ' .. text) end

local function showName()
  if login.name == '' then
    setName('点击输入名字', 'muted')
  else
    setName(login.name, 'dark')
  end
end

-- The edit box over the name field; what is typed there becomes the name.
local function editName()
  local style = QuonCore.Native.Input.NativeEditTextStyle.New()
  style.maxLength = 12
  style.textColor = {0.16, 0.12, 0.1, 1}
  Edit.onInputCover = function() log('edit box shown') end
  Edit.onInputTextChanged = function(text)
    login.name = text
    showName()
  end
  Edit.onInputReturn = function()
    log("name '" .. login.name .. "'")
    Edit.Release()
    shots.Take('login')
  end
  Edit.ShowEditDialog(login.name, style)
  style:Dispose()
end

local function enter()
  if login.account == nil then
    setStatus('正在登录账号…', 'muted')
    return
  end
  if login.name == '' then
    setStatus('请先输入名字', 'bad')
    return
  end
  log('enter the lobby as ' .. login.name)
  screens.Show('lobby')
end

function login.Build()
  local root = kit.Screen('LoginScreen')
  local panel = kit.Panel(root, 'Panel', 0, -10, 620, 500)
  kit.Icon(panel, 'Logo', 'trophy', 0, 190, 88)
  kit.Label(panel, 'Title', 'Quon 星际大厅', 'title', 0, 120, 560, 60, 4, 'gold')
  local _, account = kit.Label(panel, 'Account', '', 'body', 0, 56, 560, 40, 4, 'muted')
  setAccount = account
  kit.Label(panel, 'NameLabel', '角色名', 'small', -200, 4, 160, 32, 3, 'muted')
  local field, name = kit.Button(panel, 'Name', '', 0, -44, 480, 68, editName, 'field', 'body')
  field:FindChild('Label'):GetComponent('Text').alignment = 4
  setName = name
  showName()
  kit.Button(panel, 'Enter', '进入大厅', 0, -150, 300, 84, enter, 'button', 'heading')
  local _, status = kit.Label(panel, 'Status', '', 'small', 0, -222, 560, 32, 4, 'muted')
  setStatus = status
  setAccount('正在登录账号…')
  QuickApi.SetCallback('Login', function(text)
    local uid = text:match('"uid":"([^"]*)"')
    local user = text:match('"userName":"([^"]*)"')
    if uid == nil then
      setAccount('登录失败', 'bad')
      log('login failed: ' .. text)
      return
    end
    login.account = {uid = uid, userName = user}
    setAccount(string.format('账号 %s  (%s)', user or '?', uid), 'good')
    log('account ' .. uid)
  end)
  QuickApi.Login()
  -- The game's first screen is up: the launch's loading screen goes, as a game's would.
  GameLoading.Hide()
  log('shown')
  return root
end

return login
