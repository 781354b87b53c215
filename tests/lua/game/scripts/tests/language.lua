-- Localised texts: the demo's text bundle holds collection 3 in "en" and "zh".
local t = require('luatest')
local LanguageApi = QuonCore.Api.LanguageApi

local START, SETTINGS = 300000001, 300000002

local tests = {}

function tests.collection_load_and_texts_follow_the_language()
  local loaded = t.callback()
  LanguageApi.SetLoadCollectionCallback(loaded)
  LanguageApi.SetLan('en')
  t.eq(LanguageApi.GetLan(), 'en', 'language')
  t.ok(not LanguageApi.IsCollectionLoaded(3), 'not loaded yet')
  LanguageApi.LoadCollection(3)
  local ok, itype = t.wait(loaded, 'collection 3')
  t.ok(ok, 'collection loaded')
  t.eq(itype, 3, 'its type')
  t.ok(LanguageApi.IsCollectionLoaded(3), 'loaded')
  t.eq(LanguageApi.GetContent(START), 'Start', 'text')
  t.eq(LanguageApi.GetContent(300000099), nil, 'a key outside the collection')

  LanguageApi.SetLan('zh')
  t.ok(not LanguageApi.IsCollectionLoaded(3), 'a new language drops the collections')
  local content = t.callback()
  LanguageApi.SetLoadContentCallback(content)
  LanguageApi.GetContentAsync(SETTINGS)
  local ok2, key, text = t.wait(content, 'the text')
  t.ok(ok2, 'text found')
  t.eq(key, SETTINGS, 'key')
  t.eq(text, '设置', 'the zh text')
  LanguageApi.SetLoadCollectionCallback(nil)
  LanguageApi.SetLoadContentCallback(nil)
end

function tests.a_language_switch_while_a_collection_loads()
  local loaded = t.callback()
  LanguageApi.SetLoadCollectionCallback(loaded)
  LanguageApi.SetLan('fr')
  LanguageApi.SetLan('en')
  LanguageApi.LoadCollection(3)
  LanguageApi.SetLan('zh')
  local ok, itype = t.wait(loaded, 'collection 3')
  t.ok(ok and itype == 3, 'loaded')
  t.eq(LanguageApi.GetContent(START), '开始游戏', 'the text of the language now set')
  LanguageApi.SetLoadCollectionCallback(nil)
end

function tests.missing_collection_answers_false()
  local loaded = t.callback()
  LanguageApi.SetLoadCollectionCallback(loaded)
  LanguageApi.SetLan('en')
  LanguageApi.LoadCollection(9)
  local ok, itype = t.wait(loaded, 'collection 9')
  t.ok(not ok, 'no such collection')
  t.eq(itype, 9, 'its type')
  local content = t.callback()
  LanguageApi.SetLoadContentCallback(content)
  LanguageApi.GetContentAsync(900000001)
  local ok2, key, text = t.wait(content, 'the text of a missing collection')
  t.ok(not ok2 and key == 900000001 and text == nil, 'failure answer')
  LanguageApi.SetLoadCollectionCallback(nil)
  LanguageApi.SetLoadContentCallback(nil)
end

function tests.template_text_collections()
  local types = t.callback()
  LanguageApi.SetLoadPrefabDependentTypesCallback(types)
  LanguageApi.GetDependentTextCollection('UI/Login.prefab')
  LanguageApi.GetDependentTextCollection('UI/None.prefab')
  local path, list = t.wait(types, 'the types of UI/Login.prefab')
  t.eq(path, 'UI/Login.prefab', 'path')
  t.ok(list and #list == 1 and list[1] == 3, 'its collections')
  path, list = t.wait(types, 'the types of an unknown template')
  t.eq(path, 'UI/None.prefab', 'path')
  t.eq(list, nil, 'none')
  LanguageApi.SetLoadPrefabDependentTypesCallback(nil)
end

return tests
