/*
 * Parses a seven-field start-time text into one table of allowed values per field, then searches
 * the calendar for the first second that all tables accept. Validate runs the parser without
 * tables, just for the fault position, while SetText fills them and records whether the whole text
 * was good. A failed parse can leave tables partly filled, so NextEvent searches only after a
 * successful one. The search goes from year down to second and drops a whole branch as soon as a
 * higher field rejects it.
 */
#include "config/CronSchedule.h"

#include <QDate>
#include <cmath>

namespace tervane {

namespace {

// Both ends are inclusive, and max also sets the size of the field's table.
struct FieldRange {
    int min;
    int max;
};
// seconds, minutes, hours, days, months, week days (1 = Monday), years
constexpr FieldRange kRanges[7] = {{0, 59}, {0, 59}, {0, 23}, {1, 31}, {1, 12}, {1, 7}, {0, 3000}};

// Tabs, line breaks and other control characters count as blanks too.
bool IsBlank(QChar c) {
    return c.unicode() <= ' ';
}

// A recursive-descent reader of one start-time text. Positions are 0-based
// inside, reported 1-based.
class CronParser {
  public:
    explicit CronParser(const QString& text) : text_(text) {}

    // 0, or the 1-based position of the fault. Fills allowed when given.
    int Parse(std::array<std::vector<bool>, 7>* allowed) {
        if (allowed)
            for (int f = 0; f < 7; ++f)
                (*allowed)[f].assign(std::size_t(kRanges[f].max + 1), false);
        SkipBlanks();
        for (int f = 0; f < 7; ++f) {
            if (f > 0) {
                // Peek gives a null character at the end, which IsBlank would accept, so the end
                // is tested first. "0 0 0" has five characters and faults at position 6.
                if (AtEnd()) return pos_ + 1;
                if (!IsBlank(Peek())) return pos_ + 1;
                SkipBlanks();
            }
            if (AtEnd()) return pos_ + 1;
            if (int fault = ParseField(f, allowed ? &(*allowed)[f] : nullptr)) return fault;
        }
        SkipBlanks();
        return AtEnd() ? 0 : pos_ + 1;
    }

  private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    QChar Peek() const { return AtEnd() ? QChar() : text_[pos_]; }
    void SkipBlanks() {
        while (!AtEnd() && IsBlank(Peek())) ++pos_;
    }

    // Reads digits into value; the fault position when there are none, the
    // number is too long or lies outside [min, max].
    int ReadNumber(int min, int max, int& value) {
        const int start = pos_;
        qint64 v = 0;
        // isDigit also accepts digits of other scripts, for which subtracting '0' would give a
        // wrong value.
        while (!AtEnd() && Peek().isDigit() && Peek().unicode() < 128) {
            // A tenth digit is refused. Like the range fault below, this is reported at the first
            // digit of the number.
            if (pos_ - start >= 9) return start + 1;
            v = v * 10 + (Peek().unicode() - '0');
            ++pos_;
        }
        if (pos_ == start) return start + 1;
        if (v < min || v > max) return start + 1;
        value = int(v);
        return 0;
    }

    int ParseField(int f, std::vector<bool>* allowed) {
        const FieldRange r = kRanges[f];
        for (;;) {
            // Reset for each list item, so a range or step does not carry over past a comma.
            int from = r.min;
            int to = r.max;
            int step = 1;
            const QChar c = Peek();
            if (c == QLatin1Char('*') || c == QLatin1Char('?')) {
                ++pos_;
                if (Peek() == QLatin1Char('/')) {
                    ++pos_;
                    // The step is at least 1, since a step of 0 would never end the filling loop
                    // below.
                    if (int fault = ReadNumber(1, std::max(1, r.max), step)) return fault;
                }
            } else {
                if (int fault = ReadNumber(r.min, r.max, from)) return fault;
                to = from;
                if (Peek() == QLatin1Char('-')) {
                    ++pos_;
                    const int start = pos_;
                    if (int fault = ReadNumber(r.min, r.max, to)) return fault;
                    // A reversed range is reported at its second number: "5-3" at the start of the
                    // text faults at position 3.
                    if (to < from) return start + 1;
                } else if (Peek() == QLatin1Char('/')) {
                    ++pos_;
                    if (int fault = ReadNumber(1, std::max(1, r.max), step)) return fault;
                    // A stepped number runs to the end of the field: "10/20" in seconds allows 10,
                    // 30 and 50.
                    to = r.max;
                }
            }
            if (allowed)
                for (int v = from; v <= to; v += step) (*allowed)[std::size_t(v)] = true;
            if (Peek() == QLatin1Char(',')) {
                ++pos_;
                continue;
            }
            // A range takes no step, so "1-5/2" at the start of the text faults here at position
            // 4, the slash.
            if (AtEnd() || IsBlank(Peek())) return 0;
            return pos_ + 1;
        }
    }

    const QString& text_;
    int pos_ = 0;
};

}  // namespace

int TCronSchedule::Validate(const QString& text) {
    return CronParser(text).Parse(nullptr);
}

bool TCronSchedule::SetText(const QString& text) {
    valid_ = CronParser(text).Parse(&allowed_) == 0;
    return valid_;
}

bool TCronSchedule::NextEvent(TDateTime from, TDateTime& next) const {
    if (!valid_) return false;
    // Whole seconds, rounded up; a time within a millisecond of a second
    // counts as that second (TDateTime carries no more).
    const qint64 ms = std::llround(from * kMSecsPerDay);
    // Rounds up for both signs: 1001 ms gives 2 seconds, and -1500 ms gives -1.
    const qint64 totalSecs = ms >= 0 ? (ms + 999) / 1000 : -((-ms) / 1000);
    qint64 dayNumber = totalSecs / 86400;
    qint64 secOfDay = totalSecs % 86400;
    // The remainder keeps the sign of the dividend, so -1 second becomes day -1, second 86399.
    if (secOfDay < 0) {
        secOfDay += 86400;
        --dayNumber;
    }
    const QDate epoch(1899, 12, 30);
    const QDate startDate = epoch.addDays(dayNumber);
    const int sY = startDate.year();
    const int sM = startDate.month();
    const int sD = startDate.day();
    const int sh = int(secOfDay / 3600);
    const int smi = int(secOfDay / 60 % 60);
    const int ss = int(secOfDay % 60);
    const auto& sec = allowed_[0];
    const auto& min = allowed_[1];
    const auto& hour = allowed_[2];
    const auto& day = allowed_[3];
    const auto& month = allowed_[4];
    const auto& weekDay = allowed_[5];
    const auto& year = allowed_[6];

    // There is no year 0 in QDate, so the search starts at 1. A start after kMaxYear skips the
    // loop and gives false.
    for (int Y = std::max(sY, 1); Y <= kMaxYear; ++Y) {
        if (!year[std::size_t(Y)]) continue;
        // Lower fields start from the given time only while all higher ones equal it. From
        // 10:59:30, once the hour moves to 11, minutes and seconds start at 0.
        const bool yS = Y == sY;
        for (int M = yS ? sM : 1; M <= 12; ++M) {
            if (!month[std::size_t(M)]) continue;
            const bool mS = yS && M == sM;
            // Bounding by the real month length keeps 30 February from being tried.
            const int days = QDate(Y, M, 1).daysInMonth();
            for (int D = mS ? sD : 1; D <= days; ++D) {
                const QDate date(Y, M, D);
                if (!day[std::size_t(D)] || !weekDay[std::size_t(date.dayOfWeek())]) continue;
                const bool dS = mS && D == sD;
                for (int h = dS ? sh : 0; h <= 23; ++h) {
                    if (!hour[std::size_t(h)]) continue;
                    const bool hS = dS && h == sh;
                    for (int mi = hS ? smi : 0; mi <= 59; ++mi) {
                        if (!min[std::size_t(mi)]) continue;
                        const bool miS = hS && mi == smi;
                        for (int s = miS ? ss : 0; s <= 59; ++s) {
                            if (!sec[std::size_t(s)]) continue;
                            next =
                                double(epoch.daysTo(date)) + (h * 3600 + mi * 60 + s) / kSecsPerDay;
                            return true;
                        }
                    }
                }
            }
        }
    }
    // Reached for schedules that cannot occur, such as day 30 with month 2, after all years have
    // been tried.
    return false;
}

}  // namespace tervane
