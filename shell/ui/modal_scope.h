// While a modal window is up, every other window of the program is disabled.
#pragma once

#include <windows.h>

#include <vector>

namespace ui {

class ModalScope {
 public:
  // Disables every visible, enabled window of this thread but `modal` (null:
  // all of them); enables them again at the end of the scope.
  explicit ModalScope(HWND modal);
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  std::vector<HWND> disabled_;
};

}  // namespace ui
