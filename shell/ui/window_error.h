// The form layer's own failure: the system would not make a window (or its
// class). It reaches the player as any failure from outside the program's
// own classes does, with the code of a foreign C++ exception.
#pragma once

#include "errors.h"

namespace ui {

// The code shown for a failure that is not one of the program's own.
inline constexpr std::uint32_t kForeignExceptionCode = 0xE06D7363;

class WindowError final : public updater::EExternalException {
 public:
  WindowError() : EExternalException(kForeignExceptionCode) {}
};

}  // namespace ui
