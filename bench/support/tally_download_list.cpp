#include "support/tally_download_list.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/random.h"

namespace qtally::bench {
namespace {

constexpr char kNameDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char* kExtensions[] = {"ZIP", "ARJ", "LZH", "TXT", "EXE", "GIF"};

// Eight letters and digits from a mixed index, so that neighbouring names
// share no prefix, then an extension: "Q3ZK0A9F.ARJ".
std::string nameFor(std::size_t index) {
  std::uint64_t h = index * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  std::string name(8, ' ');
  for (char& c : name) {
    c = kNameDigits[h % 36];
    h /= 36;
  }
  // The first letter carries the index, so that no two names are alike.
  name[0] = kNameDigits[10 + index % 26];
  std::size_t rest = index / 26;
  for (std::size_t i = 1; i < 5; ++i, rest /= 36) name[i] = kNameDigits[rest % 36];
  name += '.';
  name += kExtensions[index % std::size(kExtensions)];
  return name;
}

}  // namespace

const char* spreadName(DownloadSpread spread) {
  return spread == DownloadSpread::kEven ? "even" : "skewed";
}

std::string tallyDownloadList(std::size_t records, std::size_t distinct, DownloadSpread spread,
                              std::uint32_t seed) {
  Random random(seed);
  std::vector<std::size_t> picks;
  picks.reserve(records);
  for (std::size_t i = 0; i < distinct; ++i) picks.push_back(i);
  const double logDistinct = std::log(static_cast<double>(distinct));
  while (picks.size() < records) {
    std::size_t index;
    if (spread == DownloadSpread::kEven) {
      index = static_cast<std::size_t>(random.unit() * static_cast<double>(distinct));
    } else {
      // exp(u * ln d) is spread evenly over the logarithm: index r comes up
      // about 1/r as often.
      index = static_cast<std::size_t>(std::exp(random.unit() * logDistinct)) - 1;
    }
    picks.push_back(std::min(index, distinct - 1));
  }
  random.shuffle(picks);

  std::vector<std::string> names;
  names.reserve(distinct);
  for (std::size_t i = 0; i < distinct; ++i) names.push_back(nameFor(i));
  std::string bytes;
  bytes.reserve(records * 16);
  for (std::size_t index : picks) {
    bytes += '"';
    bytes += names[index];
    bytes += "\"\r\n";
  }
  return bytes;
}

}  // namespace qtally::bench
