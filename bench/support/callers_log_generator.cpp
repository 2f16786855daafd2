/*
 * Builds a synthetic bulletin-board callers log from a seed, a size and a span of days, and counts
 * what it put in. The writer first draws a vocabulary of file names with falling popularity, then
 * walks the days from oldest to newest, adding whole calls until each day's share of the bytes is
 * reached. Lines collect in a buffer that goes to disk in large pieces, while the statistics are
 * updated as each line is made. All choices draw on one random stream, so adding, dropping or
 * moving a draw changes everything after it.
 */
#include "support/callers_log_generator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "support/random.h"

namespace qtally {
namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long daysFromCivil(CivilDate d) {
  // Years are counted from March here, so a leap day falls at the very end and needs no special
  // case; January and February belong to the year before. For 2000-03-01, era is 5 and doe is 0,
  // giving 5 * 146097 - 719468 = 11017.
  const int y = d.year - (d.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so a negative year is shifted first to round down; yoe then
  // stays within 0 to 399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // (153 * m + 2) / 5 gives the days before month m counted from March: 0 for March, 31 for April,
  // 61 for May.
  const long doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Undoes daysFromCivil step by step, using the same March-based year.
CivilDate civilFromDays(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  // The corrections take out leap days before dividing by 365. The last one matters on the final
  // day of an era: 146096 - 100 + 4 - 1 = 145999, which gives year 399, where 146000 would give
  // 400.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Month indexes 10 and 11 are January and February, which is why the next line moves them into
  // the following civil year.
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return CivilDate{year, month, day};
}

// Expects a value that is not negative; digits above the tens are dropped.
void appendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

void appendNumber(std::string& out, long value) { out += std::to_string(value); }

// MM/DD/YY, as the board writes the date of a call.
void appendDate(std::string& out, CivilDate date) {
  appendTwoDigits(out, date.month);
  out += '/';
  appendTwoDigits(out, date.day);
  out += '/';
  appendTwoDigits(out, date.year % 100);
}

// Hours wrap at 24 because a call that starts late can run past midnight: 86429 seconds prints as
// 00:00:29.
void appendTime(std::string& out, int seconds, bool withSeconds) {
  appendTwoDigits(out, seconds / 3600 % 24);
  out += ':';
  appendTwoDigits(out, seconds / 60 % 60);
  if (withSeconds) {
    out += ':';
    appendTwoDigits(out, seconds % 60);
  }
}

constexpr std::array<std::string_view, 16> kFirstNames = {
    "JOHN",  "MARY", "DAVE", "LINDA", "MIKE", "SUSAN", "BOB",  "KAREN",
    "STEVE", "LISA", "TOM",  "NANCY", "GARY", "DONNA", "RICK", "CAROL"};
constexpr std::array<std::string_view, 12> kLastNames = {"SMITH",  "JONES",   "MILLER", "DAVIS",
                                                         "WILSON", "MOORE",   "TAYLOR", "ANDERSON",
                                                         "THOMAS", "JACKSON", "WHITE",  "HARRIS"};
constexpr std::array<std::string_view, 10> kCities = {
    "Springfield", "Riverside", "Fairview", "Madison",    "Franklin",
    "Greenville",  "Clinton",   "Salem",    "Georgetown", "Oakland"};
constexpr std::array<std::string_view, 8> kStates = {"IL", "OH", "TX", "CA",
                                                     "NY", "PA", "WA", "FL"};
// Repeated entries weight the choice: 9600 holds seven of the fourteen places. Each entry must
// have four characters, since writeConnection sets the layout by the length of the speed.
constexpr std::array<std::string_view, 14> kFourDigitSpeeds = {
    "1200", "2400", "2400", "2400", "4800", "9600", "9600",
    "9600", "9600", "9600", "9600", "2400", "1200", "9600"};
constexpr std::array<std::string_view, 10> kFiveDigitSpeeds = {
    "12000", "14400", "14400", "14400", "16800", "19200", "21600", "24000", "26400", "28800"};
constexpr std::array<std::string_view, 4> kFastSpeeds = {"28800", "38400", "57600", "14400"};
constexpr std::array<std::string_view, 4> kSpeedUnits = {" baud", " bps", "", "/ARQ"};
constexpr std::array<std::string_view, 5> kLinkTokens = {"V.42bis", "MNP5", "LAPM", "V.32", "V.34"};
constexpr std::array<std::string_view, 6> kProtocols = {"Zmodem",   "Zmodem", "Zmodem",
                                                        "Ymodem-G", "Xmodem", "Kermit"};
constexpr std::array<std::string_view, 6> kAreas = {"General",     "Sysop",    "Games",
                                                    "Programming", "For Sale", "Netmail"};
constexpr std::array<std::string_view, 5> kDoors = {"Trade Wars 2002", "Legend of the Red Dragon",
                                                    "BlackJack", "Usurper", "Global War"};
constexpr std::array<std::string_view, 8> kWords = {"modem", "upgrade", "help", "virus",
                                                    "games", "meeting", "sale", "hello"};
constexpr std::array<std::string_view, 7> kExtensions = {"ZIP", "ZIP", "ZIP", "ARJ",
                                                         "LZH", "EXE", "TXT"};

// The letters must come first: randomBase limits the first character to the first 26 entries, so
// that a name begins with a letter.
constexpr std::string_view kNameBytes = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string randomBase(Random& random, int length) {
  std::string base;
  for (int i = 0; i < length; ++i) {
    base += kNameBytes[static_cast<std::size_t>(
        i == 0 ? random.below(26) : random.below(static_cast<int>(kNameBytes.size())))];
  }
  return base;
}

// Distinct names: mostly eight-plus-three and shorter with an extension,
// some of four bytes or fewer, some without an extension, some too long for
// the name window to end them.
std::vector<std::string> makeVocabulary(Random& random, int size) {
  // The set only rejects duplicates. The vector keeps the order of drawing, and that position
  // later decides how popular a name is.
  std::set<std::string> seen;
  std::vector<std::string> names;
  while (static_cast<int>(names.size()) < size) {
    // Of twenty shapes, fourteen give ordinary names and two each give short bases, names without
    // an extension and overlong names.
    const int shape = random.below(20);
    std::string name;
    if (shape < 14) {
      name = randomBase(random, 5 + random.below(4)) + "." + std::string(random.pick(kExtensions));
    } else if (shape < 16) {
      name = randomBase(random, 1 + random.below(4)) + "." + std::string(random.pick(kExtensions));
    } else if (shape < 18) {
      name = randomBase(random, 4 + random.below(5));
    } else {
      // Nine to twelve characters, a dot and three more make 13 to 16 bytes, past the 12 of an
      // eight-plus-three name.
      name = randomBase(random, 9 + random.below(4)) + "." + std::string(random.pick(kExtensions));
    }
    if (seen.insert(name).second) names.push_back(name);
  }
  return names;
}

// Writes one log and is then spent: the constructor empties the file and prepares the names, and
// write() closes the stream at its end.
class LogWriter {
 public:
  LogWriter(const std::string& path, const CallersLogOptions& options)
      : options_(options), random_(options.seed), out_(path, std::ios::binary | std::ios::trunc) {
    if (!out_) throw std::runtime_error("cannot create " + path);
    // At least one name is made even for a vocabulary of zero or less, because popularName needs
    // an entry to return.
    const std::vector<std::string> names = makeVocabulary(random_, std::max(1, options.vocabulary));
    names_ = names;
    // Name k gets weight 1/k, and the running sums are scaled to end at 1. Three names give 1, 1.5
    // and 1.833, which become 0.545, 0.818 and 1.
    double total = 0;
    for (std::size_t k = 0; k < names_.size(); ++k) {
      total += 1.0 / static_cast<double>(k + 1);
      cumulative_.push_back(total);
    }
    for (double& c : cumulative_) c /= total;
    path_ = path;
  }

  CallersLogStats write() {
    const int days = std::max(1, options_.days);
    const long last = daysFromCivil(options_.today);
    // At least one byte a day, so with fewer bytes than days the early days can use up the whole
    // size and leave today without calls.
    const std::uint64_t perDay =
        std::max<std::uint64_t>(1, options_.bytes / static_cast<std::uint64_t>(days));
    for (int d = 0; d < days; ++d) {
      const CivilDate date = civilFromDays(last - (days - 1) + d);
      const bool today = d == days - 1;
      // Limits are totals from the start of the log, so a call that overshoots one day shortens
      // the next. Today ends at the full size and takes up the rounding: 1000 bytes over 3 days
      // end at 333, 666 and 1000.
      const std::uint64_t dayEnd =
          today ? options_.bytes : perDay * static_cast<std::uint64_t>(d + 1);
      // Calls of a day are spread over its hours in order.
      const std::uint64_t dayBytes = dayEnd > stats_.bytes ? dayEnd - stats_.bytes : 0;
      // Estimates the day's calls at 420 bytes each to space their starts. A day of 42000 bytes
      // expects 100 calls, 860 seconds apart; the byte limit, not this estimate, ends the day.
      const std::uint64_t expectedCalls = std::max<std::uint64_t>(1, dayBytes / 420);
      const double step = 86000.0 / static_cast<double>(expectedCalls);
      std::uint64_t call = 0;
      while (stats_.bytes < dayEnd) {
        // The cap keeps the start within the day when more calls fit than were expected.
        const int seconds =
            std::min(86399, static_cast<int>(static_cast<double>(call) * step) + random_.below(30));
        writeCall(date, seconds, today);
        ++call;
      }
    }
    // The last piece is usually below the flush limit and still in memory. Closing comes before
    // the check because the stream may only report a failed write then.
    flush();
    out_.close();
    if (!out_) throw std::runtime_error("cannot write " + path_);
    return stats_;
  }

 private:
  // Counts bytes when a line is buffered, not when it reaches the disk; the loop in write() relies
  // on this to stop in time. The 2 is for CR LF.
  void line(std::string_view text) {
    buffer_ += text;
    buffer_ += "\r\n";
    stats_.bytes += text.size() + 2;
    ++stats_.lines;
    if (buffer_.size() >= (1u << 20)) flush();
  }

  void flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    if (!out_) throw std::runtime_error("cannot write " + path_);
    buffer_.clear();
  }

  // Finds the first cumulative share not below u. With shares 0.545, 0.818 and 1, a u of 0.6 picks
  // the second name. Stepping back from the end covers a u above the last share.
  const std::string& popularName() {
    const double u = random_.unit();
    auto it = std::lower_bound(cumulative_.begin(), cumulative_.end(), u);
    if (it == cumulative_.end()) --it;
    return names_[static_cast<std::size_t>(it - cumulative_.begin())];
  }

  std::string caller() {
    return std::string(random_.pick(kFirstNames)) + " " + std::string(random_.pick(kLastNames));
  }

  // The date and `today` belong to the start of the call, so a download after midnight still
  // counts for the day the call began.
  void writeCall(CivilDate date, int seconds, bool today) {
    ++stats_.calls;
    if (random_.oneIn(25)) line("");
    const int node = 1 + random_.below(4);
    std::string text = "*** " + caller() + " of " + std::string(random_.pick(kCities)) + ", " +
                       std::string(random_.pick(kStates)) + " called on node ";
    appendNumber(text, node);
    line(text);
    writeConnection(date, seconds, node);
    const int activities = 1 + random_.below(6);
    int clock = seconds;
    for (int i = 0; i < activities; ++i) {
      clock += 20 + random_.below(300);
      writeActivity(clock, today);
    }
    text = "   Logged off at ";
    appendTime(text, clock + 30, true);
    line(text);
  }

  // "Connected at SPEED", the date, and behind it exactly as many bytes as
  // the speed's marker leaves between the date and the item's end.
  void writeConnection(CivilDate date, int seconds, int node) {
    std::string_view speed;
    const int kind = random_.below(10);
    if (kind < 4) {
      speed = random_.pick(kFourDigitSpeeds);
    } else if (kind < 8) {
      speed = random_.pick(kFiveDigitSpeeds);
    } else {
      speed = random_.pick(kFastSpeeds);
    }
    // The width runs from the first byte of the date to the end of the line, so it includes the
    // date's 8 bytes. The speed unit stands before the date and does not affect it.
    const std::size_t tailWidth = speed.size() == 4 ? 39 : 40;
    std::string text = "Connected at ";
    text += speed;
    text += random_.pick(kSpeedUnits);
    text += "  ";
    appendDate(text, date);
    std::string tail = "  ";
    appendTime(tail, seconds, true);
    tail += "  Node ";
    appendTwoDigits(tail, node);
    const std::string_view token = random_.pick(kLinkTokens);
    // Padding puts the link token flush with the line's end. The tail holds 19 bytes by now, so a
    // four-digit speed with V.42bis gets 39 - 8 - 19 - 7 = 5 spaces. A token longer than 12 bytes
    // would make this unsigned sum wrap.
    tail += std::string(tailWidth - 8 - tail.size() - token.size(), ' ');
    tail += token;
    text += tail;
    line(text);
  }

  // The limits are running percentages: 40 in 100 activities are downloads, 12 are message
  // reading, and so on. Uploads share the downloads' names but are not counted as downloads.
  void writeActivity(int clock, bool today) {
    const int kind = random_.below(100);
    std::string text = "   ";
    if (kind < 40) {
      text += "Downloaded file: ";
      text += popularName();
      text += " (";
      text += random_.pick(kProtocols);
      text += ")";
      ++stats_.downloads;
      if (today) ++stats_.todaysDownloads;
    } else if (kind < 52) {
      text += "Read messages in the ";
      text += random_.pick(kAreas);
      text += " area";
    } else if (kind < 62) {
      text += "Entered message to " + caller() + ", subject: ";
      text += random_.pick(kWords);
      text += " ";
      text += random_.pick(kWords);
    } else if (kind < 70) {
      text += "Uploaded file: ";
      text += popularName();
      text += " (";
      text += random_.pick(kProtocols);
      text += "), ";
      appendNumber(text, 10 + random_.below(2000));
      text += "k";
    } else if (kind < 78) {
      text += "Opened door: ";
      text += random_.pick(kDoors);
    } else if (kind < 84) {
      text += "Paged the sysop at ";
      appendTime(text, clock, false);
    } else if (kind < 86) {
      text += "Searched the file areas for \"";
      text += random_.pick(kWords);
      text += "\"";
    } else {
      text += "Time on line: ";
      appendNumber(text, 1 + random_.below(60));
      text += " min, ";
      appendNumber(text, random_.below(3000));
      text += "k down, ";
      appendNumber(text, random_.below(500));
      text += "k up";
    }
    line(text);
  }

  CallersLogOptions options_;
  Random random_;
  std::ofstream out_;
  std::string path_;
  std::vector<std::string> names_;
  // Runs parallel to names_ and must stay ascending for the binary search.
  std::vector<double> cumulative_;
  std::string buffer_;
  CallersLogStats stats_;
};

}  // namespace

// Going through day numbers handles month ends and leap years: 2000-02-28 plus 2 is 2000-03-01.
CivilDate addDays(CivilDate date, int offset) {
  return civilFromDays(daysFromCivil(date) + offset);
}

// If writing fails midway, the exception leaves the partial file at `path`.
CallersLogStats writeCallersLog(const std::string& path, const CallersLogOptions& options) {
  LogWriter writer(path, options);
  return writer.write();
}

}  // namespace qtally
