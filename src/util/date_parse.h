// Dates and date-times read with strftime-style patterns or as RFC 3339, and written back in
// ISO form. Years run from 0 to 9999.
//
// Pattern specifiers: %Y (year, up to 4 digits), %y (two-digit year: 00-68 are 2000-2068,
// 69-99 are 1969-1999), %m, %d, %e, %H, %I, %M, %S (1 or 2 digits), %j (day of the year),
// %b %h %B (month name or its first three letters), %a %A (weekday name, checked against the
// date), %p %P (AM or PM), %f (fraction digits), %.f %.3f %.6f %.9f (an optional "." and fraction
// digits), %3f %6f %9f (that many fraction digits), %z %:z (Z, or +hh, +hhmm, +hh:mm), %s
// (seconds since 1970), %F (%Y-%m-%d), %T (%H:%M:%S), %R (%H:%M), %D (%m/%d/%y), %n %t and white
// space (any run of white space, none included), %%. Letters are matched without regard to case.
// The pattern must consume the whole text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vlx {

enum class DateTimeError {
    OutOfRange,  // "input is out of range"
    Impossible,  // "no possible date and time matching input"
    NotEnough,   // "input is not enough for unique date and time"
    Invalid,     // "input contains invalid characters"
    TooShort,    // "premature end of input"
    TooLong,     // "trailing input"
    BadFormat,   // "bad or unsupported format string"
};

std::string_view date_time_error_text(DateTimeError error);

struct CivilDate {
    int year = 1970;
    unsigned month = 1;
    unsigned day = 1;
};

// An instant: seconds since 1970-01-01T00:00:00Z and nanoseconds within that second.
struct Instant {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;
};

template <class T>
using DateTimeResult = std::variant<T, DateTimeError>;

// A calendar date from `text` read with `pattern` (other fields the pattern reads are checked
// for range, then ignored).
DateTimeResult<CivilDate> parse_date_with(std::string_view text, std::string_view pattern);
// A date-time with a UTC offset (the pattern must read one).
DateTimeResult<Instant> parse_zoned_date_time_with(std::string_view text, std::string_view pattern);
// A date-time without offset, taken as UTC (an offset read by the pattern is not applied).
DateTimeResult<Instant> parse_utc_date_time_with(std::string_view text, std::string_view pattern);
// "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm)"; "t" or a blank may stand for "T", "z"
// for "Z".
DateTimeResult<Instant> parse_rfc3339(std::string_view text);

// "YYYY-MM-DD".
std::string format_date(const CivilDate& date);
// RFC 3339 in UTC with the offset written "+00:00" and no fraction for whole seconds, else 3, 6
// or 9 fraction digits, as few as hold it. None when the year falls outside 0-9999.
std::optional<std::string> format_rfc3339_utc(const Instant& instant);

// Days since 1970-01-01 of a valid date, and back.
std::int64_t days_from_civil(const CivilDate& date);
CivilDate civil_from_days(std::int64_t days);
bool is_valid_date(const CivilDate& date);

}  // namespace vlx
