/*
 * Runs a parameter-driven state machine and keeps the registry from which its states' behaviours
 * are made. ApplyFields fills the parameter and state lists from template data; transitions and
 * the default state are kept as names and looked up when a step needs them. Parameters and their
 * current values sit in two lists that share an index. Each step tests the current state's
 * transitions through Holds, and both a taken transition and Play go through Exit and then Enter.
 * Behaviours are called from inside these methods and may call back into the animator, so the
 * loops that call them run over copies.
 */
#include "Animator.h"

#include <cmath>
#include <map>
#include <mutex>

#include "engine/assets/SerializedValue.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace Engine {

namespace {

std::mutex g_behaviourMutex;
// A local static is built on first use, so a registration that runs during static initialisation
// finds a constructed map. The transparent comparator lets Create look up a string_view without
// building a string. Callers hold g_behaviourMutex.
std::map<std::string, StateMachineBehaviour::Factory, std::less<>>& BehaviourTypes() {
  static std::map<std::string, StateMachineBehaviour::Factory, std::less<>> types;
  return types;
}

const char* TypeName(AnimatorControllerParameterType type) {
  switch (type) {
    case AnimatorControllerParameterType::Float: return "Float";
    case AnimatorControllerParameterType::Int: return "Int";
    case AnimatorControllerParameterType::Bool: return "Bool";
    case AnimatorControllerParameterType::Trigger: return "Trigger";
  }
  return "?";
}

// Compares with TypeName, so the spelling in templates and in log messages cannot drift apart. The
// match is case-sensitive, and `type` stays untouched on failure.
bool ReadType(const std::string& text, AnimatorControllerParameterType& type) {
  for (auto t : {AnimatorControllerParameterType::Float, AnimatorControllerParameterType::Int,
                 AnimatorControllerParameterType::Bool, AnimatorControllerParameterType::Trigger}) {
    if (text == TypeName(t)) {
      type = t;
      return true;
    }
  }
  return false;
}

AnimatorConditionMode ReadMode(const std::string& text) {
  static const std::pair<const char*, AnimatorConditionMode> kModes[] = {
      {"If", AnimatorConditionMode::If},           {"IfNot", AnimatorConditionMode::IfNot},
      {"Greater", AnimatorConditionMode::Greater}, {"Less", AnimatorConditionMode::Less},
      {"Equals", AnimatorConditionMode::Equals},   {"NotEqual", AnimatorConditionMode::NotEqual}};
  for (const auto& [name, mode] : kModes) {
    if (text == name) return mode;
  }
  // Unknown text falls back to If. On a number parameter that condition never holds, so a misspelt
  // "greater" on a Float blocks its transition.
  return AnimatorConditionMode::If;
}

}  // namespace

void StateMachineBehaviour::RegisterType(const std::string& typeName, Factory factory) {
  std::lock_guard<std::mutex> lock(g_behaviourMutex);
  // Registering a name again replaces its factory; behaviours already made are not affected.
  BehaviourTypes()[typeName] = std::move(factory);
}

std::shared_ptr<StateMachineBehaviour> StateMachineBehaviour::Create(std::string_view typeName) {
  Factory factory;
  {
    std::lock_guard<std::mutex> lock(g_behaviourMutex);
    auto it = BehaviourTypes().find(typeName);
    if (it == BehaviourTypes().end()) return nullptr;
    // Copied so that the factory runs after the lock is released: one that itself calls Create or
    // RegisterType would otherwise lock the same non-recursive mutex twice.
    factory = it->second;
  }
  return factory ? factory() : nullptr;
}

void Animator::ApplyFields(const SerializedValue& fields) {
  for (const auto& p : fields["parameters"].items()) {
    AnimatorControllerParameter parameter;
    parameter.name = p["name"].AsString();
    if (parameter.name.empty() || !ReadType(p["type"].AsString(), parameter.type)) {
      Log::Warning("Animator: parameter \"" + parameter.name + "\" has no valid name and type; left out");
      continue;
    }
    // The default is read in all three forms, and the parameter's type decides later which of them
    // is used.
    const SerializedValue& d = p["default"];
    parameter.defaultBool = d.AsBool(false);
    parameter.defaultInt = static_cast<int32_t>(d.AsInt(0));
    parameter.defaultFloat = static_cast<float>(d.AsFloat(0));
    AddParameter(std::move(parameter));
  }
  for (const auto& s : fields["states"].items()) {
    AnimatorState state;
    state.name = s["name"].AsString();
    // A nameless state would be matched by an empty destination or an empty default state name.
    if (state.name.empty()) continue;
    for (const auto& b : s["behaviours"].items()) {
      // A behaviour may be written as a plain type name or as an object with "$type".
      const std::string& type = b.kind() == SerializedValue::Kind::String ? b.AsString() : b["$type"].AsString();
      auto behaviour = StateMachineBehaviour::Create(type);
      if (!behaviour) {
        Log::Warning("Animator: state " + state.name + " names the unknown behaviour \"" + type + "\"");
        continue;
      }
      state.behaviours.push_back(std::move(behaviour));
    }
    for (const auto& t : s["transitions"].items()) {
      AnimatorStateTransition transition;
      transition.destination = t["to"].AsString();
      for (const auto& c : t["conditions"].items()) {
        transition.conditions.push_back(
            {ReadMode(c["mode"].AsString()), c["parameter"].AsString(), static_cast<float>(c["threshold"].AsFloat(0))});
      }
      // Order matters: a step takes the first transition that holds.
      state.transitions.push_back(std::move(transition));
    }
    AddState(std::move(state));
  }
  defaultState_ = fields["defaultState"].AsString();
}

// Adding a name that exists replaces its type and resets its value but keeps its index, so the two
// lists stay paired. The value is built first because `parameter` is moved from afterwards.
void Animator::AddParameter(AnimatorControllerParameter parameter) {
  Value v;
  v.f = parameter.defaultFloat;
  v.i = parameter.defaultInt;
  // A trigger starts unset whatever its default says.
  v.b = parameter.defaultBool && parameter.type != AnimatorControllerParameterType::Trigger;
  int existing = FindParameter(parameter.name);
  if (existing >= 0) {
    parameters_[static_cast<size_t>(existing)] = std::move(parameter);
    values_[static_cast<size_t>(existing)] = v;
    return;
  }
  parameters_.push_back(std::move(parameter));
  values_.push_back(v);
}

int Animator::FindParameter(std::string_view name) const {
  for (size_t i = 0; i < parameters_.size(); ++i) {
    if (parameters_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

const Animator::Value* Animator::Read(std::string_view name, AnimatorControllerParameterType type) const {
  int i = FindParameter(name);
  // The type must match exactly and nothing is converted: GetFloat on an Int parameter warns and
  // gives 0.
  if (i < 0 || parameters_[static_cast<size_t>(i)].type != type) {
    Log::Warning("Animator: parameter '" + std::string(name) + "' of type " + TypeName(type) + " does not exist");
    return nullptr;
  }
  return &values_[static_cast<size_t>(i)];
}

Animator::Value* Animator::Write(std::string_view name, AnimatorControllerParameterType type) {
  return const_cast<Value*>(Read(name, type));
}

bool Animator::GetBool(std::string_view name) const {
  const Value* v = Read(name, AnimatorControllerParameterType::Bool);
  return v && v->b;
}
void Animator::SetBool(std::string_view name, bool value) {
  if (Value* v = Write(name, AnimatorControllerParameterType::Bool)) v->b = value;
}
int32_t Animator::GetInteger(std::string_view name) const {
  const Value* v = Read(name, AnimatorControllerParameterType::Int);
  return v ? v->i : 0;
}
void Animator::SetInteger(std::string_view name, int32_t value) {
  if (Value* v = Write(name, AnimatorControllerParameterType::Int)) v->i = value;
}
float Animator::GetFloat(std::string_view name) const {
  const Value* v = Read(name, AnimatorControllerParameterType::Float);
  return v ? v->f : 0;
}
void Animator::SetFloat(std::string_view name, float value) {
  if (Value* v = Write(name, AnimatorControllerParameterType::Float)) v->f = value;
}
void Animator::SetTrigger(std::string_view name) {
  // The flag stays set across steps until a transition that tests it is taken or ResetTrigger
  // clears it.
  if (Value* v = Write(name, AnimatorControllerParameterType::Trigger)) v->b = true;
}
void Animator::ResetTrigger(std::string_view name) {
  if (Value* v = Write(name, AnimatorControllerParameterType::Trigger)) v->b = false;
}
bool Animator::GetTrigger(std::string_view name) const {
  const Value* v = Read(name, AnimatorControllerParameterType::Trigger);
  return v && v->b;
}

int Animator::AddState(AnimatorState state) {
  // Names are not checked for duplicates; FindState returns the earliest, so a later state of the
  // same name is reached by neither Play nor a transition.
  states_.push_back(std::move(state));
  return static_cast<int>(states_.size() - 1);
}

int Animator::FindState(std::string_view name) const {
  for (size_t i = 0; i < states_.size(); ++i) {
    if (states_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// An unknown parameter, or a mode that does not suit its type, fails the condition. IfNot is
// therefore not the plain opposite of If: on a number both are false.
bool Animator::Holds(const AnimatorCondition& c) const {
  int i = FindParameter(c.parameter);
  if (i < 0) return false;
  const Value& v = values_[static_cast<size_t>(i)];
  const auto type = parameters_[static_cast<size_t>(i)].type;
  const bool flag = type == AnimatorControllerParameterType::Bool || type == AnimatorControllerParameterType::Trigger;
  // A double holds each int32 exactly. As floats, 16777217 would round to 16777216 and wrongly
  // equal a threshold of that value.
  const double number = type == AnimatorControllerParameterType::Int ? static_cast<double>(v.i) : v.f;
  switch (c.mode) {
    case AnimatorConditionMode::If: return flag && v.b;
    case AnimatorConditionMode::IfNot: return flag && !v.b;
    case AnimatorConditionMode::Greater: return !flag && number > c.threshold;
    case AnimatorConditionMode::Less: return !flag && number < c.threshold;
    case AnimatorConditionMode::Equals: return !flag && number == static_cast<double>(c.threshold);
    case AnimatorConditionMode::NotEqual: return !flag && number != static_cast<double>(c.threshold);
  }
  return false;
}

void Animator::Exit() {
  if (current_.index < 0) return;
  // Copies: a behaviour may change the state machine.
  auto behaviours = states_[static_cast<size_t>(current_.index)].behaviours;
  // current_ still describes the state being left, with its final time; the copy gives each
  // behaviour the same info even if one of them calls Play.
  AnimatorStateInfo info = current_;
  for (auto& b : behaviours) b->OnStateExit(*this, info);
}

void Animator::Enter(int index) {
  // current_ is switched before the callbacks, so a behaviour that asks the animator for its state
  // in OnStateEnter sees the new one. `index` must be valid.
  current_.index = index;
  current_.name = states_[static_cast<size_t>(index)].name;
  current_.time = 0;
  auto behaviours = states_[static_cast<size_t>(index)].behaviours;
  AnimatorStateInfo info = current_;
  for (auto& b : behaviours) b->OnStateEnter(*this, info);
}

bool Animator::Play(std::string_view stateName) {
  int index = FindState(stateName);
  if (index < 0) return false;
  // Set before the callbacks, so the next step does not enter the default state over this one.
  // Playing the current state restarts it, with an exit, an enter and time 0.
  entered_ = true;
  Exit();
  Enter(index);
  return true;
}

void Animator::StepStateMachine(float deltaTime) {
  // The first step only enters a state: no time is added and no transition is tested. An unknown
  // default name falls back to state 0.
  if (!entered_) {
    entered_ = true;
    int index = FindState(defaultState_);
    if (index < 0 && !states_.empty()) index = 0;
    if (index >= 0) Enter(index);
    return;
  }
  if (current_.index < 0) return;
  current_.time += deltaTime;
  const auto transitions = states_[static_cast<size_t>(current_.index)].transitions;
  for (const auto& t : transitions) {
    bool all = true;
    for (const auto& c : t.conditions) all = all && Holds(c);
    // A transition to an unknown state is passed over without using up its triggers.
    int destination = FindState(t.destination);
    if (!all || destination < 0) continue;
    // Triggers are cleared before Exit and Enter, so one that a behaviour sets again in those
    // callbacks survives for the next step. The lookup cannot fail here, since Holds found each
    // parameter.
    for (const auto& c : t.conditions) {
      int p = FindParameter(c.parameter);
      if (parameters_[static_cast<size_t>(p)].type == AnimatorControllerParameterType::Trigger) {
        values_[static_cast<size_t>(p)].b = false;
      }
    }
    Exit();
    Enter(destination);
    // At most one transition is taken per step, and OnStateUpdate is not called in that step.
    return;
  }
  auto behaviours = states_[static_cast<size_t>(current_.index)].behaviours;
  AnimatorStateInfo info = current_;
  for (auto& b : behaviours) b->OnStateUpdate(*this, info);
}

void Animator::Update() { StepStateMachine(Time::deltaTime()); }

}  // namespace Engine
