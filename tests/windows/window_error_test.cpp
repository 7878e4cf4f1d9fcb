// A window the system refuses to make is reported with its class and the
// system's reason, not as an anonymous failure.
#include <gtest/gtest.h>

#include <string>

#include "error_texts.h"
#include "text.h"
#include "form.h"

namespace {

TEST(WindowError, NamesTheWindowClassAndTheSystemsReason) {
  const struct {
    DWORD error;
    std::string start;  // the system's own text, where it has one, follows
  } cases[] = {
      {ERROR_NOT_ENOUGH_MEMORY, error_texts::WindowErrorStart("TForm1", 8) + ": "},
      {0x20000001, error_texts::WindowErrorStart("TForm1", 536870913) + ")"},
  };
  for (const auto& c : cases) {
    SetLastError(c.error);
    const std::string message(ui::WindowError(L"TForm1").Message());
    EXPECT_TRUE(message.starts_with(c.start)) << message;
    EXPECT_TRUE(message.ends_with(")")) << message;
    EXPECT_EQ(message.find("\r"), std::string::npos) << "the system's line break is kept";
  }
}

}  // namespace
