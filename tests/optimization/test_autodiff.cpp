/*
 * Checks the automatic-differentiation recording: a function is written once as a generic lambda,
 * `both` turns it into an ActiveReal version and a double version, `record` runs the active one
 * inside an AutoDiffRecording, and `finish` returns the value, status and gradient. Results are
 * compared with closed-form gradients, with central differences and with the plain double
 * evaluation of the same code. Further cases cover the order in which variables are registered,
 * recordings too big for their buffers (spilling to disk, files named "ADOLC-" removed
 * afterwards), a recording closed by an exception, refusal of a nested or repeated finish, and
 * NonFinite status for non-finite inputs or results.
 */
#include "TestSupport.h"

#include "optimization/AutoDiff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Status = AutoDiffResult::Status;

// A test function written once for both number types, as term code may be.
struct Function
{
    std::function<ActiveReal(const ActiveReal*)> active;
    std::function<double(const double*)> plain;
};

template <class F>
Function both(F f)
{
    // The same `f` body is instantiated once for each number type, and its result is converted
    // explicitly, so a lambda may return anything convertible to that type.
    return {[f](const ActiveReal* x) { return ActiveReal(f(x)); }, [f](const double* x) { return double(f(x)); }};
}

struct Recorded
{
    AutoDiffResult result;
    std::vector<double> gradient;
};

// The gradient is filled with -12345.0 first, so a test can tell that entries were left alone when
// no gradient is asked for. `estimate` goes straight to the recording's constructor; only
// LargeRecordingStaysInMemory passes a nonzero one.
Recorded record(const Function& f, std::vector<double> x, bool withGradient = true, std::size_t estimate = 0)
{
    Recorded r;
    r.gradient.assign(x.size(), -12345.0);
    AutoDiffRecording recording(static_cast<int>(x.size()), x.data(), estimate);
    ActiveReal y = f.active(recording.variables());
    r.result = recording.finish(y, withGradient ? r.gradient.data() : nullptr);
    return r;
}

// Keeps the entries whose names start with "ADOLC-" (`rfind` at position 0 is a prefix test); the
// tests expect none to be left after `finish` returns.
std::vector<std::string> tapeFilesInWorkingDirectory()
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("ADOLC-", 0) == 0)
            found.push_back(entry.path().filename().string());
    return found;
}

// Sum over k of (x[a] - x[b])^2 for pairs (a, b) = (k mod n, (7k + 3) mod n), `passes` times over
// `pairs` pairs: two operations per pair, gradient known in closed form.
struct PairSum
{
    int n;
    int pairs;
    int passes;

    template <class T>
    T operator()(const T* x) const
    {
        T sum = 0.0;
        for (int p = 0; p < passes; ++p)
            for (int k = 0; k < pairs; ++k) {
                T d = x[k % n] - x[(7 * k + 3) % n];
                sum += d * d;
            }
        return sum;
    }

    // For each pair, d(d^2)/dx[a] is 2d and d(d^2)/dx[b] is -2d, and every pass adds them once
    // more, hence the factor `passes`. Example with n = 2000: k = 0 pairs x[0] with x[3]. If a
    // equals b, the two updates cancel, which matches d being zero.
    std::vector<double> gradient(const std::vector<double>& x) const
    {
        std::vector<double> g(x.size(), 0.0);
        for (int k = 0; k < pairs; ++k) {
            const int a = k % n, b = (7 * k + 3) % n;
            g[a] += 2.0 * passes * (x[a] - x[b]);
            g[b] -= 2.0 * passes * (x[a] - x[b]);
        }
        return g;
    }
};

std::vector<double> ramp(int n)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = std::sin(0.37 * i) + 0.01 * i;
    return x;
}

} // namespace

TEST(AutoDiff, GradientsMatchAnalyticValuesAndCentralDifferences)
{
    struct Case
    {
        const char* name;
        Function f;
        std::vector<double> x;
        std::vector<double> expected;
        bool finiteDifferences; // false where the function has a kink or a floor at x
    };
    using std::cos;
    using std::exp;
    using std::fabs;
    using std::sin;
    using std::sqrt;
    // Each taken at two points, one on either side of its branch or floor.
    const Function branch = both([](auto x) {
        using T = std::decay_t<decltype(x[0])>;
        // Only the side chosen on the values is recorded: at (2, 1) the gradient is 2*x[0] = 4 for
        // x[0] and 0 for x[1]; at (1, 2) it is 3*x[1]^2 = 12 for x[1].
        return x[0] > x[1] ? T(x[0] * x[0]) : T(x[1] * x[1] * x[1]);
    });
    const Function floored = both([](auto x) {
        using T = std::decay_t<decltype(x[0])>;
        T d2 = (x[0] - x[1]) * (x[0] - x[1]);
        // The test reads a plain value, so a d2 clamped to 1e-16 is a constant. At (0.7, 0.7) only
        // `+ x[0]` contributes, giving {1, 0}. At (0.7, 0.2) the square root is |d| with d = 0.5,
        // giving {1 + 1, -1}.
        if (1e-16 > valueOf(d2))
            d2 = 1e-16;
        return T(sqrt(d2) + x[0]);
    });
    const Case cases[] = {
        {"product and quotient", both([](auto x) { return x[0] * x[1] + x[0] / x[1] - 3.0; }), {1.5, -0.7},
         {-0.7 + 1 / -0.7, 1.5 - 1.5 / 0.49}, true},
        {"distance", both([](auto x) { return sqrt(x[0] * x[0] + x[1] * x[1]); }), {3, 4}, {0.6, 0.8}, true},
        {"exp, sin and cos", both([](auto x) { return exp(x[0]) * sin(x[1]) + cos(x[0] * x[1]); }), {0.3, 1.1},
         {exp(0.3) * sin(1.1) - 1.1 * sin(0.33), exp(0.3) * cos(1.1) - 0.3 * sin(0.33)}, true},
        {"fabs, negative side", both([](auto x) { return fabs(x[0] - 2.0 * x[1]); }), {1, 2}, {-1, 2}, true},
        {"fabs, positive side", both([](auto x) { return fabs(x[0] - 2.0 * x[1]); }), {3, 1}, {1, -2}, true},
        {"fabs at zero has derivative 0", both([](auto x) { return fabs(x[0]); }), {0}, {0}, false},
        {"edge length against an expected length",
         both([](auto x) {
             using T = std::decay_t<decltype(x[0])>;
             // At (0, 0, 1.5, 2): dx = -1.5, dy = -2, the length is 2.5 and l = 1.5, so the
             // gradient for x[0] is 2*l*dx/2.5 = -1.8, for x[1] it is -2.4, and the other end gets
             // the opposite signs.
             T dx = x[0] - x[2], dy = x[1] - x[3];
             T l = sqrt(dx * dx + dy * dy) - 1.0;
             return T(l * l);
         }),
         {0, 0, 1.5, 2},
         {-1.8, -2.4, 1.8, 2.4},
         true},
        {"compound assignments and constants",
         both([](auto x) {
             using T = std::decay_t<decltype(x[0])>;
             // At (2, 4) s runs 2, 8, 10, 2, 0.5. As a function, s = (x0*x1 + x0 - 2*x1)/x1, so
             // ds/dx0 = 1.25. The expected entry -3*1.25 + 1 adds the 1 from `- -x[0]`.
             T s = x[0];
             s *= x[1];
             s += x[0];
             s -= 2.0 * x[1];
             s /= x[1];
             return T((2.0 - s) * 3.0 + 1.0 / x[1] - -x[0]);
         }),
         {2, 4},
         {-3 * 1.25 + 1, -3 * -0.125 - 1.0 / 16},
         true},
        {"branch taken on values, first side", branch, {2, 1}, {4, 0}, true},
        {"branch taken on values, second side", branch, {1, 2}, {0, 12}, true},
        {"a floor passes no derivative", floored, {0.7, 0.7}, {1, 0}, false},
        {"the same floor not reached", floored, {0.7, 0.2}, {2, -1}, true},
        {"a value taken without derivative", both([](auto x) { return x[0] * withoutDerivative(x[0]); }), {3}, {3},
         false},
        {"sqrt at zero has derivative 0", both([](auto x) { return sqrt(x[0]); }), {0}, {0}, false},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Recorded r = record(c.f, c.x);
        ASSERT_EQ(r.result.status, Status::Ok) << r.result.error;
        EXPECT_NEAR(r.result.value, c.f.plain(c.x.data()), 1e-12);
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            EXPECT_NEAR(r.gradient[i], c.expected[i], 1e-9) << "entry " << i;
            if (!c.finiteDifferences)
                continue;
            // The step grows with |x[i]| and is never below 1e-6; the central difference errs by
            // O(h^2), well under the 1e-6 tolerance.
            const double h = 1e-6 * std::max(1.0, std::fabs(c.x[i]));
            std::vector<double> up = c.x, down = c.x;
            up[i] += h;
            down[i] -= h;
            EXPECT_NEAR(r.gradient[i], (c.f.plain(up.data()) - c.f.plain(down.data())) / (2 * h), 1e-6)
                << "entry " << i;
        }
    }
}

TEST(AutoDiff, VariablesAreRegisteredInVectorOrder)
{
    const std::vector<double> x = {0.5, -1, 2, 7, -3.25, 0, 11};
    std::vector<double> g(x.size());
    // `recording[i]` and `variables()[i]` must name the same i-th variable. The function is the
    // sum of (i+1)/2 * x_i^2, so entry i of the gradient is (i+1)*x[i], which shows that
    // registration follows the vector's order.
    AutoDiffRecording recording(static_cast<int>(x.size()), x.data());
    ASSERT_EQ(recording.variableCount(), 7);
    ActiveReal f = 0.0;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(valueOf(recording[i]), x[i]);
        f += (i + 1.0) * recording.variables()[i] * recording[i] * 0.5;
    }
    const AutoDiffResult r = recording.finish(f, g.data());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_GT(r.operations, 0u);
    EXPECT_FALSE(r.usedDisk);
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(g[i], (i + 1.0) * x[i]) << "entry " << i;
}

TEST(AutoDiff, NoVariablesOrNoGradientGivesTheValueOnly)
{
    // Every coordinate fixed: nothing is registered and the value is still computed.
    AutoDiffRecording none(0, nullptr);
    EXPECT_EQ(none.variableCount(), 0);
    // With no variables, the expression is made only of constants, and sqrt(6.25) + 1 = 3.5.
    ActiveReal c = sqrt(ActiveReal(6.25)) + 1.0;
    const AutoDiffResult r0 = none.finish(c, nullptr);
    EXPECT_TRUE(r0.ok()) << r0.error;
    EXPECT_DOUBLE_EQ(r0.value, 3.5);

    const Recorded r1 = record(both([](auto x) { return x[0] * x[1]; }), {3, 5}, false);
    EXPECT_TRUE(r1.result.ok()) << r1.result.error;
    EXPECT_DOUBLE_EQ(r1.result.value, 15);
    EXPECT_EQ(r1.gradient, (std::vector<double>{-12345.0, -12345.0}));
}

TEST(AutoDiff, LargeRecordingStaysInMemory)
{
    // Well past the library's default buffers (2^19 entries) and past our smallest (2^20).
    const PairSum f{2000, 400000, 2};
    const std::vector<double> x = ramp(f.n);
    const std::vector<double> expected = f.gradient(x);

    // 400000 pairs times 2 passes times 2 operations is about 1.6 million operations, past 2^20 =
    // 1048576 and inside the 2,000,000 estimate.
    const Recorded sized = record(both(f), x, true, 2000000);
    ASSERT_TRUE(sized.result.ok()) << sized.result.error;
    EXPECT_GT(sized.result.operations, std::size_t(1) << 20);
    EXPECT_FALSE(sized.result.usedDisk);
    // Without an estimate the next recording is sized from this one.
    const Recorded learned = record(both(f), x);
    ASSERT_TRUE(learned.result.ok()) << learned.result.error;
    EXPECT_FALSE(learned.result.usedDisk);
    EXPECT_TRUE(tapeFilesInWorkingDirectory().empty());
    for (int i = 0; i < f.n; i += 97)
        EXPECT_NEAR(learned.gradient[i], expected[i], 1e-8 * std::max(1.0, std::fabs(expected[i]))) << i;
}

TEST(AutoDiff, OutgrownRecordingLeavesNoFilesAndTheNextOneFits)
{
    // Larger than anything recorded before and without an estimate: the recording outgrows its
    // buffers once; its files are gone when finish returns and the next one fits in memory.
    const PairSum f{2000, 800000, 2};
    const std::vector<double> x = ramp(f.n);
    const std::vector<double> expected = f.gradient(x);

    // 800000 pairs times 2 passes times 2 operations is about 3.2 million operations.
    const Recorded first = record(both(f), x);
    ASSERT_TRUE(first.result.ok()) << first.result.error;
    EXPECT_TRUE(first.result.usedDisk);
    EXPECT_TRUE(tapeFilesInWorkingDirectory().empty());
    const Recorded second = record(both(f), x);
    ASSERT_TRUE(second.result.ok()) << second.result.error;
    EXPECT_FALSE(second.result.usedDisk);
    EXPECT_TRUE(tapeFilesInWorkingDirectory().empty());
    for (int i = 0; i < f.n; i += 97) {
        const double tolerance = 1e-8 * std::max(1.0, std::fabs(expected[i]));
        EXPECT_NEAR(first.gradient[i], expected[i], tolerance) << i;
        EXPECT_NEAR(second.gradient[i], expected[i], tolerance) << i;
    }
}

TEST(AutoDiff, ErrorThrownWhileRecordingClosesTheRecording)
{
    const std::vector<double> x = {2, 3};
    // The recording is destroyed during unwinding without `finish`; the recording at `next`
    // succeeds only if that destruction closed it. For f = x0^2*x1 at (2, 3): value 12, gradient
    // (2*x0*x1, x0^2) = (12, 4).
    EXPECT_THROW(
        {
            AutoDiffRecording recording(2, x.data());
            ActiveReal partial = recording[0] * recording[1];
            if (valueOf(partial) > 0)
                throw std::runtime_error("term failed");
        },
        std::runtime_error);

    std::vector<double> g(2);
    AutoDiffRecording next(2, x.data());
    ActiveReal f = next[0] * next[0] * next[1];
    const AutoDiffResult r = next.finish(f, g.data());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_DOUBLE_EQ(r.value, 12);
    EXPECT_DOUBLE_EQ(g[0], 12);
    EXPECT_DOUBLE_EQ(g[1], 4);
}

TEST(AutoDiff, SecondOpenRecordingOrSecondFinishIsRefused)
{
    const std::vector<double> x = {2, 3};
    std::vector<double> g(2), inner(2);
    AutoDiffRecording outer(2, x.data());
    ActiveReal f = outer[0] * outer[1];
    {
        // A recording opened while `outer` is open can still read its values, but its `finish`
        // fails and fills the gradient with NaN.
        AutoDiffRecording nested(2, x.data());
        EXPECT_EQ(valueOf(nested[1]), 3);
        const AutoDiffResult r = nested.finish(nested[0] + nested[1], inner.data());
        EXPECT_EQ(r.status, Status::Failed);
        EXPECT_FALSE(r.error.empty());
        EXPECT_TRUE(std::isnan(inner[0]) && std::isnan(inner[1]));
    }
    // `outer` keeps recording after the refused nested one: f = x0*x1 + x1 gives (x1, x0 + 1) =
    // (3, 3).
    f += outer[1];
    const AutoDiffResult r = outer.finish(f, g.data());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_DOUBLE_EQ(g[0], 3);
    EXPECT_DOUBLE_EQ(g[1], 3);

    // A second `finish` on the same recording is refused and writes NaN into the gradient.
    const AutoDiffResult again = outer.finish(f, g.data());
    EXPECT_EQ(again.status, Status::Failed);
    EXPECT_TRUE(std::isnan(g[0]));
}

TEST(AutoDiff, NonFiniteVariableValueOrGradientIsAFailedEvaluation)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        Function f;
        std::vector<double> x;
        bool withGradient;
    };
    // Each case fails for a different reason: a NaN input with a constant value, an infinite input
    // the function reads, sqrt(-1), 1/0, exp(1000) overflowing with no gradient asked for, and
    // 1e300*x*1e300 at 1e-300, whose value 1e300 is finite while its derivative 1e600 overflows.
    const Case cases[] = {
        {"variable not a number, value finite",
         both([](auto x) { return std::decay_t<decltype(x[0])>(2.0); }),
         {nan},
         true},
        {"variable infinite", both([](auto x) { return x[1] * 2.0; }), {inf, 1}, true},
        {"value not a number", both([](auto x) { return sqrt(x[0]); }), {-1}, true},
        {"value infinite", both([](auto x) { return 1.0 / x[0]; }), {0}, true},
        {"value infinite, no gradient asked", both([](auto x) { return exp(x[0]); }), {1000}, false},
        {"value finite, gradient infinite", both([](auto x) { return 1e300 * x[0] * 1e300; }), {1e-300}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Recorded r = record(c.f, c.x, c.withGradient);
        EXPECT_EQ(r.result.status, Status::NonFinite);
        EXPECT_FALSE(r.result.ok());
    }
}
