// Draws the updater's icon and writes it as a .ico file: one 32 x 32 image
// with a 256-colour palette. A rounded blue square (the banner's gradient)
// with a white arrow pointing down into a tray: "install the new files".
//
//   make_icon OUTPUT.ico
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSize = 32;
constexpr std::uint8_t kWhite = 255;
constexpr std::uint8_t kEdge = 254;  // dark blue outline

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}

void Put32(std::vector<std::uint8_t>& out, unsigned value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

bool InsideRoundedSquare(int x, int y) {
  constexpr int kRadius = 6;
  const int cx = x < kRadius ? kRadius : x > kSize - 1 - kRadius ? kSize - 1 - kRadius : x;
  const int cy = y < kRadius ? kRadius : y > kSize - 1 - kRadius ? kSize - 1 - kRadius : y;
  const int dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= kRadius * kRadius;
}

bool OnArrow(int x, int y) {
  const bool shaft = x >= 13 && x <= 18 && y >= 5 && y <= 15;
  const bool head =
      y >= 15 && y <= 22 && (x - 15.5 >= -(22.5 - y) - 0.5) && (x - 15.5 <= (22.5 - y) + 0.5);
  const bool tray = (y >= 24 && y <= 26 && x >= 7 && x <= 24) ||
                    (x >= 7 && x <= 9 && y >= 20 && y <= 26) ||
                    (x >= 22 && x <= 24 && y >= 20 && y <= 26);
  return shaft || head || tray;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
    return 2;
  }
  // Palette: 0-31 the gradient from bright to deep blue, then outline and white.
  std::array<std::array<std::uint8_t, 4>, 256> palette{};
  for (int i = 0; i < 32; ++i)
    palette[i] = {static_cast<std::uint8_t>(255 - i * 6), 0, 0, 0};
  palette[kEdge] = {96, 16, 0, 0};
  palette[kWhite] = {255, 255, 255, 0};

  std::array<std::array<std::uint8_t, kSize>, kSize> pixels{};  // top-down
  std::array<std::array<bool, kSize>, kSize> transparent{};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      transparent[y][x] = !InsideRoundedSquare(x, y);
      const bool edge =
          !transparent[y][x] && (!InsideRoundedSquare(x - 1, y) || !InsideRoundedSquare(x + 1, y) ||
                                 !InsideRoundedSquare(x, y - 1) || !InsideRoundedSquare(x, y + 1));
      pixels[y][x] = edge ? kEdge : OnArrow(x, y) ? kWhite : static_cast<std::uint8_t>(y);
    }
  }

  constexpr unsigned kMaskRowBytes = 4;
  constexpr unsigned kImageBytes = 40 + 256 * 4 + kSize * kSize + kSize * kMaskRowBytes;
  std::vector<std::uint8_t> ico;
  Put16(ico, 0);  // icon directory
  Put16(ico, 1);
  Put16(ico, 1);
  ico.insert(ico.end(), {kSize, kSize, 0, 0});  // 0 colours means 256
  Put16(ico, 1);                                // planes
  Put16(ico, 8);                                // bits per pixel
  Put32(ico, kImageBytes);
  Put32(ico, 22);
  Put32(ico, 40);  // bitmap header; height counts colour and mask rows
  Put32(ico, kSize);
  Put32(ico, kSize * 2);
  Put16(ico, 1);
  Put16(ico, 8);
  Put32(ico, 0);
  Put32(ico, kSize * kSize + kSize * kMaskRowBytes);
  for (int i = 0; i < 4; ++i)
    Put32(ico, 0);
  for (const auto& entry : palette)
    ico.insert(ico.end(), entry.begin(), entry.end());
  for (int y = kSize - 1; y >= 0; --y)
    ico.insert(ico.end(), pixels[y].begin(), pixels[y].end());
  for (int y = kSize - 1; y >= 0; --y) {
    for (unsigned byte = 0; byte < kMaskRowBytes; ++byte) {
      std::uint8_t bits = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (transparent[y][byte * 8 + bit]) bits |= 0x80 >> bit;
      }
      ico.push_back(bits);
    }
  }

  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file || std::fwrite(ico.data(), 1, ico.size(), file) != ico.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "make_icon: %s: cannot write\n", argv[1]);
    return 1;
  }
  return 0;
}
