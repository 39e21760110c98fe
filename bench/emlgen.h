#pragma once
// Messages for the delivery benchmarks: synthetic .eml texts in a fixed mix of
// shapes (plain, quoted-printable Latin-1, alternative text and HTML, attachment,
// HTML only), and the files of the SpamAssassin corpus groups the benches use.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mailhost {

// The message number index of the mix; the same index always gives the same text.
std::string generateEml(std::uint64_t index);

// Writes messages 0 .. count-1 as <dir>/NNNNNN.eml (creating dir) and returns their paths.
std::vector<std::filesystem::path> writeGeneratedEmls(const std::filesystem::path& dir,
                                                      std::size_t count);

// The message files of the corpus groups easy-ham-1 and spam-1 under root (the
// package folder or its data/ folder), ham and spam interleaved, at most limit of them (0: all).
// The root defaults to $VEL_SPAM_CORPUS when empty. Empty when nothing is found.
std::vector<std::filesystem::path> spamAssassinFiles(std::filesystem::path root,
                                                     std::size_t limit = 0);

}  // namespace mailhost
