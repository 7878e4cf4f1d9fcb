// Parses the parts of the input on several threads and hands their tokens
// to one writer in order, on the calling thread.
#pragma once

#include <cstddef>
#include <functional>

#include "token_list.h"

namespace ybpack {

using ParsePart = std::function<TokenList(std::size_t part)>;
using WritePart = std::function<void(const TokenList& tokens)>;

// Calls parse(part) for every part from 0 to partCount - 1, on up to
// `threads` threads at once, and write() with each part's tokens on the
// calling thread, in order of parts. The tokens of at most 2 x threads + 1
// parts are held at once: a thread starts a part only while the part
// `2 x threads` before it has been handed over.
//
// When a parse raises, no further part is started, the parts before it are
// written, and its exception is raised here: the same as if the parts were
// parsed one after the other. When write() raises, the parses running end
// with their part and its exception is raised here.
//
// Builds without threads (the packer built for Windows) parse the parts one
// after the other on the calling thread.
void ParsePartsInOrder(std::size_t partCount, unsigned threads, const ParsePart& parse,
                       const WritePart& write);

// How many threads the machine runs at once (at least 1; 1 in builds without threads).
unsigned HardwareThreads();

}  // namespace ybpack
