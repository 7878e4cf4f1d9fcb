// Shared pieces of the staging and update tests: the payload resources of
// this test program and of the payload modules beside it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "byte_sink.h"
#include "container_decoder.h"
#include "crc32.h"
#include "load_rcdata.h"
#include "payload_checksum.h"
#include "staged_contents.h"
#include "staged_payload.h"
#include "test_files.h"
#include "unique_handle.h"

namespace testing_support {

inline std::span<const std::uint8_t> OwnResource(const wchar_t* name) {
  return updater::win::LoadRcdata(GetModuleHandleW(nullptr), name);
}

// What a payload resource of this test program decodes to, and its checksum.
inline Bytes DecodedResource(const wchar_t* name) {
  updater::VectorSink sink;
  updater::DecodePayload(OwnResource(name), sink);
  return sink.Bytes();
}

inline updater::PayloadChecksum ChecksumOf(const Bytes& bytes) {
  return {updater::Crc32(bytes), bytes.size()};
}

// Stages a payload container beside `target`, as an update stages a file
// it writes whole: decoded, and checked against `expected`.
inline updater::StagedPayload StageWhole(std::span<const std::uint8_t> container,
                                         const updater::PayloadChecksum& expected,
                                         const std::wstring& target,
                                         updater::win::HoldPatience& patience) {
  updater::FilePlan plan{.source = updater::FilePlan::Source::Whole,
                         .target = target,
                         .newSize = expected.size,
                         .container = container,
                         .wholeChecksum = expected};
  updater::ProgressMeter progress({});
  return updater::StagedPayload::Stage(target, patience, [&](updater::ReadBackSink& sink) {
    updater::WriteNewVersion(plan, sink, progress, patience);
  });
}

inline void UnloadModule(HMODULE module) {
  FreeLibrary(module);
}
using UniqueModule = updater::win::UniqueHandle<HMODULE, UnloadModule>;

// A resource-only module built beside the tests, loaded as data.
inline UniqueModule LoadPayloadModule(const std::wstring& name) {
  const std::wstring path = (ProgramFolder() / (name + L".dll")).wstring();
  UniqueModule module(LoadLibraryExW(path.c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  EXPECT_TRUE(module) << "cannot load " << path;
  return module;
}

}  // namespace testing_support
