// Payload resources read where the system has mapped them, and a missing
// one named in the error.
#include <gtest/gtest.h>

#include "error_texts.h"
#include "errors.h"
#include "load_rcdata.h"
#include "payload_fixture.h"

namespace {

using namespace testing_support;
using updater::win::LoadRcdata;

// Looks up payload resources by module and name and checks both outcomes of LoadRcdata: a view of
// bytes that lie inside the module's own mapping, or EResNotFound with the resource's name in its
// message.
TEST(LoadRcdata, GivesTheBytesInsideTheMappedModuleWithoutACopy) {
  const HMODULE self = GetModuleHandleW(nullptr);
  const std::span<const std::uint8_t> bytes = LoadRcdata(self, L"EXE");
  ASSERT_FALSE(bytes.empty());
  MEMORY_BASIC_INFORMATION memory{};
  ASSERT_NE(VirtualQuery(bytes.data(), &memory, sizeof memory), 0u);
  // A module's handle is the base address of its mapping, so bytes copied to the heap would report
  // another base.
  EXPECT_EQ(memory.AllocationBase, self);
}

TEST(LoadRcdata, MissingResourceIsNamed) {
  // Must live until the loop ends, as the table holds only its raw handle.
  const UniqueModule withoutDat = LoadPayloadModule(L"payloads_without_dat");
  ASSERT_TRUE(withoutDat);
  const struct {
    const char* module;
    HMODULE handle;
    const wchar_t* resource;
    std::string message;
  } cases[] = {
      {"this program", GetModuleHandleW(nullptr), L"NOPE", error_texts::ResourceNotFound("NOPE")},
      {"a module without DAT", withoutDat.Get(), L"DAT", error_texts::ResourceNotFound("DAT")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    try {
      LoadRcdata(c.handle, c.resource);
      FAIL() << "no error";
    } catch (const updater::EResNotFound& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
}

}  // namespace
