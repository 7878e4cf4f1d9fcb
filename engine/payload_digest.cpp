#include "payload_digest.h"

#include <charconv>

#include "crc32.h"
#include "errors.h"

namespace updater {

namespace {

// Eight upper-case hexadecimal digits, leading zeros kept.
std::string Hex8(std::uint32_t value) {
  std::string digits(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4)
    digits[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[value & 0xF];
  return digits;
}

}  // namespace

std::string FormatPayloadDigests(const PayloadDigests& digests) {
  std::string text;
  for (const auto& [name, digest] : digests)
    text += name + ' ' + Hex8(digest.crc32) + ' ' + std::to_string(digest.size) + '\n';
  return text;
}

namespace {

// Splits off the next field, up to `separator`; raises when it is missing.
std::string_view NextField(std::string_view& rest, char separator) {
  const std::size_t end = rest.find(separator);
  if (end == std::string_view::npos || end == 0) throw EReadError();
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return field;
}

template <typename Number>
Number ParseNumber(std::string_view field, int base) {
  Number value{};
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, base);
  if (error != std::errc() || end != field.data() + field.size()) throw EReadError();
  return value;
}

}  // namespace

PayloadDigests ParsePayloadDigests(std::string_view text) {
  PayloadDigests digests;
  while (!text.empty()) {
    const std::string_view name = NextField(text, ' ');
    const std::string_view crc = NextField(text, ' ');
    const std::string_view size = NextField(text, '\n');
    digests.emplace_back(std::string(name), PayloadDigest{ParseNumber<std::uint32_t>(crc, 16),
                                                          ParseNumber<std::uint64_t>(size, 10)});
  }
  return digests;
}

std::optional<PayloadDigest> FindDigest(const PayloadDigests& digests, std::string_view name) {
  for (const auto& [entryName, digest] : digests) {
    if (entryName == name) return digest;
  }
  return std::nullopt;
}

void DigestSink::WriteExactly(const void* buffer, std::size_t count) {
  if (inner_) inner_->WriteBuffer(buffer, count);
  digest_.crc32 = Crc32({static_cast<const std::uint8_t*>(buffer), count}, digest_.crc32);
  digest_.size += count;
}

}  // namespace updater
