/*
 * Lowers two animator flags on state entry, so they must be set again for another use.
 */
#include "ChangeChouKaState.h"

namespace Game::Animation {

void ChangeChouKaState::OnStateEnter(Engine::Animator& animator, const Engine::AnimatorStateInfo&) {
  animator.SetBool("ChouKa", false);
  animator.SetBool("ChouKa10", false);
}

}  // namespace Game::Animation
