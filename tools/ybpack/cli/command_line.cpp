/*
 * Turns the argument strings into one CommandLine, throwing UsageError at the first thing that
 * does not fit. The first argument fixes the verb; one loop then stores options as it meets them
 * and sets the other arguments aside in order. Those get their meaning only after the loop,
 * because it depends on the verb and on whether --from was seen, so options may stand before,
 * between or after them. No file is touched here, so a path is checked for form only.
 */
#include "command_line.h"

namespace ybpack {

namespace {

// NAME=PATH, where NAME has no blank or comma and neither part is empty.
NamedInput ParseNamed(const std::string& argument, const char* form) {
  // The first '=' splits, so a path may contain more of them: "a=b=c" gives name "a" and path
  // "b=c".
  const std::size_t equals = argument.find('=');
  const std::string name = argument.substr(0, equals);
  if (equals == std::string::npos || name.empty() || equals + 1 == argument.size() ||
      name.find_first_of(" \n,") != std::string::npos) {
    throw UsageError(std::string("expected ") + form + ", got '" + argument + "'");
  }
  return {name, argument.substr(equals + 1)};
}

// NAME=NEW[,RESOURCE=PATCH...]
IndexedFile ParseIndexed(const std::string& argument) {
  constexpr const char* kForm = "NAME=NEW[,RESOURCE=PATCH...]";
  std::vector<NamedInput> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = argument.find(',', start);
    // Without a further comma the count exceeds what is left, and substr stops at the end.
    // "a=b,r=p" gives {a, b} and {r, p}; a trailing comma leaves an empty piece, which ParseNamed
    // refuses. No path here can contain a comma.
    parts.push_back(ParseNamed(argument.substr(start, comma - start), kForm));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return {parts[0].name, parts[0].path, {parts.begin() + 1, parts.end()}};
}

// The value of --threads: a whole number from 1 to kMaxThreads, digits only.
unsigned ParseThreadCount(const std::string& text) {
  const UsageError wrong("--threads takes a whole number from 1 to " + std::to_string(kMaxThreads) +
                         ", not '" + text + "'");
  // stoul would accept a sign or leading blanks and throw its own exception on overflow; digits
  // only, at most three, rule out both.
  if (text.empty() || text.size() > 3 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    throw wrong;
  }
  const unsigned threads = static_cast<unsigned>(std::stoul(text));
  if (!IsThreadCount(threads)) throw wrong;
  return threads;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine command;
  if (arguments.empty()) throw UsageError("no command given");
  const std::string& verb = arguments[0];
  if (verb == "--help" || verb == "-h" || verb == "help") return command;
  if (verb == "pack") {
    command.verb = Verb::Pack;
  } else if (verb == "unpack") {
    command.verb = Verb::Unpack;
  } else if (verb == "info") {
    command.verb = Verb::Info;
  } else if (verb == "checksum") {
    command.verb = Verb::Checksum;
  } else if (verb == "diff") {
    command.verb = Verb::Diff;
  } else if (verb == "patch") {
    command.verb = Verb::Patch;
  } else if (verb == "index") {
    command.verb = Verb::Index;
  } else {
    throw UsageError("unknown command '" + verb + "'");
  }

  std::vector<std::string> positional;
  bool levelGiven = false;
  bool threadsGiven = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // Advancing `i` keeps the loop from reading the value again as an argument. The value is taken
    // as it stands, even with a leading dash: "-o --level" names the output "--level".
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw UsageError("option " + arg + " needs a value");
      return arguments[++i];
    };
    // Skips all checks below, but an error earlier on the line has already been thrown.
    if (arg == "--help" || arg == "-h") {
      command.verb = Verb::Help;
      return command;
    } else if (arg == "-o" || arg == "--output") {
      if (!command.output.empty()) throw UsageError("more than one output given");
      command.output = value();
    } else if (arg == "--level") {
      const std::string& level = value();
      if (level == "best") {
        command.level = PackLevel::Best;
      } else if (level == "fast") {
        command.level = PackLevel::Fast;
      } else {
        throw UsageError("unknown level '" + level + "' (use best or fast)");
      }
      levelGiven = true;
    } else if (arg == "--from") {
      if (command.verb != Verb::Diff) throw UsageError("--from applies to diff only");
      command.from.push_back(value());
    } else if (arg == "--threads") {
      command.threads = ParseThreadCount(value());
      threadsGiven = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option '" + arg + "'");
    } else {
      // A lone "-" also lands here, as an ordinary argument.
      positional.push_back(arg);
    }
  }

  if (command.verb == Verb::Checksum) {
    if (positional.empty()) throw UsageError("expected NAME=CONTAINER arguments");
    for (const std::string& argument : positional)
      command.namedInputs.push_back(ParseNamed(argument, "NAME=CONTAINER"));
  } else if (command.verb == Verb::Index) {
    if (positional.empty()) throw UsageError("expected NAME=NEW[,RESOURCE=PATCH...] arguments");
    for (const std::string& argument : positional)
      command.indexedFiles.push_back(ParseIndexed(argument));
  } else if (command.verb == Verb::Diff && !command.from.empty()) {
    if (positional.size() != 1) throw UsageError("expected the NEW file after the --from files");
    // "diff --from a --from b new" leaves `input` alone: the old files are in `from`, in the order
    // given.
    command.second = positional[0];
  } else if (command.verb == Verb::Diff || command.verb == Verb::Patch) {
    if (positional.size() != 2) {
      throw UsageError(command.verb == Verb::Diff ? "expected OLD and NEW files"
                                                  : "expected OLD and PATCH files");
    }
    command.input = positional[0];
    command.second = positional[1];
  } else {
    // Pack, unpack and info remain; help has already returned.
    if (positional.size() != 1) throw UsageError("expected exactly one input file");
    command.input = positional[0];
  }
  const bool needsOutput = command.verb != Verb::Info;
  if (needsOutput && command.output.empty()) throw UsageError("missing -o OUTPUT");
  if (!needsOutput && !command.output.empty()) throw UsageError("info takes no -o");
  // `level` alone cannot show whether the option was given, hence the flag.
  if (levelGiven && command.verb != Verb::Pack) throw UsageError("--level applies to pack only");
  if (threadsGiven && command.verb != Verb::Pack && command.verb != Verb::Diff &&
      command.verb != Verb::Patch) {
    throw UsageError("--threads applies to pack, diff and patch only");
  }
  if (!threadsGiven) command.threads = DefaultThreadCount();
  return command;
}

}  // namespace ybpack
