// Writes a stand-in for the game's data file, so that a plain build has
// something to deliver: a key/value table whose values depend on a version,
// with some binary records, compressible like real game data.
//
//   make_sample_data VERSION SIZE OUTPUT
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_sample_data VERSION SIZE OUTPUT\n");
    return 2;
  }
  const std::string version = argv[1];
  const std::size_t size = std::strtoull(argv[2], nullptr, 10);
  std::seed_seq seed(version.begin(), version.end());
  std::mt19937 random(seed);

  std::string data = "KVB1 version " + version + "\n";
  for (unsigned record = 0; data.size() < size; ++record) {
    char line[160];
    std::snprintf(line, sizeof line, "item.%05u = value %u of data version %s, weight %u\n", record,
                  static_cast<unsigned>(random() % 1000), version.c_str(),
                  static_cast<unsigned>(random() % 97));
    data += line;
    if (record % 16 == 15) {  // a small binary record
      for (int i = 0; i < 48; ++i)
        data += static_cast<char>(random() & 0xFF);
      data += '\n';
    }
  }
  data.resize(size);

  std::FILE* file = std::fopen(argv[3], "wb");
  if (!file || std::fwrite(data.data(), 1, data.size(), file) != data.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "make_sample_data: %s: cannot write\n", argv[3]);
    return 1;
  }
  return 0;
}
