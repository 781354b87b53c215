#pragma once
#include <string>

// The black-border overlay shown over the whole launch. Main thread only.
class BlackBorderView {
 public:
  static inline const std::string PATH_PREFAB = "Builtin/UI/Screen/BlackBorderView.prefab";
  // Instantiates the overlay under "Canvas"; the error "找不到资源: {0}" when the
  // template is missing.
  static void Load();
};
