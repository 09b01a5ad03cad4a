// Time of the real type's operations beside the same operations on double
// in the same run: the four arithmetic operations, read_real beside strtod
// and write_real beside snprintf. Each benchmark goes through a table of
// 1024 operands of the kinds the program meets (Julian Dates, days and
// their fractions, small whole numbers); the items per second count single
// operations. The plain benchmarks measure independent operations (the
// throughput); the *_chain ones feed each result into the next operation
// (the latency), as the calendar conversion does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "numeric/decimal.h"
#include "numeric/real.h"

namespace {

using varkon::real;

constexpr varkon::location here{0x0004, 0x0040};
constexpr std::size_t table_size = 1024;

// Exact: the exact decimal of a real of 40 bits reads as that value.
double to_double(real x) { return std::strtod(varkon::exact_decimal(x).c_str(), nullptr); }

struct operand_table {
    std::vector<real> a, b;
    std::vector<double> x, y;
    std::vector<std::string> texts;
    std::vector<real> steps;  // factors from 0.5 to 2, either sign, for chains
    std::vector<double> steps_double;
};

const operand_table& table() {
    static const operand_table t = [] {
        operand_table t;
        std::mt19937_64 random(42);
        for (std::size_t i = 0; i < table_size; ++i) {
            // Julian Dates with four decimals, and their fractions alone,
            // against the constants of the calendar conversion and small
            // whole numbers.
            const std::int64_t days = 2400000 + static_cast<std::int64_t>(random() % 100000);
            const std::int64_t tenths_of_thousandths = static_cast<std::int64_t>(random() % 10000);
            char text[32];
            std::snprintf(text, sizeof text, "%lld.%04lld", static_cast<long long>(days),
                          static_cast<long long>(tenths_of_thousandths));
            t.texts.push_back(i % 4 == 3 ? std::string(text + 7)
                                         : std::string(text));  // some ".dddd"
            std::uint16_t code = 0;
            real a = varkon::read_real(t.texts.back(), code);
            real b;
            switch (i % 4) {
                case 0:
                    b = varkon::read_real("365.25", code);
                    break;
                case 1:
                    b = varkon::read_real("30.6001", code);
                    break;
                case 2:
                    b = varkon::integer_to_real(static_cast<std::int32_t>(1 + random() % 1000));
                    break;
                default:
                    b = varkon::read_real("0.5", code);
                    break;
            }
            if (i % 2) std::swap(a, b);
            t.a.push_back(a);
            t.b.push_back(b);
            t.x.push_back(to_double(a));
            t.y.push_back(to_double(b));
            // 1 to 2 in steps of 2^-30, halved or not, either sign.
            constexpr std::int32_t one = std::int32_t{1} << 30;
            const auto sign = (random() & 1) != 0 ? -1 : 1;
            const std::int32_t steps = sign * (one + static_cast<std::int32_t>(random() % one));
            real step =
                varkon::divide(varkon::integer_to_real(steps), varkon::integer_to_real(one), here);
            if (random() % 2 != 0) step = varkon::multiply(step, varkon::exact_real(1, -1), here);
            t.steps.push_back(step);
            t.steps_double.push_back(to_double(step));
        }
        return t;
    }();
    return t;
}

template <typename operation>
void run_real(benchmark::State& state, operation op) {
    const operand_table& t = table();
    for (auto _ : state) {
        for (std::size_t i = 0; i < table_size; ++i) benchmark::DoNotOptimize(op(t.a[i], t.b[i]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * table_size));
}

template <typename operation>
void run_double(benchmark::State& state, operation op) {
    const operand_table& t = table();
    for (auto _ : state) {
        for (std::size_t i = 0; i < table_size; ++i) benchmark::DoNotOptimize(op(t.x[i], t.y[i]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * table_size));
}

// A chain of dependent operations, as in the calendar conversion: each
// result is the next operand, so the time is the latency of one operation.
template <typename operation>
void chain_real(benchmark::State& state, operation op) {
    const operand_table& t = table();
    for (auto _ : state) {
        real v = t.a[0];
        for (const real& step : t.steps) v = op(v, step);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * table_size));
}

template <typename operation>
void chain_double(benchmark::State& state, operation op) {
    const operand_table& t = table();
    for (auto _ : state) {
        double v = t.x[0];
        for (const double step : t.steps_double) v = op(v, step);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * table_size));
}

void real_add_chain(benchmark::State& s) {
    chain_real(s, [](real a, real b) { return varkon::add(a, b, here); });
}
void double_add_chain(benchmark::State& s) {
    chain_double(s, [](double a, double b) { return a + b; });
}
void real_multiply_chain(benchmark::State& s) {
    chain_real(s, [](real a, real b) { return varkon::multiply(a, b, here); });
}
void double_multiply_chain(benchmark::State& s) {
    chain_double(s, [](double a, double b) { return a * b; });
}
void real_divide_chain(benchmark::State& s) {
    chain_real(s, [](real a, real b) { return varkon::divide(a, b, here); });
}
void double_divide_chain(benchmark::State& s) {
    chain_double(s, [](double a, double b) { return a / b; });
}

void real_add(benchmark::State& s) {
    run_real(s, [](real a, real b) { return varkon::add(a, b, here); });
}
void double_add(benchmark::State& s) {
    run_double(s, [](double a, double b) { return a + b; });
}
void real_subtract(benchmark::State& s) {
    run_real(s, [](real a, real b) { return varkon::subtract(a, b, here); });
}
void double_subtract(benchmark::State& s) {
    run_double(s, [](double a, double b) { return a - b; });
}
void real_multiply(benchmark::State& s) {
    run_real(s, [](real a, real b) { return varkon::multiply(a, b, here); });
}
void double_multiply(benchmark::State& s) {
    run_double(s, [](double a, double b) { return a * b; });
}
void real_divide(benchmark::State& s) {
    run_real(s, [](real a, real b) { return varkon::divide(a, b, here); });
}
void double_divide(benchmark::State& s) {
    run_double(s, [](double a, double b) { return a / b; });
}

void read_real(benchmark::State& state) {
    const operand_table& t = table();
    for (auto _ : state) {
        for (const std::string& text : t.texts) {
            std::uint16_t code = 0;
            benchmark::DoNotOptimize(varkon::read_real(text, code));
            benchmark::DoNotOptimize(code);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * table_size));
}

void strtod_read(benchmark::State& state) {
    const operand_table& t = table();
    for (auto _ : state) {
        for (const std::string& text : t.texts) {
            char* end = nullptr;
            benchmark::DoNotOptimize(std::strtod(text.c_str(), &end));
            benchmark::DoNotOptimize(end);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * table_size));
}

// The day written as the result line does: width 5, three decimals; and the
// whole numbers: width 4, no decimals.
void write_real(benchmark::State& state) {
    const operand_table& t = table();
    const int decimals = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (std::size_t i = 0; i < table_size; ++i) {
            const real day =
                decimals == 0 ? varkon::whole_part(t.a[i]) : varkon::fraction_part(t.a[i]);
            benchmark::DoNotOptimize(varkon::write_real(day, decimals == 0 ? 4 : 5,
                                                        static_cast<std::int16_t>(decimals)));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * table_size));
}

void snprintf_write(benchmark::State& state) {
    const operand_table& t = table();
    const int decimals = static_cast<int>(state.range(0));
    char text[64];
    for (auto _ : state) {
        for (std::size_t i = 0; i < table_size; ++i) {
            double whole = 0;
            const double fraction = std::modf(t.x[i], &whole);
            benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%*.*f",
                                                   decimals == 0 ? 4 : 5, decimals,
                                                   decimals == 0 ? whole : fraction));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * table_size));
}

}  // namespace

BENCHMARK(real_add);
BENCHMARK(double_add);
BENCHMARK(real_subtract);
BENCHMARK(double_subtract);
BENCHMARK(real_multiply);
BENCHMARK(double_multiply);
BENCHMARK(real_divide);
BENCHMARK(double_divide);
BENCHMARK(real_add_chain);
BENCHMARK(double_add_chain);
BENCHMARK(real_multiply_chain);
BENCHMARK(double_multiply_chain);
BENCHMARK(real_divide_chain);
BENCHMARK(double_divide_chain);
BENCHMARK(read_real);
BENCHMARK(strtod_read);
BENCHMARK(write_real)->Arg(0)->Arg(3);
BENCHMARK(snprintf_write)->Arg(0)->Arg(3);
