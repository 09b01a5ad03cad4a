// The observation summaries of the throughput measurements: a night's log
// of any length, the same bytes for the same seed and row count on every
// host and with every compiler (the generator has its own random number
// source and its own draws, none from the standard library's distributions).
//
// The log has the mix of a real night:
//   - a header (observer, location), a "Night N: JD ..." line with a blank
//     line before it every few dozen rows, an "End of summary" line at the end;
//   - observation rows in the fixed columns of the summary: 1-8 the
//     designation with its sign at column 5 ("0214-03 "), 9-18 the star name
//     and constellation in capitals ("SS CYG", "V1500 CYG"), 19-30 the Julian
//     Date with four decimals, 31 blank or "<", 32-35 the magnitude, 36 blank
//     or ":", 63-66 four copied characters ("C 12");
//   - about a third of the rows carry their estimate from column 78 on, in
//     compact or spaced form ("a2V3b", "107-2V3-115", "c 2 V 2 d");
//   - about a third are followed by an estimate line of their own, spaced or
//     compact, now and then inside a remark ("clouds; a 1 V 2 b");
//   - the rest are followed by the next row, by a remark without estimate,
//     or by a blank line.
// Julian Dates advance night by night with fractions spread over the night;
// the fourth decimal 5 and fractions close to the next day (.9995 on) occur
// as in real logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace varkon::night_log {

// SplitMix64: small, fast, and the same sequence everywhere.
struct random_source {
    std::uint64_t state;

    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // A whole number from 0 to bound - 1 (bound at most 2^32).
    std::uint32_t below(std::uint32_t bound) {
        return static_cast<std::uint32_t>(((next() >> 32) * bound) >> 32);
    }

    // True with the given chance in percent.
    bool percent(std::uint32_t chance) { return below(100) < chance; }
};

constexpr std::string_view constellations[] = {
    "AND", "ANT", "APS", "AQR", "AQL", "ARA", "ARI", "AUR", "BOO", "CAE", "CAM", "CNC", "CVN",
    "CMA", "CMI", "CAP", "CAR", "CAS", "CEN", "CEP", "CET", "CHA", "CIR", "COL", "COM", "CRA",
    "CRB", "CRV", "CRT", "CRU", "CYG", "DEL", "DOR", "DRA", "EQU", "ERI", "FOR", "GEM", "GRU",
    "HER", "HOR", "HYA", "HYI", "IND", "LAC", "LEO", "LMI", "LEP", "LIB", "LUP", "LYN", "LYR",
    "MEN", "MIC", "MON", "MUS", "NOR", "OCT", "OPH", "ORI", "PAV", "PEG", "PER", "PHE", "PIC",
    "PSC", "PSA", "PUP", "PYX", "RET", "SGE", "SGR", "SCO", "SCL", "SCT", "SER", "SEX", "TAU",
    "TEL", "TRI", "TRA", "TUC", "UMA", "UMI", "VEL", "VIR", "VOL", "VUL",
};

// Well-observed stars, as they stand in the logs.
constexpr std::string_view known_stars[] = {
    "R AND",   "SS CYG",  "Z UMA",   "CHI CYG",  "AC HER", "V1500 CYG", "R LEP",
    "OMI CET", "CH CYG",  "R CRB",   "RS OPH",   "X CAM",  "R TRI",     "AH DRA",
    "R LEO",   "U GEM",   "T CRB",   "R SCT",    "R HYA",  "R UMI",     "RR LYR",
    "MU CEP",  "ETA AQL", "DEL CEP", "BETA PER", "T CEP",  "W CYG",     "R CAS",
};

constexpr std::string_view greek[] = {"ALF", "BET", "GAM", "DEL", "EPS", "ZET", "ETA", "THE",
                                      "KAP", "LAM", "MU",  "NU",  "XI",  "OMI", "PI",  "RHO",
                                      "SIG", "TAU", "UPS", "PHI", "CHI", "PSI", "OME"};

constexpr std::string_view row_estimates[] = {
    "a2V3b",     "b3V1c",     "107-2V3-115", "120-2V1-128",  "c 2 V 2 d",
    "a 2 V 1 b", "a 1 V 3 b", "a1V2b  ",     "98 3 V 2 104", "a 3 V 4 145",
};

constexpr std::string_view remarks[] = {
    "no comparison star in the field",
    "note: moon near, haze",
    "seeing poor, thin cirrus",
    "chart AAVSO 1234abc, revised sequence",
    "clouds",
    "star faint, averted vision",
};

template <std::size_t n>
std::string_view pick(random_source& random, const std::string_view (&list)[n]) {
    return list[random.below(static_cast<std::uint32_t>(n))];
}

// A star name of at most 6 characters: a known star, a letter designation
// ("R", "SS", "AC"), a Greek letter or a V number ("V1500").
inline std::string star_field(random_source& random) {
    const std::uint32_t kind = random.below(100);
    if (kind < 40) return std::string(pick(random, known_stars));
    std::string name;
    if (kind < 70) {
        name += static_cast<char>('R' + random.below(9));
        if (random.percent(60)) name += static_cast<char>('A' + random.below(26));
    } else if (kind < 80) {
        name = pick(random, greek);
    } else {
        name = "V";
        name += std::to_string(335 + random.below(4000));
    }
    return name + " " + std::string(pick(random, constellations));
}

// A compact or spaced estimate with labels or numbered comparison stars.
// The form is spelt out with "L" for a label, "S" for a step count and "N"
// for a numbered star; the draws are made one at a time from its left, so
// that every compiler makes them in the same order.
inline std::string estimate_line(random_source& random) {
    static constexpr std::string_view forms[] = {
        "L S V S N", "L S V S L", "N-SVS-N", "LSVSL", "L S V S ", "L 10 V 2 L", "clouds; L 1 V 2 L",
    };
    static constexpr std::uint32_t chances[] = {30, 20, 15, 15, 8, 6, 6};  // percent
    std::uint32_t kind = random.below(100);
    std::size_t form = 0;
    while (kind >= chances[form]) kind -= chances[form++];
    std::string text;
    for (const char c : forms[form]) {
        if (c == 'L') {
            text += static_cast<char>('a' + random.below(6));
        } else if (c == 'S') {
            text += std::to_string(1 + random.below(6));
        } else if (c == 'N') {
            text += std::to_string(60 + random.below(100));
        } else {
            text += c;
        }
    }
    return text;
}

struct night_state {
    std::uint32_t night = 0;
    std::uint32_t day = 2460301;
    std::uint32_t fraction = 3000;  // in units of 0.0001 day
};

/// The logs the generator writes.
enum class log_kind {
    nights,           // nights of a few dozen rows
    night_every_row,  // a night, and so a day, of its own for every row
    far_dates,        // the same with day numbers from 4194304 on, past our era
};

// Day numbers of the nights. A log with a new night on every row moves on
// by 2.5 days a row, and would leave our era (Julian Dates below 2^22,
// before the year 6771) after under a million rows; it starts again at
// 2400000 before that. The nights of the generator's log stay below it for
// over twenty million rows. A log of far dates keeps its seven-digit day
// numbers from 2^22 on, the dates that the real type holds to coarser steps.
constexpr std::uint32_t first_day_of_far_dates = 4'194'304;
constexpr std::uint32_t last_day_of_our_era = 4'190'000;
constexpr std::uint32_t last_far_day = 9'990'000;
constexpr std::uint32_t first_day_again = 2'400'000;

// One observation row, 66 characters, or longer with its own estimate from
// column 78 on.
inline std::string observation_row(random_source& random, night_state& night, bool own_estimate) {
    char row[128];
    char designation[9];
    // One draw per statement: the order of a call's arguments is not fixed.
    const std::uint32_t hours = random.below(24);
    const std::uint32_t minutes = random.below(60);
    const char sign = random.percent(30) ? '-' : '+';
    const std::uint32_t degrees = random.below(90);
    std::snprintf(designation, sizeof designation, "%02u%02u%c%02u ", hours, minutes, sign,
                  degrees);
    std::snprintf(row, sizeof row, "%s%-10.10s%7u.%04u", designation, star_field(random).c_str(),
                  night.day, night.fraction);
    std::string text(row);
    // A "fainter than" limit is given for faint stars only.
    const std::uint32_t tenths = 30 + random.below(140);
    text += tenths >= 100 && random.percent(40) ? '<' : ' ';
    std::snprintf(row, sizeof row, "%2u.%u", tenths / 10, tenths % 10);
    text += row;
    text += random.percent(25) ? ':' : ' ';
    text.append(26, ' ');
    text += static_cast<char>('A' + random.below(6));
    std::snprintf(row, sizeof row, " %02u", random.below(50));
    text += row;
    if (own_estimate) {
        text.append(11, ' ');
        text += pick(random, row_estimates);
    }
    // The next observation: minutes later, most of them within the night; a
    // few are taken close to the end of a day (.9995 on).
    night.fraction += 20 + random.below(200);
    if (random.percent(1)) night.fraction = 9990 + random.below(10);
    return text;
}

/// Given a seed and a number of observation rows (1 or more), calls
/// `sink(line)` for every line of the log in order, each line without its
/// line end (the caller adds CR LF). With `log_kind::night_every_row`
/// every row starts a night of its own, so that no two rows share a day;
/// `log_kind::far_dates` does the same past our era (see above).
template <typename line_sink>
void generate_night_log(std::uint64_t seed, std::uint64_t rows, line_sink&& sink,
                        log_kind kind = log_kind::nights) {
    random_source random{seed};
    night_state night;
    const bool night_every_row = kind != log_kind::nights;
    const std::uint32_t first_day =
        kind == log_kind::far_dates ? first_day_of_far_dates : first_day_again;
    const std::uint32_t last_day = kind == log_kind::far_dates ? last_far_day : last_day_of_our_era;
    if (kind == log_kind::far_dates) night.day = first_day;
    sink("OBSERVER: KPB   hvlog 4.2 summary");
    sink("LOCATION: Ondrejov, 50.0N 14.8E");

    std::uint32_t rows_left_in_night = 0;
    for (std::uint64_t row = 0; row < rows; ++row) {
        if (rows_left_in_night == 0) {
            // A new night: one to four days later, the first row in the evening.
            ++night.night;
            if (night.night > 1) night.day += 1 + random.below(4);
            if (night.day > last_day) night.day = first_day;
            night.fraction = 3000 + random.below(500);
            rows_left_in_night = night_every_row ? 1 : 10 + random.below(60);
            sink("");
            std::string heading = "Night ";
            heading += std::to_string(night.night);
            sink(heading + ": JD " + std::to_string(night.day));
        }
        --rows_left_in_night;
        if (night.fraction > 9999) {
            rows_left_in_night = 0;  // the night is over; this row is its last
            night.fraction = 9999;
        }

        const std::uint32_t kind = random.below(100);
        const bool own_estimate = kind < 35;
        sink(observation_row(random, night, own_estimate));
        if (own_estimate) continue;  // the next line is the next row
        if (kind < 70) {
            sink(estimate_line(random));
        } else if (kind < 78) {
            sink(pick(random, remarks));
        } else if (kind < 83) {
            sink("");
        } else if (kind < 86) {
            sink(pick(random, remarks));
            sink("");
        }
        // The others are followed directly by the next row: estimate "V".
    }
    sink("End of summary");
}

/// The whole log as one text, each line ended with CR LF.
inline std::string night_log_text(std::uint64_t seed, std::uint64_t rows,
                                  log_kind kind = log_kind::nights) {
    std::string bytes;
    generate_night_log(
        seed, rows,
        [&](std::string_view line) {
            bytes.append(line);
            bytes += "\r\n";
        },
        kind);
    return bytes;
}

}  // namespace varkon::night_log
