/*
 * Makes up callers logs from a seed, mixing ordinary lines with odd and damaged ones. randomLog()
 * appends lines until the size asked for is reached, then picks an ending; randomLine() chooses a
 * kind of line, fills it from the name, date and speed lists, and may then damage it at the rates
 * in the LogShape. One Random is passed through all of it, so each draw moves the ones that
 * follow: adding, removing or reordering a draw, or changing the length of a list, changes the
 * logs that existing seeds give.
 */
#include "support/random_callers_log.h"

#include "support/callers_log.h"

namespace qtally {
namespace {

// Besides plain names the list has some with no extension, nine characters before the dot, several
// dots, double quotes, a tab, a colon, bytes above 0x7F, and spaces at either end.
std::string randomName(Random& random) {
  static const std::vector<std::string> names = {
      "FOO.ZIP",      "DOOM19S.ZIP",   "A.B",       "README",
      "LONGNAME.ZIP", "ABCDEFGHI.ZIP", "F.O.O",     "\"Q\"X.ZIP",
      "AB\tC.Z",      "PKZ204G.EXE",   "X",         "ABCDE.ZIP",
      "AB.C",         "ABCD",          "12:30.ZIP", "\x8E\x99.ARJ",
      "  TWO.ZIP",    "N.Z  "};
  return random.pick(names);
}

// `kRandomLogToday` stands in the list twice, so it comes up in about 2 of 9 draws; the rest are
// other days and short, blank, empty or non-numeric dates.
std::string randomDate(Random& random) {
  static const std::vector<std::string> dates = {std::string(kRandomLogToday),
                                                 std::string(kRandomLogToday),
                                                 "12/22/26",
                                                 " 2/23/26",
                                                 "12/23/2",
                                                 "        ",
                                                 "",
                                                 "xx/yy/zz",
                                                 "12/24/26"};
  return random.pick(dates);
}

std::string randomSpeed(Random& random) {
  static const std::vector<std::string> speeds = {"1200",  "2400",  "4800",  "9600",  "12000",
                                                  "14400", "16800", "19200", "21600", "24000",
                                                  "26400", "28800", "38400", "57600", "300"};
  return random.pick(speeds);
}

// One line of a made-up log, its line end included (mostly CR LF).
std::string randomLine(Random& random, const LogShape& shape) {
  std::string line;
  // The number of case labels sets the weight: 3 in 16 lines are connects, 4 in 16 plain
  // downloads, and each other kind gets 1 in 16.
  switch (random.below(16)) {
    case 0:
    case 1:
    case 2:
      line = connectLine(randomSpeed(random), randomDate(random));
      break;
    case 3:
    case 4:
    case 5:
    case 6:
      line = downloadLine(randomName(random));
      break;
    case 7:
      line = "   Downloaded file: " + randomName(random) + "\r\n";
      break;
    case 8:
      line = "Connected at " + randomSpeed(random) + ", " + randomDate(random) +
             "  xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n";
      break;
    case 9:
      line = "12:30 Downloaded file: " + randomName(random) + " (Z), more\r\n";
      break;
    case 10:
      line = "   Logged off at 12:0" + std::to_string(random.below(10)) + ", at 24 bps\r\n";
      break;
    case 11:
      line = "a, b,c,\r\n";
      break;
    case 12:
      line = "\r\n";
      break;
    case 13:
      line = "\t  tabbed at 9600 " + randomDate(random) + "   \r\n";
      break;
    case 14:
      if (random.oneIn(2)) {
        line = "downloaded file: LOWER.ZIP, AT 2400 " + std::string(kRandomLogToday) + "\r\n";
      } else {
        // No line end between the two parts, so one line holds both a download and a connect.
        line = "   Downloaded file: " + randomName(random) + " " +
               connectLine(randomSpeed(random), randomDate(random));
      }
      break;
    default:
      line = "   Read messages in the General area   \r\n";
      break;
  }
  // A rate of 0 turns the damage off. It is tested first because oneIn(0) would divide by zero,
  // and a rate that is off uses up no draw. The steps below work on the same line in turn, so one
  // line can get several kinds of damage.
  if (shape.quoteEvery != 0 && random.oneIn(shape.quoteEvery)) {
    switch (random.below(4)) {
      case 0:  // a quoted item that runs over lines and holds a download
        line = "\"quoted, " + line + "   Downloaded file: INQ.ZIP (Z)\r\n\"  ,rest\r\n";
        break;
      case 1:  // a double quote inside an unquoted item
        line.insert(line.size() / 2, "\"");
        break;
      case 2:  // a quoted item with bytes after its closing quote
        line = "  \"ab\"cd Downloaded file: " + randomName(random) + "\r\n";
        break;
      default:  // a quoted item ended by its line end
        line = "\"" + line;
        break;
    }
  }
  if (shape.nulEvery != 0 && random.oneIn(shape.nulEvery)) {
    // The `+ 1` allows the position after the last byte, where the NULs land behind the line end
    // and so begin the next line.
    line.insert(random.below(line.size() + 1), std::string(1 + random.below(2), '\0'));
  }
  if (shape.lfEvery != 0 && random.oneIn(shape.lfEvery)) {
    switch (random.below(4)) {
      case 0:  // an LF line end
        // The CR is looked for, not assumed: a NUL put between CR and LF by the step above leaves
        // the line as it is.
        if (line.size() >= 2 && line[line.size() - 2] == '\r') line.erase(line.size() - 2, 1);
        break;
      case 1:
        line.insert(random.below(line.size() + 1), "\n\r");
        break;
      case 2:  // a lone CR
        line.insert(random.below(line.size() + 1), "\r");
        break;
      default:
        line.insert(random.below(line.size() + 1), "\n");
        break;
    }
  }
  if (shape.longEvery != 0 && random.oneIn(shape.longEvery)) {
    std::string filler(1000 + random.below(9000), 'z');
    // Breaks the filler of 1000 to 9999 bytes into words: the first byte becomes a space, then one
    // every 1 to 200 bytes, so no run of z is longer than 199.
    for (std::size_t i = 0; i < filler.size(); i += 1 + random.below(200)) filler[i] = ' ';
    // Replaces the line, and with it any damage done above.
    line = filler +
           (random.oneIn(2) ? downloadLine("LONG.ZIP") : connectLine("2400", kRandomLogToday));
  }
  return line;
}

}  // namespace

std::string randomLog(std::uint64_t seed, const LogShape& shape) {
  Random random(seed);
  std::string log;
  // Without a too long line the mark is the largest size_t, which the size of the log does not
  // reach.
  const std::size_t tooLongAt = shape.tooLongLine ? random.below(shape.bytes + 1) : ~std::size_t{0};
  bool tooLongDone = false;
  // `shape.bytes` is a minimum: the last line is added whole, and an ending may follow. With 0 the
  // log is the ending alone.
  while (log.size() < shape.bytes) {
    if (!tooLongDone && log.size() >= tooLongAt) {
      // 32768, 32769 or 32770 bytes before the line end.
      log += std::string(32768 + random.below(3), 'y') + "\r\n";
      tooLongDone = true;
    }
    log += randomLine(random, shape);
  }
  switch (random.below(5)) {
    case 0:
      log += "    ";  // spaces after the last line end
      break;
    case 1:
      // The literal is split after \x1a because a hex escape takes in every hex digit that
      // follows, and the D of "Downloaded" is one. The byte is the DOS end-of-file mark, here with
      // a download after it.
      log +=
          "  \x1a"
          "Downloaded file: AFTER.ZIP (Z)\r\n";
      break;
    case 2:
      log += "   Downloaded file: LAST.ZIP (Z)";  // no line end
      break;
    default:
      break;
  }
  return log;
}

}  // namespace qtally
