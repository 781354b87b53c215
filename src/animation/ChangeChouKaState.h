#pragma once
#include "engine/animation/Animator.h"

namespace Game::Animation {

// A state behaviour: entering its state clears the animator's bools "ChouKa" and
// "ChouKa10". Type name "ChangeChouKaState".
class ChangeChouKaState : public Engine::StateMachineBehaviour {
 public:
  void OnStateEnter(Engine::Animator& animator, const Engine::AnimatorStateInfo& stateInfo) override;
};

}  // namespace Game::Animation
