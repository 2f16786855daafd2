#ifndef QTALLY_BENCH_SUPPORT_TALLY_DOWNLOAD_LIST_H_
#define QTALLY_BENCH_SUPPORT_TALLY_DOWNLOAD_LIST_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace qtally::bench {

// How the downloads of a generated day spread over its distinct names.
enum class DownloadSpread {
  kEven,    // every download picks any name alike: counts near the mean
  kSkewed,  // name r is picked about 1/r as often: a few favourites, a long tail
};

const char* spreadName(DownloadSpread spread);

// The bytes of a download list file1.dat: `records` "NAME" records naming
// exactly `distinct` different 8.3 names (12 bytes, upper case), each at
// least once, in a shuffled order. The same arguments give the same bytes.
// REQUIRES: 1 <= distinct <= records.
std::string tallyDownloadList(std::size_t records, std::size_t distinct, DownloadSpread spread,
                              std::uint32_t seed);

}  // namespace qtally::bench

#endif  // QTALLY_BENCH_SUPPORT_TALLY_DOWNLOAD_LIST_H_
