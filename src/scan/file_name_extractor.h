#ifndef QTALLY_SCAN_FILE_NAME_EXTRACTOR_H_
#define QTALLY_SCAN_FILE_NAME_EXTRACTOR_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qtally {

// Takes the downloaded file's name out of one "Downloaded file:" item of the
// callers log. The item's first kWindowSlots bytes are laid into a window of
// one-byte slots (the slots past the item's end hold spaces); the bytes that
// follow a colon in the window are collected until the dots and spaces among
// them, counted by their distance from the colon, say the name is complete.
// Keeps nothing from one item to the next. Whether the item belongs to today
// is the caller's test, made before calling.
class FileNameExtractor {
 public:
  static constexpr std::size_t kWindowSlots = 50;
  // How far past a colon the slots are probed.
  static constexpr std::size_t kProbeOffsets = 14;

  // The name, trimmed of spaces at both ends and with each double quote
  // turned into an apostrophe; it may be empty. No value when no colon of the
  // window completes a name. Never fails.
  std::optional<std::string> extract(std::string_view item) const;

  // Why an item gives no name, or an empty one, told in the terms of the
  // slots and their separators.
  enum class NoName {
    kNoFinish,    // no colon of the window has a separator that completes a name
    kTooLong,     // the name after the download phrase is kLongNameBytes or more
    kOnlySpaces,  // the name completed holds spaces only: it is empty
  };
  // A name this long after the phrase and its space never completes: the
  // probes of the phrase's colon end one byte short of its end.
  static constexpr std::size_t kLongNameBytes = kProbeOffsets - 1;
  // REQUIRES: extract(item) gives no name or an empty one.
  NoName whyNoName(std::string_view item) const;
  // The name as the item gives it, whatever the window makes of it: the
  // bytes after the download phrase and the spaces after it, up to the next
  // space or the item's end; empty when the item holds no phrase. A view
  // into `item`.
  static std::string_view nameAfterPhrase(std::string_view item);
};

}  // namespace qtally

#endif  // QTALLY_SCAN_FILE_NAME_EXTRACTOR_H_
