// Differential test of the real arithmetic and of read_real against exact
// rational arithmetic (GMP). The reference rounding below is written from
// the definition of the type alone: the exact result, scaled into
// [2^39, 2^40), rounded to the nearest integer with half-way going up, a
// rounded magnitude above the largest real an overflow, one below 2^-128
// zero.
//
// Operands are drawn at random from several families that aim at the hard
// cases: exact ties, results at and just past the largest real, results at
// and just below the smallest real, cancellation of nearly equal operands,
// and exponents 39 to 42 apart. Each family runs in parallel on all cores.
//
// Counts: a million pairs per operation and a million texts in optimised
// builds; fewer in builds with assertions or sanitizers, or as set by the
// environment variable VARKON_REFERENCE_COUNT.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "numeric/decimal.h"
#include "numeric/real.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer by a macro, Clang through __has_feature. The latter is used
// in a nested #if because a compiler without it could not parse the call in the same condition.
#define VARKON_REFERENCE_SLOW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define VARKON_REFERENCE_SLOW 1
#endif
#endif
#if !defined(NDEBUG)
// May follow one of the definitions above in the same build. Repeating a macro with an identical
// body is allowed.
#define VARKON_REFERENCE_SLOW 1
#endif

namespace varkon {
namespace {

constexpr location here{0x0004, 0x0030};
// The bounds of a significand s: a nonzero real has 2^39 <= s < 2^40 and the value s * 2^(exponent
// - 39). So 1.5 has exponent 0 and s = 3 * 2^38.
constexpr std::uint64_t two_39 = std::uint64_t{1} << 39;
constexpr std::uint64_t two_40 = std::uint64_t{1} << 40;
// A significand times a 41-bit number needs up to 81 bits. __extension__ keeps pedantic builds
// from warning about the type, which is not standard C++.
__extension__ typedef unsigned __int128 u128;

// The environment variable takes precedence over the kind of build. Text that is no number counts
// as 0 for atol and is raised to 1, so the count is at least one.
long case_count() {
    if (const char* text = std::getenv("VARKON_REFERENCE_COUNT"))
        return std::max(1L, std::atol(text));
#ifdef VARKON_REFERENCE_SLOW
    return 40000;
#else
    return 1000000;
#endif
}

// ------------------------------------------------------------ reference

struct outcome {
    // When set, value stays zero and means nothing; callers must look here first.
    bool overflow = false;
    bool tie = false;  // the exact result lay half-way between two reals
    real value;
};

// Converts without rounding. 1.5 is 3 * 2^38 over 2^39, reduced to 3/2. GMP expects rationals in
// lowest terms for its comparisons and arithmetic, and the expansion test below reads the reduced
// denominator. The cast relies on unsigned long holding 40 bits.
mpq_class exact_value(real x) {
    if (is_zero(x)) return 0;
    mpz_class m(static_cast<unsigned long>(x.significand));
    if (x.negative) m = -m;
    const int scale = x.exponent - 39;
    if (scale >= 0) return mpq_class(mpz_class(m << scale));
    mpq_class q(m, mpz_class(1) << -scale);
    q.canonicalize();
    return q;
}

// The nearest real to q, half-way away from zero.
outcome nearest(const mpq_class& q) {
    // Works on the magnitude with integers alone, so nothing is rounded before the single step
    // that is meant to round. Zero returns early because it has no leading bit from which to find
    // an exponent.
    outcome out;
    if (q == 0) return out;
    const bool negative = q < 0;
    const mpz_class num = abs(q.get_num());
    const mpz_class& den = q.get_den();
    // e with 2^e <= |q| < 2^(e + 1).
    long e = static_cast<long>(mpz_sizeinbase(num.get_mpz_t(), 2)) -
             static_cast<long>(mpz_sizeinbase(den.get_mpz_t(), 2));
    // Gives |q| * 2^shift as a fraction, shifting the numerator up or the denominator up, so that
    // no bits are lost.
    auto scaled = [&](long shift, mpz_class& numerator, mpz_class& denominator) {
        numerator = num;
        denominator = den;
        if (shift >= 0)
            numerator <<= static_cast<unsigned long>(shift);
        else
            denominator <<= static_cast<unsigned long>(-shift);
    };
    mpz_class n, d;
    scaled(-e, n, d);  // |q| / 2^e
    // The difference of the bit lengths is either e or one too large. For 1/3 it is 1 - 2 = -1,
    // but 1/3 is below 2^-1, so e becomes -2.
    if (n < d) --e;
    scaled(39 - e, n, d);  // |q| * 2^(39 - e) in [2^39, 2^40)
    mpz_class whole = n / d;
    // Comparing twice the remainder with the denominator decides the half exactly, without forming
    // a fraction.
    const mpz_class twice_rest = 2 * (n - whole * d);
    out.tie = twice_rest == d;
    if (twice_rest >= d) ++whole;
    // Rounding up 2^40 - 1 gives 2^40, which has 41 bits. The same value is 2^39 with the exponent
    // one higher.
    if (whole == mpz_class(static_cast<unsigned long>(two_40))) {
        whole = static_cast<unsigned long>(two_39);
        ++e;
    }
    // The range is checked after rounding, because rounding can move a result across either end.
    // Half a step above the largest real becomes 2^127 and overflows, while a number slightly
    // below 2^-128 may round up to it and is kept.
    if (e > real_max_exponent) {
        out.overflow = true;
        return out;
    }
    // Too small a result is the plain zero of a fresh outcome, without the sign of q.
    if (e < real_min_exponent) return out;
    out.value =
        real{negative, static_cast<std::int16_t>(e), static_cast<std::uint64_t>(whole.get_ui())};
    return out;
}

// ------------------------------------------------------------ operands

using random_engine = std::mt19937_64;

// Each branch returns a value with bit 39 set and below 2^40. Evenly drawn bits would seldom give
// ties or carries, so four of the six branches favour short significands, the surroundings of
// powers of two and long runs of equal bits.
std::uint64_t random_significand(random_engine& random) {
    const std::uint64_t fraction_mask = two_39 - 1;
    switch (random() % 6) {
        case 0:
        case 1:
            return two_39 | (random() & fraction_mask);
        case 2: {  // a few bits set: many exact and tied results
            std::uint64_t s = two_39;
            for (int i = static_cast<int>(random() % 4); i > 0; --i)
                s |= std::uint64_t{1} << (random() % 39);
            return s;
        }
        case 3:
            return two_40 - 1 - (random() % 256);  // near the next power of two
        case 4:
            return two_39 + (random() % 256);  // just above a power of two
        default: {                             // random high bits over a run of equal low bits
            const int run = static_cast<int>(random() % 39);
            std::uint64_t s = two_39 | (random() & fraction_mask);
            const std::uint64_t low = (std::uint64_t{1} << run) - 1;
            // The run has at most 38 bits, so clearing it cannot touch bit 39.
            return (random() & 1) ? (s | low) : (s & ~low);
        }
    }
}

int clamp_exponent(long e) {
    return static_cast<int>(std::clamp<long>(e, real_min_exponent, real_max_exponent));
}

// Both ends of the exponent range are included, and lowest must not exceed highest. The result is
// never zero; zeros are put in by the family meant for them.
real random_real(random_engine& random, int lowest, int highest) {
    real x;
    x.negative = (random() & 1) != 0;
    x.exponent =
        static_cast<std::int16_t>(lowest + static_cast<int>(random() % (highest - lowest + 1)));
    x.significand = random_significand(random);
    return x;
}

// Odd numbers x and y whose product has exactly 41 bits, normalised into
// significands: their product is half-way between two reals.
std::pair<std::uint64_t, std::uint64_t> tied_factors(random_engine& random) {
    // 257 * 4278255361 = 2^40 + 1 is such a product: it has 41 bits and lies midway between the
    // reals 2^40 and 2^40 + 2. The factors have 9 and 32 bits.
    for (;;) {
        // A product has as many bits as its factors together, or one fewer. The lengths are
        // therefore chosen to add up to 41 or 42, and the test on the product below throws out the
        // pairs that miss 41.
        const int x_bits = 1 + static_cast<int>(random() % 40);
        const int y_bits = 42 - x_bits - static_cast<int>(random() % 2);
        if (y_bits < 1 || y_bits > 40) continue;
        // The mask cuts the random bits to the chosen length, the top bit makes the length exact,
        // and the final 1 makes the number odd.
        const std::uint64_t x =
            (((std::uint64_t{1} << (x_bits - 1)) | random()) & ((std::uint64_t{1} << x_bits) - 1)) |
            1;
        const std::uint64_t y =
            (((std::uint64_t{1} << (y_bits - 1)) | random()) & ((std::uint64_t{1} << y_bits) - 1)) |
            1;
        const u128 p = static_cast<u128>(x) * y;
        if ((p >> 40) != 1) continue;  // exactly 41 bits
        // Doubling changes the exponent of the product but not its odd part, so the tie survives
        // the move into [2^39, 2^40).
        auto normalise = [](std::uint64_t v) {
            while (v < two_39) v <<= 1;
            return v;
        };
        return {normalise(x), normalise(y)};
    }
}

enum class operation { add, subtract, multiply, divide };

const char* name_of(operation o) {
    switch (o) {
        case operation::add:
            return "add";
        case operation::subtract:
            return "subtract";
        case operation::multiply:
            return "multiply";
        case operation::divide:
            return "divide";
    }
    return "";
}

struct operands {
    real a, b;
};

// One pair for `o`, from the family `family` (0 to 7).
operands draw(operation o, int family, random_engine& random) {
    operands p;
    // Sums and differences need operands related in size and sign, products and quotients need
    // related significands or exponents, so several families split on this.
    const bool additive = o == operation::add || o == operation::subtract;
    switch (family) {
        case 0:  // anywhere in the range
            p.a = random_real(random, real_min_exponent, real_max_exponent);
            p.b = random_real(random, real_min_exponent, real_max_exponent);
            break;
        case 1: {  // moderate exponents; for sums, exponents 0 to 45 apart
            p.a = random_real(random, -60, 60);
            p.b = random_real(random, -60, 60);
            if (additive)
                p.b.exponent = static_cast<std::int16_t>(
                    clamp_exponent(p.a.exponent - static_cast<long>(random() % 46)));
            break;
        }
        // The smaller operand fades out of a sum here. At 40 apart it is at least half a step of
        // the larger and less than a whole one; at 41 it is below half a step, though it can still
        // count when subtracted from a power of two, below which the steps are half as wide.
        case 2: {  // exponents 39 to 42 apart
            p.a = random_real(random, -80, 80);
            p.b = random_real(random, -80, 80);
            p.b.exponent =
                static_cast<std::int16_t>(p.a.exponent - 39 - static_cast<int>(random() % 4));
            // Lets the smaller operand come first as well, so both orders of alignment are
            // covered.
            if (random() & 1) std::swap(p.a, p.b);
            break;
        }
        case 3: {  // cancellation of nearly equal operands (sums) or ties
            p.a = random_real(random, -60, 60);
            if (additive) {
                p.b = p.a;
                // A small number shifted by up to 29 bits, so the operands agree in anything from
                // a few leading bits to nearly all of them. It stays below 2^39.
                const auto delta = static_cast<std::int64_t>(random() % 1000) << (random() % 30);
                const std::int64_t moved =
                    static_cast<std::int64_t>(p.a.significand) + (random() & 1 ? delta : -delta);
                p.b.significand = static_cast<std::uint64_t>(std::clamp<std::int64_t>(
                    moved, std::int64_t{1} << 39, (std::int64_t{1} << 40) - 1));
                // One exponent lower makes the operation align the operands before most of their
                // bits cancel.
                if (random() % 4 == 0) p.b.exponent = static_cast<std::int16_t>(p.a.exponent - 1);
                // subtract the magnitudes: same signs for subtract, opposite for add
                p.b.negative = o == operation::subtract ? p.a.negative : !p.a.negative;
            } else if (o == operation::multiply) {
                // The signs and exponents stay random, as they do not affect whether a product is
                // a tie.
                const auto [x, y] = tied_factors(random);
                p.a.significand = x;
                p.b = random_real(random, -60, 60);
                p.b.significand = y;
            } else {  // quotients near half-way: a = round(b * t / 2^41), t odd of 41 bits
                p.b = random_real(random, -60, 60);
                // Bits 40 and 0 are set, so t has 41 bits and is odd: t / 2^41 lies midway between
                // two reals, and a / b is steered towards it.
                const std::uint64_t t = (std::uint64_t{1} << 40) | (random() & (two_40 - 1)) | 1;
                const u128 product = static_cast<u128>(p.b.significand) * t;
                std::uint64_t a =
                    static_cast<std::uint64_t>((product + (static_cast<u128>(1) << 40)) >> 41);
                // Moves a by -1, 0 or 1, to land on either side of the midpoint. For -1 the
                // unsigned subtraction wraps around and the sum still comes out one lower.
                a += static_cast<std::uint64_t>(random() % 3) - 1;
                while (a >= two_40) a >>= 1;
                // Keeps the significand normalised when a comes out below 2^39.
                p.a.significand = std::max(a, two_39);
            }
            break;
        }
        case 4: {  // results near the largest real
            p.a = random_real(random, 100, real_max_exponent);
            if (additive) {
                // The first operand is at most three steps below the largest real, and the signs
                // make the magnitudes add up. Half a step there is 2^86, inside the range of
                // exponents drawn for the second, so some sums round back and others overflow.
                p.a.exponent = real_max_exponent;
                p.a.significand = two_40 - 1 - random() % 4;
                p.b = random_real(random, 80, real_max_exponent);
                p.b.negative = o == operation::add ? p.a.negative : !p.a.negative;
            } else if (o == operation::multiply) {
                p.b = random_real(random, 0, 26);
                // The exponents add up to 126 or 125, and the product of the leading parts lies
                // between 1 and 4, so the results fall on both sides of 2^127.
                p.b.exponent = static_cast<std::int16_t>(real_max_exponent - p.a.exponent -
                                                         static_cast<int>(random() % 2));
                if (random() % 2) {
                    const auto [x, y] = tied_factors(random);
                    p.a.significand = x;
                    p.b.significand = y;
                }
            } else {  // quotients of about 2^126 and 2^127
                p.b = random_real(random, -27, 0);
                p.b.exponent = static_cast<std::int16_t>(p.a.exponent - real_max_exponent -
                                                         static_cast<int>(random() % 2));
                // Two ways to reach 2^127 closely: a ratio of significands just below 2 with
                // exponents 126 apart, or a ratio of 1 or just below with exponents 127 apart. The
                // minimum in the second keeps the divisor below 2^40.
                if (random() % 2) {
                    p.a.significand = two_40 - 1 - random() % 4;
                    p.b.significand = two_39 + random() % 3;
                } else {
                    p.b.significand =
                        p.a.significand +
                        std::min<std::uint64_t>(two_40 - 1 - p.a.significand, random() % 3);
                }
            }
            break;
        }
        case 5: {  // results near the smallest real
            if (additive) {
                // Operands within the lowest three exponents whose magnitudes are subtracted, so
                // the difference is often below 2^-128 and must become zero.
                p.a = random_real(random, real_min_exponent, real_min_exponent + 2);
                p.b = random_real(random, real_min_exponent, real_min_exponent + 2);
                p.b.negative = o == operation::add ? !p.a.negative : p.a.negative;
            } else if (o == operation::multiply) {
                p.a = random_real(random, -100, -28);
                p.b = random_real(random, -100, -28);
                // The exponents add up to -129 or -128, which puts the products on both sides of
                // 2^-128.
                p.b.exponent = static_cast<std::int16_t>(real_min_exponent - 1 - p.a.exponent +
                                                         static_cast<int>(random() % 2));
                if (random() % 2) {
                    const auto [x, y] = tied_factors(random);
                    p.a.significand = x;
                    p.b.significand = y;
                }
            } else {
                p.a = random_real(random, real_min_exponent, -100);
                p.b = random_real(random, 0, 30);
                // With exponents 128 apart, equal significands give exactly 2^-128, and a divisor
                // one or two units larger gives a quotient just below it.
                p.b.exponent = static_cast<std::int16_t>(p.a.exponent - real_min_exponent +
                                                         static_cast<int>(random() % 2));
                p.b.significand = p.a.significand + std::min<std::uint64_t>(
                                                        two_40 - 1 - p.a.significand, random() % 3);
            }
            break;
        }
        case 6: {  // exact results: sums of aligned operands, products and quotients of short ones
            p.a = random_real(random, -40, 40);
            p.b = random_real(random, -40, 40);
            if (!additive) {
                // Leaves 20 significant bits in each operand, so a product needs at most 40 and is
                // exact.
                p.a.significand &= ~((std::uint64_t{1} << 20) - 1);
                p.b.significand &= ~((std::uint64_t{1} << 20) - 1);
            }
            // The product of two short operands is exact, so dividing it by b has an exact
            // quotient. The check starts from the operand as it is stored, so the expected result
            // does not depend on this multiplication being right.
            if (o == operation::divide) p.a = multiply(p.a, p.b, here);
            break;
        }
        default:  // zeros among the operands
            p.a = random_real(random, -40, 40);
            p.b = random_real(random, -40, 40);
            // For a division the divisor is left alone, so a zero can appear only as the dividend.
            if (random() % 2)
                p.a = real{};
            else if (o != operation::divide)
                p.b = real{};
            break;
    }
    return p;
}

// The case index is reduced modulo this number to choose a family, so it has to grow with the
// switch in draw; 7 lands in the default branch.
constexpr int families = 8;

// An overflow ends the process with exit code 205, which the death test relies on. Callers must
// therefore rule out overflow with the reference first.
real apply(operation o, real a, real b) {
    switch (o) {
        case operation::add:
            return add(a, b, here);
        case operation::subtract:
            return subtract(a, b, here);
        case operation::multiply:
            return multiply(a, b, here);
        case operation::divide:
            return divide(a, b, here);
    }
    return real{};
}

// GMP cannot divide by zero, so the caller has to sort out a zero divisor before this call.
mpq_class apply_exactly(operation o, const mpq_class& a, const mpq_class& b) {
    switch (o) {
        case operation::add:
            return a + b;
        case operation::subtract:
            return a - b;
        case operation::multiply:
            return a * b;
        case operation::divide:
            return a / b;
    }
    return 0;
}

// Compares the stored fields, and demands that a zero result carries no minus sign: a difference
// of equal negative numbers, or a negative underflow, must be plain 0.
bool same_bits(real a, real b) {
    if (is_zero(a) || is_zero(b)) return is_zero(a) && is_zero(b) && !a.negative && !b.negative;
    return a.negative == b.negative && a.exponent == b.exponent && a.significand == b.significand;
}

// Adds the fields to the value, so that a wrong sign of zero or a slip in the last bit can be
// seen: 1.5 is shown as "1.5 {+ e0 s824633720832}".
std::string describe(real x) {
    return exact_decimal(x) + " {" + (x.negative ? "-" : "+") + " e" + std::to_string(x.exponent) +
           " s" + std::to_string(x.significand) + "}";
}

// Runs `body(index, random, tally)` for `count` cases spread over the cores.
struct tally {
    // Half-way results, overflows and zeros are counted to prove that the random draws reached
    // them, not as failures.
    long ties = 0;
    long overflows = 0;
    long zeros = 0;
    std::vector<std::string> failures;
};

tally run_parallel(long count, std::uint64_t seed,
                   const std::function<void(long, random_engine&, tally&)>& body) {
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of one
    // worker.
    const unsigned workers = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    // Sized before the threads start and not changed until they are joined, so each worker can
    // write to its own element without a lock.
    std::vector<tally> tallies(workers);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            // Each worker has its own engine, seeded by its number. The cases drawn therefore
            // depend on the number of workers as well as on the seed, and a failure repeats with
            // the same number of workers.
            random_engine random(seed * 1000003 + w);
            // Worker w takes the cases w, w + workers, w + 2 * workers and so on. Together they
            // visit each index below count once, so choices made from the index keep their shares
            // however many workers there are.
            for (long i = w; i < count; i += workers) body(i, random, tallies[w]);
        });
    }
    // The workers refer to locals of this function, so they must end before the tallies are summed
    // and before it returns.
    for (std::thread& t : threads) t.join();
    tally total;
    for (const tally& t : tallies) {
        total.ties += t.ties;
        total.overflows += t.overflows;
        total.zeros += t.zeros;
        for (const std::string& f : t.failures)
            if (total.failures.size() < 20) total.failures.push_back(f);
    }
    return total;
}

void check_operation(operation o) {
    const long count = case_count();
    // The list of overflowing pairs is shared by the workers, unlike their tallies, and needs the
    // lock.
    std::mutex overflow_lock;
    std::vector<operands> overflowing;  // a few, for the death test below
    // The reference is computed first and decides what happens to the pair: overflows are counted
    // and set aside, and the rest go through the real operation and are compared bit by bit. The
    // seed differs by operation, so the four tests draw different operands.
    const tally t = run_parallel(
        count, static_cast<std::uint64_t>(o) + 1, [&](long i, random_engine& random, tally& mine) {
            const operands p = draw(o, static_cast<int>(i % families), random);
            if (o == operation::divide && is_zero(p.b)) return;
            const outcome expected = nearest(apply_exactly(o, exact_value(p.a), exact_value(p.b)));
            if (expected.tie) ++mine.ties;
            if (expected.overflow) {
                ++mine.overflows;
                std::lock_guard<std::mutex> lock(overflow_lock);
                // Three pairs are enough, since each costs a child process. Which three are kept
                // depends on the timing of the threads.
                if (overflowing.size() < 3) overflowing.push_back(p);
                return;
            }
            if (is_zero(expected.value)) ++mine.zeros;
            const real got = apply(o, p.a, p.b);
            if (!same_bits(got, expected.value) && mine.failures.size() < 20)
                mine.failures.push_back(std::string(name_of(o)) + "(" + describe(p.a) + ", " +
                                        describe(p.b) + ") gave " + describe(got) + ", expected " +
                                        describe(expected.value));
        });
    for (const std::string& f : t.failures) ADD_FAILURE() << f;
    // The families must reach the hard cases they are drawn for.
    if (o != operation::divide) {  // a quotient of two reals is never half-way
        // Division is exempt because a half-way quotient would have an odd part t of exactly 41
        // bits. Then a = b * t * 2^k would have an odd part of at least 41 bits, more than a
        // significand holds.
        EXPECT_GT(t.ties, count / 100) << name_of(o) << ": too few half-way results drawn";
    }
    EXPECT_GT(t.overflows, count / 1000) << name_of(o) << ": too few overflows drawn";
    EXPECT_GT(t.zeros, count / 1000) << name_of(o) << ": too few zero results drawn";
    // Run after the workers are joined, since a death test starts a child process and that does
    // not mix well with running threads.
    for (const operands& p : overflowing) {
        EXPECT_EXIT(apply(o, p.a, p.b), ::testing::ExitedWithCode(205), "")
            << name_of(o) << "(" << describe(p.a) << ", " << describe(p.b) << ")";
    }
}

TEST(RealReference, AddMatchesExactRounding) { check_operation(operation::add); }
TEST(RealReference, SubtractMatchesExactRounding) { check_operation(operation::subtract); }
TEST(RealReference, MultiplyMatchesExactRounding) { check_operation(operation::multiply); }
TEST(RealReference, DivideMatchesExactRounding) { check_operation(operation::divide); }

TEST(RealReference, ExactDecimalMatchesRationalExpansion) {
    // A tenth of the usual count, since the big-number expansions are long: near 2^-128 they run
    // to more than 128 decimals.
    const tally t =
        run_parallel(case_count() / 10, 77, [](long, random_engine& random, tally& mine) {
            const real x = random_real(random, real_min_exponent, real_max_exponent);
            const mpq_class q = exact_value(x);
            // q = n / 2^k = n * 5^k / 10^k
            const mpz_class& den = q.get_den();
            // The denominator is a power of two in lowest terms, so its bit length less one is k.
            // For 1/8, k is 3 and the digits are 1 * 5^3 = 125.
            const unsigned long k = mpz_sizeinbase(den.get_mpz_t(), 2) - 1;
            mpz_class digits = abs(q.get_num());
            mpz_class five;
            mpz_ui_pow_ui(five.get_mpz_t(), 5, k);
            digits *= five;
            const std::string all = digits.get_str();
            std::string text = x.negative ? "-" : "";
            if (k == 0) {
                text += all;
            } else {
                // Pads so that at least one digit stands before the point: 125 with k = 3 becomes
                // 0125, then "0.125".
                const std::string padded =
                    all.size() <= k ? std::string(k + 1 - all.size(), '0') + all : all;
                text.append(padded, 0, padded.size() - k);
                const std::string decimals = padded.substr(padded.size() - k);
                const std::size_t last = decimals.find_last_not_of('0');
                if (last != std::string::npos) {
                    text += '.';
                    text.append(decimals, 0, last + 1);
                }
            }
            if (exact_decimal(x) != text && mine.failures.size() < 20)
                mine.failures.push_back(describe(x) + " should be " + text);
        });
    for (const std::string& f : t.failures) ADD_FAILURE() << f;
}

// ------------------------------------------------------------ read_real

struct decimal_text {
    // The spelling given to read_real. The other members hold the same number in a form the
    // reference can use without parsing the text.
    std::string text;
    bool negative = false;
    mpz_class digits;  // the mantissa digits as an integer
    int power = 0;     // value = digits * 10^power
};

// A negative power makes a fraction that has to be reduced before GMP compares it: digits 25 with
// power -1 are 25/10, reduced to 5/2.
mpq_class value_of(const decimal_text& d) {
    mpz_class scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, static_cast<unsigned long>(std::abs(d.power)));
    mpq_class q = d.power >= 0 ? mpq_class(d.digits * scale) : mpq_class(d.digits, scale);
    q.canonicalize();
    return d.negative ? mpq_class(-q) : q;
}

// A text of the given digits with value digits * 10^power, in one of the
// many ways of writing it: blanks, sign, point placement, exponent forms.
decimal_text render(const std::string& digit_string, int power, bool negative,
                    random_engine& random) {
    decimal_text d;
    d.negative = negative;
    // The base is given because the digits may begin with 0, which GMP would otherwise take as a
    // sign of octal.
    d.digits = mpz_class(digit_string, 10);
    d.power = power;
    const int n = static_cast<int>(digit_string.size());
    // The point can stand anywhere from before the first digit to after the last, and the exponent
    // makes up for it. "1234" with power -2 and one digit after the point becomes "123.4e-1",
    // still 12.34. With up to 12 digits and powers from -17 to 17 the exponent runs from -17 to
    // 29, well within the limit of 63.
    const int after_point = static_cast<int>(random() % (n + 1));
    const int exponent = power + after_point;
    std::string& t = d.text;
    t.append(random() % 3, ' ');
    if (negative)
        t += '-';
    else if (random() % 4 == 0)
        t += '+';
    t += digit_string.substr(0, static_cast<std::size_t>(n - after_point));
    if (after_point > 0 || random() % 4 == 0) t += '.';
    t += digit_string.substr(static_cast<std::size_t>(n - after_point));
    // The exponent may be left out only when it is 0, and is sometimes written even then.
    if (exponent != 0 || random() % 4 == 0) {
        t += (random() & 1) ? 'E' : 'e';
        const int magnitude = std::abs(exponent);
        if (exponent < 0)
            t += '-';
        else if (random() % 3 == 0)
            t += '+';
        if (random() % 5 == 0) {
            // The lower-case letters follow the 16 upper-case digits, so adding 6 to a value of 10
            // or more picks the same digit in lower case. 27 is written "$1B" or "$1b".
            static const char hex[] = "0123456789ABCDEFabcdef";
            t += '$';
            const int high = magnitude / 16;
            const int low = magnitude % 16;
            if (high != 0) t += hex[high];
            t += low >= 10 && (random() & 1) ? hex[low + 6] : hex[low];
        } else {
            t += std::to_string(magnitude);
        }
    }
    return d;
}

// Leading zeros are possible, and so is a text of zeros alone, which with a minus sign must still
// read as plain 0.
std::string random_digits(random_engine& random, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + random() % 10);
    return s;
}

// Texts of up to 12 digits just below and above the half-way point above a
// random real x, or exactly on one when the point has such a text.
decimal_text near_half_way(random_engine& random) {
    for (;;) {
        real x;
        x.exponent =
            static_cast<std::int16_t>(-20 + static_cast<int>(random() % 114));  // 1e-6 to 1e28
        x.significand = random_significand(random);
        // The midpoint is x plus half of its step of 2^(exponent - 39), formed exactly.
        mpq_class midpoint = exact_value(x);
        mpq_class half_step = x.exponent >= 40
                                  ? mpq_class(mpz_class(1) << (x.exponent - 40))
                                  : mpq_class(mpz_class(1), mpz_class(1) << (40 - x.exponent));
        half_step.canonicalize();
        midpoint += half_step;
        // 12 significant digits of the midpoint, truncated: D * 10^(p - 11)
        int p = static_cast<int>(x.exponent * 30103L / 100000) - 1;
        // The midpoint divided by 10^power, cut to a whole number. Since the rest is dropped, it
        // is never above the midpoint.
        auto digits_at = [&](int power) {
            mpz_class scale;
            mpz_ui_pow_ui(scale.get_mpz_t(), 10, static_cast<unsigned long>(std::abs(power)));
            const mpq_class scaled = power >= 0 ? mpq_class(midpoint / mpq_class(scale))
                                                : mpq_class(midpoint * mpq_class(scale));
            return mpz_class(scaled.get_num() / scaled.get_den());
        };
        // The starting p is a low estimate from log10(2), about 0.30103. Starting low gives too
        // many digits at worst, and p is raised until 12 are left; a start too high would lose
        // digits and stray from the midpoint.
        mpz_class d = digits_at(p - 11);
        while (d >= mpz_class("1000000000000")) d = digits_at(++p - 11);
        const int power = p - 11;
        // Keeps the powers in the range the other texts use, so that render stays within the
        // exponent limit; otherwise a new x is drawn.
        if (power < -17 || power > 17) continue;
        switch (random() % 3) {
            case 0:
                break;  // just below (or on) the midpoint
            case 1:
                // The cut number plus one is above the midpoint, so together with the case before
                // it this brackets the point as tightly as 12 digits allow.
                d += 1;
                break;  // just above
            default:
                d -= random() % 2;
                break;  // on or further below
        }
        // Adding one to twelve nines makes a 13th digit.
        if (d >= mpz_class("1000000000000")) continue;
        return render(d.get_str(), power, (random() & 1) != 0, random);
    }
}

// Exactly half-way texts: (odd of 41 bits) * 2^t with t >= 0 written as
// N * 10^P, N of at most 12 digits, 0 <= P <= 17.
decimal_text exact_half_way(random_engine& random) {
    for (;;) {
        // With n = c * 2^(t - power), the value n * 10^power equals c * 5^power * 2^t. Power 16
        // with c = 9 and t = 16 gives 9e16 = 1373291015625 * 2^16, whose odd factor has 41 bits.
        // Power 0 finds nothing and is drawn again, as c alone would need 13 digits.
        const int power = static_cast<int>(random() % 18);
        const int t = power + static_cast<int>(random() % 20);
        // odd = c * 5^power must lie in [2^40, 2^41)
        mpz_class five;
        mpz_ui_pow_ui(five.get_mpz_t(), 5, static_cast<unsigned long>(power));
        const mpz_class low = (mpz_class(1) << 40) / five + 1;
        const mpz_class high = (mpz_class(1) << 41) / five;
        // For large powers 5^power is so big that there may be no c to choose from.
        if (low > high) continue;
        mpz_class c =
            low + mpz_class(static_cast<unsigned long>(random() % (1u << 30))) % (high - low + 1);
        // The odd part must end in a 1 bit to be half-way. Making c odd can push it past the upper
        // bound, so the product is checked once more.
        if (c % 2 == 0) c += 1;
        if (c * five >= (mpz_class(1) << 41)) continue;
        const mpz_class n = c << static_cast<unsigned long>(t - power);
        if (n >= mpz_class("1000000000000")) continue;
        return render(n.get_str(), power, (random() & 1) != 0, random);
    }
}

TEST(RealReference, ReadRealMatchesExactDecimalRounding) {
    const long count = case_count();
    const tally t = run_parallel(count, 99, [](long i, random_engine& random, tally& mine) {
        decimal_text d;
        // Half the texts are random digits, a quarter lie close to a midpoint and a quarter
        // exactly on one. The largest value is below 10^29 and the smallest nonzero one is 10^-17,
        // so neither overflow nor underflow is expected and the code must be 0.
        switch (i % 4) {
            case 0:
            case 1: {
                const int n = 1 + static_cast<int>(random() % 12);
                d = render(random_digits(random, n), -17 + static_cast<int>(random() % 35),
                           (random() & 1) != 0, random);
                break;
            }
            case 2:
                d = near_half_way(random);
                break;
            default:
                d = exact_half_way(random);
                break;
        }
        const outcome expected = nearest(value_of(d));
        if (expected.tie) ++mine.ties;
        std::uint16_t code = 1;
        const real got = read_real(d.text, code);
        if ((code != 0 || !same_bits(got, expected.value)) && mine.failures.size() < 20)
            mine.failures.push_back("\"" + d.text + "\" gave " + describe(got) + " code " +
                                    std::to_string(code) + ", expected " +
                                    describe(expected.value));
    });
    for (const std::string& f : t.failures) ADD_FAILURE() << f;
    // A quarter of the texts are built as ties, so an eighth leaves a wide margin and still fails
    // if exact_half_way stops producing them.
    EXPECT_GT(t.ties, count / 8) << "too few half-way texts drawn";
}

}  // namespace
}  // namespace varkon
