// Shared pieces of the extraction and update tests: the test program's own
// payload resources, a game folder, and decode steps that fail on purpose.
#pragma once

#include <gtest/gtest.h>

#include "byte_stream.h"
#include "decoder.h"
#include "extract_payload.h"
#include "recording_sink.h"
#include "resource_stream.h"
#include "test_files.h"

namespace testing_support {

// What a payload resource of this test program decodes to.
inline Bytes DecodedResource(const wchar_t* name) {
  updater::win::ResourceStream stream(GetModuleHandleW(nullptr), name);
  updater::VectorSink sink;
  updater::DecodePayload(stream, sink);
  return sink.Bytes();
}

// Passes writes on until the one with index `failAt`, which it refuses as a
// full disk would.
class FailingSink final : public updater::ByteSink {
 public:
  FailingSink(updater::ByteSink& inner, std::size_t failAt) : inner_(inner), failAt_(failAt) {}
  std::size_t Writes() const { return writes_; }

 protected:
  void WriteExactly(const void* buffer, std::size_t count) override {
    if (writes_++ == failAt_) throw updater::EWriteError();
    inner_.WriteBuffer(buffer, count);
  }

 private:
  updater::ByteSink& inner_;
  std::size_t failAt_;
  std::size_t writes_ = 0;
};

// Decoding that refuses its output's write number `failAt`.
inline updater::DecodeStep DecodeFailingAtWrite(std::size_t failAt) {
  return [failAt](updater::ByteSource& input, updater::ByteSink& output) {
    FailingSink failing(output, failAt);
    updater::DecodePayload(input, failing);
  };
}

}  // namespace testing_support
