/*
 * Dates and times are parsed in two stages: a scanner reads the text into optional fields, then
 * the resolve functions check that the fields agree and combine them into a date or an instant.
 * Patterns are walked by `scan`; the RFC 3339 parser drives the same scanner by hand and joins the
 * others at the resolve stage. Calendar arithmetic goes through day counts from 1970-01-01, with a
 * pair of functions converting each way. Failures travel as error values, and the scanner keeps
 * the first one it meets. Instants are also run through the formatter, whose refusal of years
 * outside 0 to 9999 serves as the range check.
 */
#include "util/date_parse.h"

#include <array>

#include "util/ascii.h"

namespace vlx {

namespace {

// Names must be lower case, since the scanner folds only the text. The position gives the month
// number less one, and the first three letters must stay distinct for short names to work.
constexpr std::array<std::string_view, 12> kMonths = {"january",   "february", "march",    "april",
                                                      "may",       "june",     "july",     "august",
                                                      "september", "october",  "november", "december"};
// The order must agree with `weekday_of`, which also counts from Monday as 0.
constexpr std::array<std::string_view, 7> kWeekdays = {"monday", "tuesday",  "wednesday", "thursday",
                                                       "friday", "saturday", "sunday"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The fields a pattern read.
struct Fields {
    // An empty optional means the pattern did not supply the field, which differs from zero. A
    // directive used twice overwrites the earlier value.
    std::optional<int> year;
    std::optional<int> year2;  // %y
    std::optional<unsigned> month;
    std::optional<unsigned> day;
    std::optional<unsigned> ordinal;
    std::optional<unsigned> weekday;  // 0 = Monday
    std::optional<unsigned> hour24;
    std::optional<unsigned> hour12;
    std::optional<bool> pm;
    std::optional<unsigned> minute;
    std::optional<unsigned> second;
    std::optional<std::uint32_t> nanos;
    std::optional<int> offset;  // seconds east of UTC
    // When set, this takes the place of the calendar and clock fields; only the nanoseconds are
    // still used beside it.
    std::optional<std::int64_t> timestamp;
};

// A cursor over borrowed text. Reading methods return false on failure and may leave the cursor
// moved, so optional parts are tried on a copy, which is assigned back only if it matched.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ == text_.size(); }
    std::optional<DateTimeError> error;

    void skip_space() {
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    }
    bool literal(char c) {
        if (at_end()) return set(DateTimeError::TooShort);
        if (text_[pos_] != c) return set(DateTimeError::Invalid);
        ++pos_;
        return true;
    }
    // 1 to `max` digits.
    bool number(unsigned max, std::uint64_t& out) {
        // Reading is greedy: "%H%M" on "930" takes 93 as the hour and fails the range check. The
        // callers' limits, at most 15 digits, keep the sum well inside 64 bits.
        if (at_end()) return set(DateTimeError::TooShort);
        if (!is_ascii_digit(text_[pos_])) return set(DateTimeError::Invalid);
        out = 0;
        for (unsigned n = 0; n < max && pos_ < text_.size() && is_ascii_digit(text_[pos_]); ++n, ++pos_) {
            out = out * 10 + static_cast<unsigned>(text_[pos_] - '0');
        }
        return true;
    }
    bool ranged(unsigned max_digits, unsigned lo, unsigned hi, std::optional<unsigned>& out) {
        std::uint64_t v = 0;
        if (!number(max_digits, v)) return false;
        // `out` is written only for a value in range, but the digits have been consumed either
        // way.
        if (v < lo || v > hi) return set(DateTimeError::OutOfRange);
        out = static_cast<unsigned>(v);
        return true;
    }
    // Exactly `count` digits when count > 0, else 1 to 9 (more are read and dropped).
    bool fraction(unsigned count, std::optional<std::uint32_t>& out) {
        if (at_end()) return set(DateTimeError::TooShort);
        if (!is_ascii_digit(text_[pos_])) return set(DateTimeError::Invalid);
        std::uint32_t value = 0;
        unsigned digits = 0;
        while (pos_ < text_.size() && is_ascii_digit(text_[pos_]) && (count == 0 || digits < count)) {
            // Digits past the ninth move the cursor without changing the value, which so stays
            // below 1,000,000,000 and fits 32 bits.
            if (digits < 9) value = value * 10 + static_cast<std::uint32_t>(text_[pos_] - '0');
            ++digits;
            ++pos_;
        }
        if (count != 0 && digits < count) return set(at_end() ? DateTimeError::TooShort : DateTimeError::Invalid);
        // Scales what was read to nanoseconds: "25" gives 25, then seven multiplications by ten
        // make 250,000,000.
        for (unsigned d = digits; d < 9; ++d) value *= 10;
        out = value;
        return true;
    }
    // One of `names`, whole or by its first three letters.
    template <std::size_t N>
    bool name(const std::array<std::string_view, N>& names, std::optional<unsigned>& out) {
        if (at_end()) return set(DateTimeError::TooShort);
        // Whole names go first: matching "mar" at once in "march" would leave "ch" for the rest of
        // the pattern to trip over.
        for (std::size_t i = 0; i < N; ++i) {
            if (matches(names[i])) {
                pos_ += names[i].size();
                out = static_cast<unsigned>(i);
                return true;
            }
        }
        // The short form takes exactly three letters, so "sept" matches as "sep" and leaves the
        // "t" unread.
        for (std::size_t i = 0; i < N; ++i) {
            if (matches(names[i].substr(0, 3))) {
                pos_ += 3;
                out = static_cast<unsigned>(i);
                return true;
            }
        }
        return set(text_.size() - pos_ < 3 ? DateTimeError::TooShort : DateTimeError::Invalid);
    }
    bool am_pm(std::optional<bool>& out) {
        if (text_.size() - pos_ < 2) return set(DateTimeError::TooShort);
        if (matches("am")) out = false;
        else if (matches("pm")) out = true;
        else return set(DateTimeError::Invalid);
        pos_ += 2;
        return true;
    }
    // "Z", or a sign, two hour digits and optionally (":" and) two minute digits.
    bool offset(std::optional<int>& out) {
        if (at_end()) return set(DateTimeError::TooShort);
        char c = text_[pos_];
        if (c == 'Z' || c == 'z') {
            ++pos_;
            out = 0;
            return true;
        }
        if (c != '+' && c != '-') return set(DateTimeError::Invalid);
        ++pos_;
        std::optional<unsigned> hours, minutes;
        if (!two_digits(hours)) return false;
        // Minutes default to zero, so "+05" is complete. After a colon both minute digits are
        // required; without one, a digit straight after the hours is taken as the start of the
        // minutes.
        minutes = 0;
        if (pos_ < text_.size() && text_[pos_] == ':') {
            ++pos_;
            if (!two_digits(minutes)) return false;
        } else if (pos_ < text_.size() && is_ascii_digit(text_[pos_])) {
            if (!two_digits(minutes)) return false;
        }
        if (*hours > 23 || *minutes > 59) return set(DateTimeError::OutOfRange);
        // For "-05:30" this is 5 * 3600 + 30 * 60 = 19800, negated below.
        int seconds = static_cast<int>(*hours * 3600 + *minutes * 60);
        out = c == '-' ? -seconds : seconds;
        return true;
    }
    bool signed_number(std::optional<std::int64_t>& out) {
        bool negative = false;
        if (!at_end() && (text_[pos_] == '-' || text_[pos_] == '+')) {
            negative = text_[pos_] == '-';
            ++pos_;
        }
        std::uint64_t v = 0;
        // Fifteen digits keep the value under 10^15, so the negation cannot overflow. A sixteenth
        // digit stays in the text for the rest of the pattern.
        if (!number(15, v)) return false;
        out = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
        return true;
    }
    // The first error stays, as it is nearest to the cause. Returning false lets callers report
    // and leave in one statement.
    bool set(DateTimeError e) {
        if (!error) error = e;
        return false;
    }

private:
    bool two_digits(std::optional<unsigned>& out) {
        // The subtraction cannot wrap because `pos_` never passes the end of the text.
        if (text_.size() - pos_ < 2) return set(DateTimeError::TooShort);
        if (!is_ascii_digit(text_[pos_]) || !is_ascii_digit(text_[pos_ + 1])) return set(DateTimeError::Invalid);
        out = static_cast<unsigned>((text_[pos_] - '0') * 10 + (text_[pos_ + 1] - '0'));
        pos_ += 2;
        return true;
    }
    // Compares without moving the cursor; `word` must be lower case.
    bool matches(std::string_view word) const {
        if (text_.size() - pos_ < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (ascii_lower(text_[pos_ + i]) != word[i]) return false;
        }
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Reads `text` with `pattern` into `fields`.
std::optional<DateTimeError> scan(std::string_view text, std::string_view pattern, Fields& f) {
    Scanner s(text);
    // Held apart from the scanner's error, as it concerns the pattern and not the text. Scanning
    // stops at the first of either, so text that fails before a bad directive is reached reports
    // its own error.
    std::optional<DateTimeError> bad_format;
    // The lambda receives itself as an argument so that composite directives such as %F can run a
    // sub-pattern on the same scanner and fields.
    auto step = [&](auto&& self, std::string_view pat) -> bool {
        for (std::size_t i = 0; i < pat.size(); ++i) {
            char c = pat[i];
            // White space in the pattern matches any run of it in the text, including none.
            if (is_space(c)) {
                s.skip_space();
                continue;
            }
            if (c != '%') {
                if (!s.literal(c)) return false;
                continue;
            }
            if (++i == pat.size()) {
                bad_format = DateTimeError::BadFormat;
                return false;
            }
            char spec = pat[i];
            std::string_view fraction_spec;
            if (spec == '.' || spec == '3' || spec == '6' || spec == '9' || spec == ':') {
                // %.f %.3f %.6f %.9f, %3f %6f %9f, %:z
                std::size_t end = i + 1;
                while (end < pat.size() && (is_ascii_digit(pat[end]) || pat[end] == '.')) ++end;
                if (end == pat.size()) {
                    bad_format = DateTimeError::BadFormat;
                    return false;
                }
                // The slice runs from the first character after "%" to the letter that ends the
                // directive: "%.3f" gives ".3f" and "%3f" gives "3f". Moving `i` to that letter
                // lets the loop go on after it.
                fraction_spec = pat.substr(i, end - i + 1);
                i = end;
                if (fraction_spec == ":z") {
                    if (!s.offset(f.offset)) return false;
                    continue;
                }
                if (fraction_spec == ".f" || fraction_spec == ".3f" || fraction_spec == ".6f" ||
                    fraction_spec == ".9f") {
                    // The dot and the digits are optional together.
                    Scanner probe = s;
                    // A missing dot is recorded only in the copy, so `s` stays free of the error.
                    // Once the dot matches, at least one digit must follow. The four spellings
                    // read alike, taking as many digits as there are.
                    if (probe.literal('.')) {
                        s = probe;
                        if (!s.fraction(0, f.nanos)) return false;
                    }
                    continue;
                }
                // Without the dot the count is exact: "%3f" on "250" stores 250,000,000, and two
                // digits are refused.
                unsigned count = fraction_spec == "3f" ? 3 : fraction_spec == "6f" ? 6 : fraction_spec == "9f" ? 9 : 0;
                if (count == 0) {
                    bad_format = DateTimeError::BadFormat;
                    return false;
                }
                if (!s.fraction(count, f.nanos)) return false;
                continue;
            }
            std::uint64_t v = 0;
            bool ok = true;
            switch (spec) {
                case 'Y':
                    ok = s.number(4, v);
                    if (ok) f.year = static_cast<int>(v);
                    break;
                case 'y':
                    ok = s.number(2, v);
                    if (ok) f.year2 = static_cast<int>(v);
                    break;
                case 'm': ok = s.ranged(2, 1, 12, f.month); break;
                case 'd': ok = s.ranged(2, 1, 31, f.day); break;
                case 'e':
                    // Lets a day padded with a space, such as " 5", pass; %k and %l do the same
                    // for hours.
                    s.skip_space();
                    ok = s.ranged(2, 1, 31, f.day);
                    break;
                case 'j': ok = s.ranged(3, 1, 366, f.ordinal); break;
                case 'H': ok = s.ranged(2, 0, 23, f.hour24); break;
                case 'k':
                    s.skip_space();
                    ok = s.ranged(2, 0, 23, f.hour24);
                    break;
                case 'I': ok = s.ranged(2, 1, 12, f.hour12); break;
                case 'l':
                    s.skip_space();
                    ok = s.ranged(2, 1, 12, f.hour12);
                    break;
                case 'M': ok = s.ranged(2, 0, 59, f.minute); break;
                // The range stops at 59, so a leap second written as 60 is out of range.
                case 'S': ok = s.ranged(2, 0, 59, f.second); break;
                case 'f': ok = s.fraction(0, f.nanos); break;
                case 'b':
                case 'h':
                case 'B': {
                    // The name's index counts from 0 while `Fields::month` counts from 1, hence
                    // the local and the addition.
                    std::optional<unsigned> m;
                    ok = s.name(kMonths, m);
                    if (ok) f.month = *m + 1;
                    break;
                }
                case 'a':
                case 'A': ok = s.name(kWeekdays, f.weekday); break;
                case 'p':
                case 'P': ok = s.am_pm(f.pm); break;
                case 'z': ok = s.offset(f.offset); break;
                case 's': ok = s.signed_number(f.timestamp); break;
                case 'F': ok = self(self, "%Y-%m-%d"); break;
                case 'T': ok = self(self, "%H:%M:%S"); break;
                case 'R': ok = self(self, "%H:%M"); break;
                case 'D': ok = self(self, "%m/%d/%y"); break;
                case 'n':
                case 't': s.skip_space(); break;
                case '%': ok = s.literal('%'); break;
                default: bad_format = DateTimeError::BadFormat; return false;
            }
            if (!ok) return false;
        }
        return true;
    };
    bool ok = step(step, pattern);
    if (bad_format) return bad_format;
    if (!ok) return s.error.value_or(DateTimeError::Invalid);
    // Text left over is an error even if it is white space, unless the pattern has a matching
    // space.
    if (!s.at_end()) return DateTimeError::TooLong;
    return std::nullopt;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table; callers check it first.
unsigned days_in_month(int year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Monday = 0.
unsigned weekday_of(std::int64_t days) { return static_cast<unsigned>(((days % 7) + 7 + 3) % 7); }

DateTimeResult<CivilDate> resolve_date(const Fields& f) {
    if (f.timestamp) {
        // Division truncates toward zero, so a negative remainder takes one more day off: -1 gives
        // 0 - 1 = -1, which is 1969-12-31.
        std::int64_t days = *f.timestamp / 86400 - (*f.timestamp % 86400 < 0 ? 1 : 0);
        CivilDate date = civil_from_days(days);
        if (date.year < 0 || date.year > 9999) return DateTimeError::OutOfRange;
        return date;
    }
    std::optional<int> year = f.year;
    // A four-digit year wins over a two-digit one. Otherwise 68 becomes 2068 and 69 becomes 1969.
    if (!year && f.year2) year = *f.year2 < 69 ? 2000 + *f.year2 : 1900 + *f.year2;
    if (!year) return DateTimeError::NotEnough;
    CivilDate date{*year, 1, 1};
    if (f.month && f.day) {
        date.month = *f.month;
        date.day = *f.day;
        if (!is_valid_date(date)) return DateTimeError::OutOfRange;
        if (f.ordinal) {
            CivilDate first{*year, 1, 1};
            // Month and day decide, and a day of the year must agree with them: 2024-03-01 is day
            // 31 + 29 + 1 = 61.
            if (days_from_civil(date) - days_from_civil(first) + 1 != *f.ordinal) return DateTimeError::Impossible;
        }
    } else if (f.ordinal) {
        // Checked before the addition, which would carry day 366 of a common year into the next
        // January.
        if (*f.ordinal > (is_leap(*year) ? 366u : 365u)) return DateTimeError::OutOfRange;
        // `date` is still January 1 here, so day 60 gives February 29 in 2024 and March 1 in 2023.
        date = civil_from_days(days_from_civil(date) + *f.ordinal - 1);
        if (f.month && *f.month != date.month) return DateTimeError::Impossible;
    } else {
        return DateTimeError::NotEnough;
    }
    // A weekday only confirms a date found by other fields; it cannot select one.
    if (f.weekday && *f.weekday != weekday_of(days_from_civil(date))) return DateTimeError::Impossible;
    return date;
}

// Seconds of the day and nanoseconds.
DateTimeResult<std::pair<std::int64_t, std::uint32_t>> resolve_time(const Fields& f) {
    std::optional<unsigned> hour = f.hour24;
    if (f.hour12) {
        if (!f.pm) return DateTimeError::NotEnough;
        // The remainder turns 12 into 0 before the half-day is added: 12 am is 0, 12 pm is 12 and
        // 3 pm is 15. A 24-hour value read as well must match.
        unsigned h = *f.hour12 % 12 + (*f.pm ? 12 : 0);
        if (hour && *hour != h) return DateTimeError::Impossible;
        hour = h;
    } else if (hour && f.pm && (*hour >= 12) != *f.pm) {
        return DateTimeError::Impossible;
    }
    // Hour and minute are required, while seconds and nanoseconds default to zero below.
    if (!hour || !f.minute) return DateTimeError::NotEnough;
    std::int64_t seconds = *hour * 3600 + *f.minute * 60 + f.second.value_or(0);
    return std::pair<std::int64_t, std::uint32_t>{seconds, f.nanos.value_or(0)};
}

DateTimeResult<Instant> resolve_date_time(const Fields& f, bool apply_offset) {
    if (f.timestamp) {
        Instant out{*f.timestamp, f.nanos.value_or(0)};
        // Called for its range check alone; the text is dropped. A timestamp already counts from
        // the UTC epoch, so no offset is applied to it.
        if (!format_rfc3339_utc(out)) return DateTimeError::OutOfRange;
        return out;
    }
    auto date = resolve_date(f);
    if (auto* e = std::get_if<DateTimeError>(&date)) return *e;
    auto time = resolve_time(f);
    if (auto* e = std::get_if<DateTimeError>(&time)) return *e;
    auto [seconds, nanos] = std::get<0>(time);
    Instant out{days_from_civil(std::get<0>(date)) * 86400 + seconds, nanos};
    // Callers pass true only when an offset was read. Local time less its offset is UTC: 12:00 at
    // +02:00 loses 7200 seconds and becomes 10:00.
    if (apply_offset) out.seconds -= *f.offset;
    // Checked after the offset, which can push a valid date out of range: 0000-01-01 at 00:00 with
    // +01:00 falls in the year before 0.
    if (!format_rfc3339_utc(out)) return DateTimeError::OutOfRange;
    return out;
}

// The decimal digits of `value`, padded with zeros on the left to `width` (at most 20).
void put_digits(std::string& out, std::uint64_t value, int width) {
    // Filled from the right, with room for the 20 digits of the largest 64-bit value. The do loop
    // writes one digit even for zero.
    char buffer[24];
    char* const end = buffer + sizeof buffer;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (end - p < width && p != buffer) *--p = '0';
    out.append(p, end);
}

}  // namespace

std::string_view date_time_error_text(DateTimeError error) {
    switch (error) {
        case DateTimeError::OutOfRange: return "input is out of range";
        case DateTimeError::Impossible: return "no possible date and time matching input";
        case DateTimeError::NotEnough: return "input is not enough for unique date and time";
        case DateTimeError::Invalid: return "input contains invalid characters";
        case DateTimeError::TooShort: return "premature end of input";
        case DateTimeError::TooLong: return "trailing input";
        case DateTimeError::BadFormat: return "bad or unsupported format string";
    }
    return "input contains invalid characters";
}

std::int64_t days_from_civil(const CivilDate& date) {
    // Years are counted from March, which puts the leap day last and keeps it out of the month
    // arithmetic. January and February therefore belong to the year before.
    std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    // Rounds down for negative years so that `yoe` stays within 0 to 399. January of year 0 has y
    // = -1, giving era -1 and yoe 399.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    auto yoe = static_cast<std::uint64_t>(y - era * 400);
    std::uint64_t mp = (date.month + 9) % 12;
    // Five months from March hold 153 days, and the formula spreads them: April, mp = 1, starts at
    // (153 + 2) / 5 = 31.
    std::uint64_t doy = (153 * mp + 2) / 5 + date.day - 1;
    std::uint64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days separate 0000-03-01 from 1970-01-01.
    // For the latter, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of days_from_civil, with the same March-based years and eras; the two must change
// together.
CivilDate civil_from_days(std::int64_t days) {
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    auto doe = static_cast<std::uint64_t>(days - era * 146097);
    // The corrections take out leap days before dividing by 365. On the last day of an era, 146096
    // - 100 + 4 - 1 = 145999 gives year 399, where plain division would give 400.
    std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::uint64_t mp = (5 * doy + 2) / 153;
    auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the following calendar year. Timestamps of at most 15 digits
    // keep the year near 32 million, well inside an int.
    return CivilDate{static_cast<int>(y + (m <= 2 ? 1 : 0)), m, d};
}

bool is_valid_date(const CivilDate& date) {
    // The month is tested before `days_in_month` is reached, since that function indexes by it.
    return date.year >= 0 && date.year <= 9999 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           date.day <= days_in_month(date.year, date.month);
}

DateTimeResult<CivilDate> parse_date_with(std::string_view text, std::string_view pattern) {
    Fields f;
    if (auto e = scan(text, pattern, f)) return *e;
    // Time and offset fields may appear in the pattern and are checked as they are read, but do
    // not affect the date.
    return resolve_date(f);
}

DateTimeResult<Instant> parse_zoned_date_time_with(std::string_view text, std::string_view pattern) {
    Fields f;
    if (auto e = scan(text, pattern, f)) return *e;
    // Without an offset or a timestamp, local time cannot be placed on the UTC line.
    if (!f.offset && !f.timestamp) return DateTimeError::NotEnough;
    return resolve_date_time(f, !f.timestamp);
}

DateTimeResult<Instant> parse_utc_date_time_with(std::string_view text, std::string_view pattern) {
    Fields f;
    if (auto e = scan(text, pattern, f)) return *e;
    // The clock fields are taken as UTC. An offset in the pattern is read but does not shift the
    // result.
    return resolve_date_time(f, false);
}

DateTimeResult<Instant> parse_rfc3339(std::string_view text) {
    Scanner s(text);
    Fields f;
    std::uint64_t year = 0;
    auto two = [&](unsigned lo, unsigned hi, std::optional<unsigned>& out) {
        // exactly two digits
        std::optional<std::uint32_t> digits;
        if (!s.fraction(2, digits)) return false;
        // `fraction` is used for its exact digit count, and its scaling to nine digits is undone
        // here: "07" comes back as 70,000,000 and is divided to 7. The four-digit year is divided
        // by 100,000 likewise.
        unsigned v = *digits / 10'000'000;
        if (v < lo || v > hi) return s.set(DateTimeError::OutOfRange);
        out = v;
        return true;
    };
    std::optional<std::uint32_t> year_digits;
    bool ok = s.fraction(4, year_digits);
    if (ok) year = *year_digits / 100'000;
    ok = ok && s.literal('-') && two(1, 12, f.month) && s.literal('-') && two(1, 31, f.day);
    if (ok) {
        // Tested by hand because errors from the probes below are thrown away; a bare date so
        // reports a premature end.
        if (s.at_end()) {
            s.set(DateTimeError::TooShort);
            ok = false;
        } else {
            // Each separator is tried on a fresh copy, since a failed try leaves its error in the
            // copy and would mask later ones.
            Scanner probe = s;
            if (!probe.literal('T')) {
                probe = s;
                if (!probe.literal('t')) {
                    probe = s;
                    if (!probe.literal(' ')) return DateTimeError::Invalid;
                }
            }
            s = probe;
        }
    }
    ok = ok && two(0, 23, f.hour24) && s.literal(':') && two(0, 59, f.minute) && s.literal(':') && two(0, 59, f.second);
    if (ok) {
        Scanner probe = s;
        if (probe.literal('.')) {
            s = probe;
            ok = s.fraction(0, f.nanos);
        }
    }
    // The offset is mandatory, which is what allows resolve_date_time to apply it unconditionally
    // below.
    ok = ok && s.offset(f.offset);
    if (!ok) return s.error.value_or(DateTimeError::Invalid);
    if (!s.at_end()) return DateTimeError::TooLong;
    f.year = static_cast<int>(year);
    return resolve_date_time(f, true);
}

std::string format_date(const CivilDate& date) {
    std::string out;
    // The year must not be negative, as the conversion to unsigned would turn it into a huge
    // number. `format_rfc3339_utc` checks this before calling.
    put_digits(out, static_cast<std::uint64_t>(date.year), 4);
    out += '-';
    put_digits(out, date.month, 2);
    out += '-';
    put_digits(out, date.day, 2);
    return out;
}

std::optional<std::string> format_rfc3339_utc(const Instant& instant) {
    std::int64_t days = instant.seconds / 86400;
    std::int64_t rest = instant.seconds % 86400;
    // Moves a negative remainder into the day before: -1 second becomes 86399 on day -1, or
    // 1969-12-31T23:59:59.
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    CivilDate date = civil_from_days(days);
    if (date.year < 0 || date.year > 9999) return std::nullopt;
    std::string out = format_date(date);
    out += 'T';
    put_digits(out, static_cast<std::uint64_t>(rest / 3600), 2);
    out += ':';
    put_digits(out, static_cast<std::uint64_t>(rest / 60 % 60), 2);
    out += ':';
    put_digits(out, static_cast<std::uint64_t>(rest % 60), 2);
    if (instant.nanos != 0) {
        out += '.';
        // Picks the shortest of 3, 6 or 9 digits that loses nothing: 250,000,000 prints ".250",
        // 250,000 prints ".000250" and 1,500 prints ".000001500".
        if (instant.nanos % 1'000'000 == 0) put_digits(out, instant.nanos / 1'000'000, 3);
        else if (instant.nanos % 1'000 == 0) put_digits(out, instant.nanos / 1'000, 6);
        else put_digits(out, instant.nanos, 9);
    }
    out += "+00:00";
    return out;
}

}  // namespace vlx
