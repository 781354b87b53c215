-- Ray casts of the physics and engine-component script APIs over a scene's colliders.
local t = require('luatest')
local PhysicsApi = QuonCore.Api.PhysicsApi
local EngineComApi = QuonCore.Api.EngineComApi
local ResourceApi = QuonCore.Api.ResourceApi
local IsNull = QuonCore.Api.EngineObjectApi.IsNull

local tests = {}

local function scene()
  local _, template = ResourceApi.Load('LuaTest/Colliders.prefab')
  return t.ok(template, 'the collider scene'):Instantiate()
end

-- Destroyed before the next test casts into the same space.
local function clear(root)
  root:Destroy()
  t.wait_until(function() return IsNull(root) end, 'the collider scene to be destroyed')
end

-- A ray from z = 0 along +z at height 0, x chosen per collider.
local function forward(x) return Engine.Ray.New(x, 0, 0, 0, 0, 1) end

function tests.rays_hit_boxes_and_spheres_at_their_surfaces()
  local root = scene()
  local hit, info = PhysicsApi.Raycast(forward(0))
  t.ok(hit, 'the box is hit')
  t.eq(info.gameObject.name, 'Box', 'the hit object')
  t.eq(info.distance, 4, 'the box face at z = 4')
  hit, info = PhysicsApi.Raycast(10, 0, 0, 0, 0, 1)
  t.ok(hit and info.gameObject.name == 'Ball', 'the sphere, by six numbers')
  t.eq(info.distance, 4, 'the sphere surface at z = 4')
  local px, py, pz = info:GetPoint()
  t.eq(string.format('%g %g %g', px, py, pz), '10 0 4', 'the hit point')
  t.eq(PhysicsApi.Raycast(forward(5)), false, 'between them, nothing')
  clear(root)
end

function tests.distance_layers_and_triggers_limit_what_is_hit()
  local root = scene()
  t.eq(PhysicsApi.Raycast(forward(0), 3.5), false, 'the box lies beyond 3.5')
  t.ok(PhysicsApi.Raycast(forward(0), 4.5), 'within 4.5')
  t.eq(PhysicsApi.Raycast(forward(20)), false, 'layer 2 is left out by default')
  t.ok(PhysicsApi.Raycast(forward(20), 100, 1 << 2), 'and hit when the mask asks for it')
  t.eq(PhysicsApi.Raycast(forward(0), 100, 1 << 3), false, 'a mask without layer 0')
  local hit, info = PhysicsApi.Raycast(forward(30))
  t.ok(hit and info.gameObject.name == 'Zone', 'triggers are hit by default')
  clear(root)
end

function tests.engine_component_cast_uses_the_defaults()
  local root = scene()
  local hit, info = EngineComApi.Physics_Raycast_1(forward(0))
  t.ok(hit and info.gameObject.name == 'Box', 'default distance and layers')
  t.eq(EngineComApi.Physics_Raycast_1(forward(20)), false, 'the default layers leave out layer 2')
  t.eq(EngineComApi.Physics_Raycast_1(forward(0), 2), false, 'a shorter distance')
  clear(root)
  t.eq(info.gameObject, nil, 'a kept hit lets its object go')
  t.eq(PhysicsApi.Raycast(forward(0)), false, 'nothing left to hit')
end

return tests
