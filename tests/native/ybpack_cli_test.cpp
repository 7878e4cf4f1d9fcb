// The ybpack command line, run as a program: exit codes, messages, and the
// rule that an output file appears only when complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "content_digest.h"
#include "crc32.h"
#include "diff.h"
#include "patch_decoder.h"
#include "patch_format.h"
#include "patch_index.h"
#include "patch_set.h"
#include "patch_writer.h"
#include "random_access_reader.h"
#include "sample_inputs.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// exitCode is -1 when the program did not end by exiting, for example when a signal killed it, so
// no expected code of 0, 1 or 2 can match a crash.
struct Result {
  int exitCode;
  std::string out;
  std::string err;
};

// Gives each test a folder of its own, so a test can list what is left there and prove that no
// output or temporary file appeared. Run puts its two capture files in the same folder, and
// FolderContents leaves them out.
class YbpackCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test programs running at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() /
           ("ybpack-cli-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process that had the same id would add names to FolderContents.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The command goes through the shell with nothing quoted: a space separates arguments, and
  // quotes written in the string are taken off before the program sees it. Each run overwrites the
  // stdout and stderr files of the run before.
  Result Run(const std::string& arguments) {
    const std::string out = (dir_ / "stdout").string(), err = (dir_ / "stderr").string();
    const std::string command =
        std::string(YBPACK_PATH) + " " + arguments + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not an exit code, so it has to be taken apart first. The
    // captured files are complete by now, as the shell has waited for the program.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  static std::string ReadText(const std::string& path) {
    // A file that cannot be opened reads as an empty string and raises no error, so a test that
    // needs the file must compare its contents or check the exit code.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  static void WriteBytes(const std::string& path, const Bytes& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before the next Run starts a program that reads them.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Names in the folder other than the captured stdout and stderr.
  std::vector<std::string> FolderContents() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != "stdout" && name != "stderr") names.push_back(name);
    }
    // A directory iterator promises no order; sorting lets tests compare with a fixed list, which
    // must itself be in byte order.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(YbpackCli, PackUnpackAndInfoAgree) {
  const Bytes input = updater::testing::MixedBytes(300000, 9);
  WriteBytes(Path("game.exe"), input);
  // Each level writes over the game.yb and back.exe of the level before, so the later rounds also
  // cover replacing an existing output.
  for (const char* level : {"", " --level fast", " --level best"}) {
    SCOPED_TRACE(level);
    ASSERT_EQ(Run("pack " + Path("game.exe") + " -o " + Path("game.yb") + level).exitCode, 0);
    ASSERT_EQ(Run("unpack " + Path("game.yb") + " -o " + Path("back.exe")).exitCode, 0);
    const std::string back = ReadText(Path("back.exe"));
    EXPECT_EQ(Bytes(back.begin(), back.end()), input);

    const Result info = Run("info " + Path("game.yb"));
    EXPECT_EQ(info.exitCode, 0);
    char crc[16];
    // The checksum is of the unpacked input, padded to eight upper-case digits as info prints it,
    // so it does not depend on the level.
    std::snprintf(crc, sizeof crc, "%08X", updater::Crc32(input));
    EXPECT_NE(info.out.find("well-formed:    yes"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("unpacked size:  300000 bytes"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(crc), std::string::npos) << info.out;
  }
  EXPECT_EQ(FolderContents(), (std::vector<std::string>{"back.exe", "game.exe", "game.yb"}));
}

TEST_F(YbpackCli, ChecksumRecordsWhatEachContainerDecodesTo) {
  const Bytes exe = updater::testing::MixedBytes(50000, 1);
  const Bytes dat = updater::testing::EnglishText(20000);
  WriteBytes(Path("exe"), exe);
  WriteBytes(Path("dat"), dat);
  ASSERT_EQ(Run("pack " + Path("exe") + " -o " + Path("exe.yb")).exitCode, 0);
  ASSERT_EQ(Run("pack " + Path("dat") + " -o " + Path("dat.yb")).exitCode, 0);
  ASSERT_EQ(Run("checksum EXE=" + Path("exe.yb") + " DAT=" + Path("dat.yb") + " -o " + Path("sums"))
                .exitCode,
            0);
  char expected[80];
  std::snprintf(expected, sizeof expected, "EXE %08X 50000\nDAT %08X 20000\n", updater::Crc32(exe),
                updater::Crc32(dat));
  EXPECT_EQ(ReadText(Path("sums")), expected);

  for (const std::string& bad :
       {std::string("EXE"), std::string("=") + Path("exe.yb"), std::string("EXE=")}) {
    EXPECT_EQ(Run("checksum " + bad + " -o " + Path("sums2")).exitCode, 2) << bad;
  }
  EXPECT_EQ(Run("checksum EXE=" + Path("exe") + " -o " + Path("sums2")).exitCode, 1)
      << "not a container";
  EXPECT_FALSE(std::filesystem::exists(Path("sums2")));
}

TEST_F(YbpackCli, WrongUsageExitsWithTwo) {
  WriteBytes(Path("in"), {1, 2, 3});
  const std::string in = Path("in");
  for (const std::string& arguments :
       {std::string(""), "frobnicate " + in, "pack " + in, "pack -o " + Path("out"),
        "pack " + in + " " + in + " -o " + Path("out"), "pack " + in + " -o",
        "pack " + in + " -o " + Path("out") + " --level tiny", "info " + in + " -o " + Path("out"),
        "unpack " + in + " -o " + Path("out") + " --level fast", "pack " + in + " --bogus",
        "pack " + in + " -o " + Path("out") + " --threads",
        "unpack " + in + " -o " + Path("out") + " --threads 2",
        "patch " + in + " " + in + " -o " + Path("out") + " --from " + in,
        "diff --from " + in + " " + in + " " + in + " -o " + Path("out")}) {
    SCOPED_TRACE(arguments);
    const Result result = Run(arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("usage:"), std::string::npos);
  }
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"in"});
}

// More than one part (4 MiB each): the threads parse them at once, and the
// container is the same whatever their number, the default's included.
TEST_F(YbpackCli, PackGivesTheSameContainerOnAnyNumberOfThreads) {
  // 9 MiB and 5000 bytes make three parts: two of 4 MiB and a last one of 1 MiB and 5000 bytes.
  // Sixteen threads are therefore more than there are parts, and two are fewer.
  const Bytes input = updater::testing::MixedBytes((9 << 20) + 5000, 6);
  WriteBytes(Path("data"), input);
  ASSERT_EQ(
      Run("pack " + Path("data") + " -o " + Path("one.yb") + " --level fast --threads 1").exitCode,
      0);
  const std::string oneThread = ReadText(Path("one.yb"));
  for (const char* threads : {" --threads 2", " --threads 16", ""}) {
    SCOPED_TRACE(threads);
    ASSERT_EQ(
        Run("pack " + Path("data") + " -o " + Path("more.yb") + " --level fast" + threads).exitCode,
        0);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of binary data on a
    // mismatch.
    EXPECT_TRUE(ReadText(Path("more.yb")) == oneThread);
  }
  ASSERT_EQ(Run("unpack " + Path("one.yb") + " -o " + Path("back")).exitCode, 0);
  EXPECT_TRUE(ReadText(Path("back")) == std::string(input.begin(), input.end()));
}

TEST_F(YbpackCli, ThreadsTakesAWholeNumberFrom1To256) {
  WriteBytes(Path("in"), {1, 2, 3});
  // Just outside both ends of the range, then signs, trailing characters, words and fractions,
  // which a lenient number parser could accept in part: 2x as 2, or 1.5 as 1. The last entry is
  // the shell's way to pass an empty argument.
  for (const std::string threads : {"0", "257", "1000", "-1", "+2", "2x", "two", "1.5", "''"}) {
    SCOPED_TRACE(threads);
    const Result result =
        Run("pack " + Path("in") + " -o " + Path("out") + " --threads " + threads);
    EXPECT_EQ(result.exitCode, 2);
    // The shell removes the two quotes, so the program sees, and repeats in its message, an empty
    // value.
    const std::string shown = threads == "''" ? "" : threads;
    EXPECT_NE(result.err.find("--threads takes a whole number from 1 to 256, not '" + shown + "'"),
              std::string::npos)
        << result.err;
  }
  // The upper end itself is accepted, even for an input of three bytes that cannot occupy so many
  // threads.
  EXPECT_EQ(Run("pack " + Path("in") + " -o " + Path("out") + " --threads 256").exitCode, 0);
}

TEST_F(YbpackCli, HelpExitsWithZero) {
  const Result result = Run("--help");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("ybpack pack INPUT -o OUTPUT"), std::string::npos);
}

TEST_F(YbpackCli, BadDataAndIoFailuresExitWithOneNamingTheFile) {
  // The header states 9 packed bytes and 9 unpacked ones, but only 5 bytes follow the two sizes.
  // short.yb ends before its sizes.
  WriteBytes(Path("damaged.yb"), {'Y', 'B', 0x83, 0x03, 9, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0});
  WriteBytes(Path("short.yb"), {'Y', 'B'});
  WriteBytes(Path("in"), {1, 2, 3});
  struct Case {
    // An empty name means that only the exit code is checked, as for info on a damaged container.
    std::string arguments;
    std::string named;
  } cases[] = {
      {"pack " + Path("missing") + " -o " + Path("out"), Path("missing")},
      {"unpack " + Path("damaged.yb") + " -o " + Path("out"), Path("damaged.yb")},
      {"unpack " + Path("short.yb") + " -o " + Path("out"), Path("short.yb")},
      {"info " + Path("damaged.yb"), ""},
      {"pack " + Path("in") + " -o " + Path("no/such/folder/out"), Path("no/such/folder/out")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, 1);
    if (!c.named.empty()) {
      EXPECT_NE(result.err.find("ybpack: " + c.named + ": "), std::string::npos) << result.err;
    }
  }
  // Only the inputs remain: no run left an output, a part of one, or the folders missing from the
  // last path.
  EXPECT_EQ(FolderContents(), (std::vector<std::string>{"damaged.yb", "in", "short.yb"}));
}

// unpack writes as it decodes: a container found damaged only after
// several MiB were written leaves no partial file, and the old one stands.
TEST_F(YbpackCli, FailedUnpackLeavesAnExistingOutputUntouched) {
  WriteBytes(Path("data"), updater::testing::MixedBytes(5 << 20, 4));
  ASSERT_EQ(Run("pack " + Path("data") + " -o " + Path("data.yb") + " --level fast").exitCode, 0);
  const std::string packed = ReadText(Path("data.yb"));
  Bytes damagedAtTheEnd(packed.begin(), packed.end());
  // The size is little-endian at offset 8. 5 MiB is 0x500000, whose lowest byte is 0, so adding 1
  // gives 0x500001 without a carry into the next byte.
  damagedAtTheEnd[8] += 1;  // UnpackedSize one more than the tokens give
  WriteBytes(Path("damaged.yb"), damagedAtTheEnd);
  // One packed byte for five unpacked ones: it is used up as the FlagByte and the first token has
  // nothing to read. This container fails before any output, the other one after nearly all of it.
  WriteBytes(Path("tiny.yb"), {'Y', 'B', 0x83, 0x03, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0});
  WriteBytes(Path("out"), {'k', 'e', 'e', 'p'});
  for (const char* damaged : {"damaged.yb", "tiny.yb"}) {
    SCOPED_TRACE(damaged);
    const Result result = Run("unpack " + Path(damaged) + " -o " + Path("out"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("damaged container"), std::string::npos) << result.err;
    EXPECT_EQ(ReadText(Path("out")), "keep");
  }
  EXPECT_EQ(FolderContents(),
            (std::vector<std::string>{"damaged.yb", "data", "data.yb", "out", "tiny.yb"}));
}

// diff and patch: a round trip; patch refuses an old file that is not the
// patch's (by size or by digest) and a damaged patch, with exit code 1,
// naming the file, and leaves an existing output as it was.
// A new file whose second half repeats its first: the patch's later
// segments copy from the earlier ones, which `ybpack patch` reads back from
// the output file it is writing.
TEST_F(YbpackCli, PatchReadsBackWhatItWroteForCopiesFromEarlierSegments) {
  const Bytes half = updater::testing::RandomBytes(std::size_t{5} << 19, 9);
  Bytes newFile = half;
  newFile.insert(newFile.end(), half.begin(), half.end());
  WriteBytes(Path("old"), updater::testing::MixedBytes(4000, 5));
  WriteBytes(Path("new"), newFile);
  ASSERT_EQ(Run("diff " + Path("old") + " " + Path("new") + " -o " + Path("p")).exitCode, 0);
  EXPECT_LT(ReadText(Path("p")).size(), half.size() + 10000);
  ASSERT_EQ(Run("patch " + Path("old") + " " + Path("p") + " -o " + Path("back")).exitCode, 0);
  const std::string back = ReadText(Path("back"));
  EXPECT_EQ(Bytes(back.begin(), back.end()), newFile);
}

TEST_F(YbpackCli, DiffAndPatchRoundTripAndRefuseWhatDoesNotFit) {
  const Bytes oldFile = updater::testing::MixedBytes(400000, 5);
  Bytes newFile = oldFile;
  newFile.insert(newFile.begin() + 1000, 300, 'n');
  newFile[200000] ^= 0x33;
  WriteBytes(Path("old"), oldFile);
  WriteBytes(Path("new"), newFile);
  ASSERT_EQ(Run("diff " + Path("old") + " " + Path("new") + " -o " + Path("p")).exitCode, 0);
  const std::string patch = ReadText(Path("p"));
  EXPECT_LT(patch.size(), 5000u);
  EXPECT_EQ(Run("diff " + Path("old") + " " + Path("new") + " -o " + Path("p2") + " --threads 1")
                .exitCode,
            0);
  EXPECT_EQ(ReadText(Path("p2")), patch);
  ASSERT_EQ(Run("patch " + Path("old") + " " + Path("p") + " -o " + Path("back")).exitCode, 0);
  const std::string back = ReadText(Path("back"));
  EXPECT_EQ(Bytes(back.begin(), back.end()), newFile);

  Bytes otherOld = oldFile;
  otherOld[123456] ^= 1;
  WriteBytes(Path("other-old"), otherOld);
  WriteBytes(Path("short-old"), Bytes(oldFile.begin(), oldFile.end() - 1));
  Bytes damaged(patch.begin(), patch.end());
  damaged[damaged.size() - 3] ^= 0x55;  // in the coded stream
  WriteBytes(Path("damaged"), damaged);
  WriteBytes(Path("out"), {'k', 'e', 'e', 'p'});
  const struct {
    const char* old;
    const char* patch;
    const char* named;
    const char* says;
  } cases[] = {
      {"other-old", "p", "other-old", "not the file this patch applies to"},
      {"short-old", "p", "short-old", "not the file this patch applies to"},
      {"old", "damaged", "damaged", "not a patch, or a damaged patch"},
      {"old", "old", "old", "not a patch"},
      {"missing", "p", "missing", "cannot open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const Result result = Run("patch " + Path(c.old) + " " + Path(c.patch) + " -o " + Path("out"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("ybpack: " + Path(c.named) + ": " + c.says), std::string::npos)
        << result.err;
    EXPECT_EQ(ReadText(Path("out")), "keep");
  }
  EXPECT_EQ(Run("diff " + Path("old") + " -o " + Path("x")).exitCode, 2);
  EXPECT_EQ(Run("patch " + Path("old") + " " + Path("p")).exitCode, 2);
  EXPECT_EQ(Run("patch " + Path("old") + " " + Path("p") + " -o " + Path("back2") + " --threads 2")
                .exitCode,
            0);
  EXPECT_EQ(ReadText(Path("back2")), back);
  EXPECT_EQ(Run("index EXE=" + Path("old") + " -o " + Path("x") + " --threads 2").exitCode, 2);
  EXPECT_EQ(FolderContents(),
            (std::vector<std::string>{"back", "back2", "damaged", "new", "old", "other-old", "out",
                                      "p", "p2", "short-old"}));
}

// `ybpack index` records a patch only where its header says it makes the
// named file: the same size and the same digest. A patch of another file
// of the same size, and one that claims the file's digest at another size
// (sealed again, so only the size tells), are refused, naming the patch.
TEST_F(YbpackCli, IndexRefusesAPatchThatDoesNotMakeItsFile) {
  const Bytes oldFile = updater::testing::MixedBytes(40000, 5);
  Bytes newFile = oldFile;
  newFile[100] ^= 1;
  Bytes otherNew = oldFile;
  otherNew[200] ^= 1;
  WriteBytes(Path("new"), newFile);
  const Bytes patch = ybpack::MakePatch(oldFile, newFile, {});
  WriteBytes(Path("p"), patch);
  WriteBytes(Path("other"), ybpack::MakePatch(oldFile, otherNew, {}));
  Bytes longer = patch;
  updater::StoreLE64(longer.data() + updater::kPatchNewSizeOffset, newFile.size() + 1);
  updater::SealPatch(longer);
  WriteBytes(Path("longer"), longer);

  ASSERT_EQ(Run("index EXE=" + Path("new") + ",EXE_FROM_1=" + Path("p") + " -o " + Path("index"))
                .exitCode,
            0);
  EXPECT_EQ(
      ReadText(Path("index")),
      "EXE 40000 " + updater::FormatContentDigest(updater::DigestOf(newFile)) + " EXE_FROM_1\n");
  for (const char* wrong : {"other", "longer"}) {
    SCOPED_TRACE(wrong);
    const Result result =
        Run("index EXE=" + Path("new") + ",EXE_FROM_1=" + Path(wrong) + " -o " + Path("index2"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(Path(wrong) + ": does not make " + Path("new")), std::string::npos)
        << result.err;
  }
  EXPECT_FALSE(fs::exists(Path("index2")));
}

// `ybpack patch` killed halfway leaves nothing at its output's name nor
// beside it: the file it writes has no name until it is complete. The
// patch makes 64 MiB from a 1 MiB old file (copies of it, at a
// decoder's full speed); the program is killed once its output holds its
// first block.
TEST_F(YbpackCli, PatchKilledHalfwayLeavesNoOutput) {
  const Bytes oldFile = updater::testing::MixedBytes(1 << 20, 8);
  const std::size_t copies = 64;
  Bytes newFile;
  for (std::size_t i = 0; i < copies; ++i)
    newFile.insert(newFile.end(), oldFile.begin(), oldFile.end());
  // Segments of 16 MiB, each 16 copies of the old file: a seek back to its
  // start (a segment's cursor starts at its place in the new file), a copy.
  updater::MemoryReader reader(oldFile);
  std::vector<ybpack::PatchSegment> segments;
  const std::size_t perSegment = std::size_t{1} << (updater::kMostSegmentBits - 20);
  for (std::size_t segment = 0; segment < copies / perSegment; ++segment) {
    const std::uint64_t start = std::uint64_t{segment} << updater::kMostSegmentBits;
    ybpack::PatchWriter writer(reader, newFile, start,
                               std::uint64_t{1} << updater::kMostSegmentBits,
                               updater::kMostTableBits);
    for (std::size_t i = 0; i < perSegment; ++i) {
      const std::uint64_t back = i == 0 ? start : oldFile.size();
      if (back != 0) writer.SeekBy(true, back);
      writer.Copy(oldFile.size());
    }
    segments.push_back(writer.FinishSegment());
  }
  WriteBytes(Path("old"), oldFile);
  WriteBytes(Path("p"), ybpack::AssemblePatch({.tableBits = updater::kMostTableBits,
                                               .segmentBits = updater::kMostSegmentBits,
                                               .oldSize = oldFile.size(),
                                               .oldDigest = updater::DigestOf(oldFile),
                                               .newSize = newFile.size(),
                                               .newDigest = updater::DigestOf(newFile)},
                                              segments));
  newFile.clear();

  const std::string program = YBPACK_PATH, old = Path("old"), patch = Path("p"), out = Path("out");
  const char* const arguments[] = {program.c_str(), "patch", old.c_str(), patch.c_str(), "-o",
                                   out.c_str(),     nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr,
                        const_cast<char* const*>(arguments), environ),
            0);
  // The program runs in slices of half a millisecond, stopped between
  // them, until its output (the descriptor open on a file in the test's
  // folder that is neither input) holds a block but not the whole file: a
  // slice writes a few MiB at most, so midway cannot be missed however
  // busy the machine is.
  const auto outputSize = [&]() -> std::uint64_t {
    std::error_code ended;
    const std::string descriptors = "/proc/" + std::to_string(child) + "/fd";
    for (const auto& entry : fs::directory_iterator(descriptors, ended)) {
      std::error_code gone;
      const std::string target = fs::read_symlink(entry.path(), gone).string();
      if (gone || target.rfind(dir_.string(), 0) != 0 || target.find("/p") != std::string::npos ||
          target.find("/old") != std::string::npos) {
        continue;
      }
      const auto size = fs::file_size(entry.path(), gone);
      return gone ? 0 : size;
    }
    return 0;
  };
  bool midway = false;
  int status = 0;
  for (int slice = 0; slice < 100000 && !midway; ++slice) {
    kill(child, SIGCONT);
    usleep(500);
    kill(child, SIGSTOP);
    if (waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) break;
    const std::uint64_t size = outputSize();
    midway = size > 0 && size < (std::uint64_t{copies} << 20);
  }
  kill(child, SIGKILL);
  kill(child, SIGCONT);
  waitpid(child, &status, 0);
  ASSERT_TRUE(midway) << "the output was not seen midway";
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(FolderContents(), (std::vector<std::string>{"old", "p"}));
}

// ---- Patch sets ----

// Three versions of a file, each release inserting bytes of its own, and
// the new one, written as A, B, C and NEW, and the set made from them by
// `ybpack diff --from`, SET.
class YbpackCliSet : public YbpackCli {
 protected:
  void SetUp() override {
    YbpackCli::SetUp();
    olds_.push_back(updater::testing::MixedBytes(30000, 5));
    for (std::uint32_t release = 1; release < 3; ++release) {
      Bytes next = olds_.back();
      const Bytes inserted = updater::testing::RandomBytes(500, release);
      next.insert(next.begin() + 8000 * release, inserted.begin(), inserted.end());
      olds_.push_back(next);
    }
    newFile_ = olds_.back();
    const Bytes added = updater::testing::EnglishText(4000);
    newFile_.insert(newFile_.begin() + 20000, added.begin(), added.end());
    for (std::size_t i = 0; i < olds_.size(); ++i)
      WriteBytes(Path(kOldNames[i]), olds_[i]);
    WriteBytes(Path("NEW"), newFile_);
    const Result made = Run("diff --from " + Path("A") + " --from " + Path("B") + " --from " +
                            Path("C") + " " + Path("NEW") + " -o " + Path("SET"));
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }

  Bytes ReadBytes(const std::string& name) const {
    const std::string text = ReadText(Path(name));
    return Bytes(text.begin(), text.end());
  }

  static constexpr const char* kOldNames[] = {"A", "B", "C"};
  std::vector<Bytes> olds_;
  Bytes newFile_;
};

// `patch` rebuilds the new file from each version the set serves; `info`
// shows the new file, the shared content and one line for each version.
TEST_F(YbpackCliSet, PatchRebuildsTheNewFileFromEachVersionAndInfoListsThem) {
  for (const char* old : kOldNames) {
    SCOPED_TRACE(old);
    const std::string out = std::string("from-") + old;
    ASSERT_EQ(Run("patch " + Path(old) + " " + Path("SET") + " -o " + Path(out)).exitCode, 0);
    EXPECT_EQ(ReadBytes(out), newFile_);
  }

  const Bytes bytes = ReadBytes("SET");
  const updater::PatchSet set = updater::ReadPatchSet(bytes);
  ASSERT_GT(set.sharedSize, 0u);
  std::string expected =
      "patch set:      " + Path("SET") + "\n" +
      "new size:       " + std::to_string(newFile_.size()) + " bytes\n" +
      "new digest:     " + updater::FormatContentDigest(updater::DigestOf(newFile_)) + "\n" +
      "shared content: " + std::to_string(set.sharedSize) + " bytes, in a patch of " +
      std::to_string(set.sharedPatch.size()) + " bytes\n";
  for (std::size_t i = 0; i < olds_.size(); ++i) {
    expected += "version:        " + std::to_string(olds_[i].size()) + " bytes " +
                updater::FormatContentDigest(updater::DigestOf(olds_[i])) + ", " +
                (set.versions[i].usesShared ? "" : "from its old file alone, ") + "its patch " +
                std::to_string(set.versions[i].patch.size()) + " bytes\n";
  }
  const Result info = Run("info " + Path("SET"));
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_EQ(info.out, expected);
}

// A file of no version the set serves, of another size or of a version's
// size with other content, is refused naming it, and nothing is written:
// neither the output nor the shared content decoded beside it.
TEST_F(YbpackCliSet, PatchRefusesAFileOfNoVersionWritingNothing) {
  Bytes sameSize = olds_[1];
  sameSize[12345] ^= 0x01;
  WriteBytes(Path("same-size"), sameSize);
  WriteBytes(Path("other-size"), Bytes(olds_[1].begin(), olds_[1].end() - 1));
  const struct {
    const char* old;
    const char* says;
  } cases[] = {
      {"other-size", "not a version this patch set applies to"},
      {"same-size", "not the file this patch applies to (its digest differs)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old);
    const Result result = Run("patch " + Path(c.old) + " " + Path("SET") + " -o " + Path("out"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("ybpack: " + Path(c.old) + ": " + c.says), std::string::npos)
        << result.err;
  }
  EXPECT_EQ(FolderContents(),
            (std::vector<std::string>{"A", "B", "C", "NEW", "SET", "other-size", "same-size"}));
}

// `index` records a set as it records a patch, where it makes the named
// file, and refuses one that makes another file, naming it.
TEST_F(YbpackCliSet, IndexRecordsASetOnlyForTheFileItMakes) {
  ASSERT_EQ(
      Run("index DAT=" + Path("NEW") + ",DAT_SET=" + Path("SET") + " -o " + Path("index")).exitCode,
      0);
  EXPECT_EQ(ReadText(Path("index")), "DAT " + std::to_string(newFile_.size()) + " " +
                                         updater::FormatContentDigest(updater::DigestOf(newFile_)) +
                                         " DAT_SET\n");

  Bytes otherNew = newFile_;
  otherNew[100] ^= 0x01;
  WriteBytes(Path("other"), otherNew);
  const Result result =
      Run("index DAT=" + Path("other") + ",DAT_SET=" + Path("SET") + " -o " + Path("index2"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find(Path("SET") + ": does not make " + Path("other")), std::string::npos)
      << result.err;
  EXPECT_FALSE(fs::exists(Path("index2")));
}

}  // namespace
