#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace Engine {

class Animator;
class SerializedValue;

enum class AnimatorControllerParameterType : int32_t { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorControllerParameter {
  std::string name;
  AnimatorControllerParameterType type = AnimatorControllerParameterType::Bool;
  float defaultFloat = 0;
  int32_t defaultInt = 0;
  bool defaultBool = false;
};

enum class AnimatorConditionMode : int32_t { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };

// A parameter test of a transition: If / IfNot for bools and triggers, the comparisons
// with `threshold` for numbers.
struct AnimatorCondition {
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  std::string parameter;
  float threshold = 0;
};

struct AnimatorStateTransition {
  std::string destination;
  std::vector<AnimatorCondition> conditions;  // all must hold; none: taken at once
};

struct AnimatorStateInfo {
  std::string name;
  int32_t index = -1;  // in the state machine
  float time = 0;      // seconds since the state was entered
};

// Logic attached to a state: told when the state machine enters the state, once per
// frame while it stays, and when it leaves.
class StateMachineBehaviour {
 public:
  using Factory = std::function<std::shared_ptr<StateMachineBehaviour>()>;
  virtual ~StateMachineBehaviour() = default;
  virtual void OnStateEnter(Animator& animator, const AnimatorStateInfo& stateInfo) {
    (void)animator;
    (void)stateInfo;
  }
  virtual void OnStateUpdate(Animator& animator, const AnimatorStateInfo& stateInfo) {
    (void)animator;
    (void)stateInfo;
  }
  virtual void OnStateExit(Animator& animator, const AnimatorStateInfo& stateInfo) {
    (void)animator;
    (void)stateInfo;
  }

  // Behaviour classes by the type name templates give them (any thread).
  static void RegisterType(const std::string& typeName, Factory factory);
  static std::shared_ptr<StateMachineBehaviour> Create(std::string_view typeName);
};

struct AnimatorState {
  std::string name;
  std::vector<std::shared_ptr<StateMachineBehaviour>> behaviours;
  std::vector<AnimatorStateTransition> transitions;
};

// The animated root of a model: the target of animation outputs (their curves address
// the objects below it by path), a parameter store (bool, int, float, trigger) and a
// state machine whose states carry behaviours and leave by parameter-driven
// transitions, stepped in Update. Main thread only.
class Animator : public Component {
 public:
  // Template fields: "parameters" ([{"name", "type": "Bool" | "Int" | "Float" |
  // "Trigger", "default"}]), "states" ([{"name", "behaviours": [{"$type"}],
  // "transitions": [{"to", "conditions": [{"parameter", "mode", "threshold"}]}]}]) and
  // "defaultState". Unknown behaviour types are logged and left out.
  void ApplyFields(const SerializedValue& fields);

  void AddParameter(AnimatorControllerParameter parameter);
  bool HasParameter(std::string_view name) const { return FindParameter(name) >= 0; }
  const std::vector<AnimatorControllerParameter>& parameters() const { return parameters_; }
  // Unknown names (and a name of another type) log a warning; getters then give 0.
  bool GetBool(std::string_view name) const;
  void SetBool(std::string_view name, bool value);
  int32_t GetInteger(std::string_view name) const;
  void SetInteger(std::string_view name, int32_t value);
  float GetFloat(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool GetTrigger(std::string_view name) const;

  int AddState(AnimatorState state);
  const std::vector<AnimatorState>& states() const { return states_; }
  void set_defaultState(std::string name) { defaultState_ = std::move(name); }
  // Leaves the current state and enters `stateName` now; false for an unknown name.
  bool Play(std::string_view stateName);
  // The current state; index -1 before the first step or without states.
  const AnimatorStateInfo& GetCurrentAnimatorStateInfo() const { return current_; }
  // One state-machine step: enters the default state first, then takes the first
  // transition of the current state whose conditions hold (using up its triggers), or
  // tells the behaviours the state goes on. Update calls it with the frame's delta.
  void StepStateMachine(float deltaTime);

 protected:
  void Update() override;

 private:
  struct Value {
    float f = 0;
    int32_t i = 0;
    bool b = false;
  };
  int FindParameter(std::string_view name) const;
  int FindState(std::string_view name) const;
  const Value* Read(std::string_view name, AnimatorControllerParameterType type) const;
  Value* Write(std::string_view name, AnimatorControllerParameterType type);
  bool Holds(const AnimatorCondition& condition) const;
  void Enter(int index);
  void Exit();

  std::vector<AnimatorControllerParameter> parameters_;
  std::vector<Value> values_;
  std::vector<AnimatorState> states_;
  std::string defaultState_;
  AnimatorStateInfo current_;
  bool entered_ = false;
};

}  // namespace Engine
