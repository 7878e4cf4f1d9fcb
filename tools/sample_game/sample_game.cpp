// Stands in for the game's executable in a plain build and in the demo: a
// console program that says which version it is.
#include <cstdio>

#ifndef SAMPLE_GAME_VERSION
#define SAMPLE_GAME_VERSION "0.0"
#endif

int main() {
  std::printf("TORUMIKA (sample build) version %s\n", SAMPLE_GAME_VERSION);
  return 0;
}
