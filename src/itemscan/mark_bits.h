#ifndef QTALLY_ITEMSCAN_MARK_BITS_H_
#define QTALLY_ITEMSCAN_MARK_BITS_H_

#include <cstddef>
#include <cstdint>

namespace qtally {

// One bit per byte of a block: bit b of word w stands for byte 64 w + b.
inline constexpr std::size_t kBytesPerMarkWord = 64;

// The marks of a block of bytes that the item read cares about, three words
// for each 64 bytes.
struct Marks {
  std::uint64_t* boundary;   // a comma or a CR: where an unquoted item may end
  std::uint64_t* irregular;  // a double quote, a NUL, a Ctrl-Z, or an LF not
                             // right after a CR: bytes the item rules treat
                             // in a way of their own
  std::uint64_t* event;      // an irregular byte, or where an anchor matches
};

// The numbers of the words of a block that hold an event, listed in order
// from words[0]; the block's first word is numbered firstWord. REQUIRES:
// room for one entry per word of the block and one more.
struct EventWordList {
  std::uint32_t* words;
  std::uint32_t firstWord;
};

}  // namespace qtally

#endif  // QTALLY_ITEMSCAN_MARK_BITS_H_
