#ifndef QTALLY_BASE_CIVIL_DATE_H_
#define QTALLY_BASE_CIVIL_DATE_H_

#include <string>

namespace qtally {

// A calendar date: year (four digits), month 1-12, day 1-31.
struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Where the program takes today's date from. Each call reads it anew.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual CivilDate today() const = 0;
};

// A clock that always answers the same date.
class FixedClock : public Clock {
 public:
  explicit FixedClock(CivilDate date) : date_(date) {}
  CivilDate today() const override { return date_; }

 private:
  CivilDate date_;
};

// The 10-byte date text MM-DD-YYYY: 5 January 1995 gives "01-05-1995".
std::string dateText(CivilDate date);

}  // namespace qtally

#endif  // QTALLY_BASE_CIVIL_DATE_H_
