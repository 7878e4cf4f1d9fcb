/*
 * Disables the thread's other usable windows for the lifetime of a scope object, by collecting
 * them first and then walking the same list in the constructor and destructor.
 */
#include "modal_scope.h"

namespace ui {

namespace {

struct Search {
  HWND modal;
  std::vector<HWND>* found;
};

BOOL CALLBACK CollectEnabledWindow(HWND window, LPARAM param) {
  const auto& search = *reinterpret_cast<const Search*>(param);
  // Windows already disabled are not recorded, so an inner scope leaves those of an outer scope
  // disabled when it ends.
  if (window != search.modal && IsWindowVisible(window) && IsWindowEnabled(window)) {
    search.found->push_back(window);
  }
  return TRUE;
}

}  // namespace

ModalScope::ModalScope(HWND modal) {
  Search search{modal, &disabled_};
  EnumThreadWindows(GetCurrentThreadId(), &CollectEnabledWindow, reinterpret_cast<LPARAM>(&search));
  for (HWND window : disabled_)
    EnableWindow(window, FALSE);
}

ModalScope::~ModalScope() {
  for (HWND window : disabled_)
    EnableWindow(window, TRUE);
}

}  // namespace ui
