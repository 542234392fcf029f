// The incomplete-Cholesky preconditioner and the sparse matrix dump.

#include "TestSupport.h"

#include "optimization/lbfgs/Preconditioner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// A dense symmetric matrix turned into the lower-triangle input of a SparseHessian.
using Dense = std::vector<std::vector<double>>;

// Stores the strictly lower triangle column by column with one-based row indices and column
// starts, and the diagonal apart; for [[2,-1,0],[-1,2,-1],[0,-1,2]] this gives values (-1,-1),
// rowIndex (2,3), colStart (1,2,3,3) and nnz 2.
SparseHessian fromDense(const Dense& a)
{
    const int n = int(a.size());
    SparseHessian h(n);
    // Cleared so the push_backs start from empty whatever SparseHessian(n) put there.
    h.values.clear();
    h.rowIndex.clear();
    for (int j = 0; j < n; ++j) {
        h.diagonal[size_t(j)] = a[size_t(j)][size_t(j)];
        h.colStart[size_t(j)] = int(h.values.size()) + 1;
        for (int i = j + 1; i < n; ++i) {
            // Zero entries are left out, so only real couplings appear in the sparse input.
            if (a[size_t(i)][size_t(j)] != 0.0) {
                h.values.push_back(a[size_t(i)][size_t(j)]);
                h.rowIndex.push_back(i + 1);
            }
        }
    }
    h.nnz = int(h.values.size());
    // The extra last start closes the final column, so every column j spans colStart[j] to
    // colStart[j+1].
    h.colStart[size_t(n)] = h.nnz + 1;
    return h;
}

// 2-D five-point Laplacian on a side x side grid plus `extra` on the diagonal.
Dense laplacian(int side, double extra)
{
    // Node (r, c) is row r*side + c; a side of 4 gives a 16 by 16 matrix with 4 + extra on the
    // diagonal.
    const int n = side * side;
    Dense a(size_t(n), std::vector<double>(size_t(n), 0.0));
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            const int i = r * side + c;
            a[size_t(i)][size_t(i)] = 4.0 + extra;
            if (c + 1 < side)
                a[size_t(i)][size_t(i + 1)] = a[size_t(i + 1)][size_t(i)] = -1.0;
            if (r + 1 < side)
                a[size_t(i)][size_t(i + side)] = a[size_t(i + side)][size_t(i)] = -1.0;
        }
    }
    return a;
}

// z = (L L^T)^-1 b with the factor of h.
std::vector<double> applyInverse(const SparseHessian& h, std::vector<double> b)
{
    // The forward solve with L then the one with L transposed apply (L L^T)^-1; b is taken by
    // value so the caller's vector stays unchanged.
    solveWithFactor(h, b.data());
    solveWithFactorTransposed(h, b.data());
    return b;
}

// Largest absolute entry of A z - b; 0 when z solves A z = b exactly.
double residual(const Dense& a, const std::vector<double>& z, const std::vector<double>& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        double s = -b[i];
        for (size_t j = 0; j < a.size(); ++j)
            s += a[i][j] * z[j];
        worst = std::max(worst, std::fabs(s));
    }
    return worst;
}

// Entries cos(1 + i), a fixed vector that differs from row to row.
std::vector<double> rightHandSide(int n)
{
    std::vector<double> b;
    for (int i = 0; i < n; ++i)
        b.push_back(std::cos(1.0 + i));
    return b;
}

double dot(const std::vector<double>& a, const std::vector<double>& b)
{
    double s = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        s += a[i] * b[i];
    return s;
}

} // namespace

TEST(Preconditioner, EnoughFillGivesTheExactFactor)
{
    struct Case
    {
        const char* what;
        Dense a;
        int fill;
    };
    Dense tridiagonal(8, std::vector<double>(8, 0.0));
    for (int i = 0; i < 8; ++i) {
        // The diagonal 2 + i exceeds the two neighbours in each row, so the matrix is positive
        // definite and needs no shift.
        tridiagonal[size_t(i)][size_t(i)] = 2.0 + i;
        if (i + 1 < 8)
            tridiagonal[size_t(i)][size_t(i + 1)] = tridiagonal[size_t(i + 1)][size_t(i)] = -1.0 - 0.1 * i;
    }
    const Case cases[] = {
        {"tridiagonal, no fill needed", tridiagonal, 0},
        {"grid, full fill", laplacian(4, 0.0), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SparseHessian h = fromDense(c.a);
        // The tridiagonal factor creates no fill, and 16 entries per column covers the whole grid
        // factor, so both factors are exact.
        ASSERT_TRUE(incompleteCholesky(h, c.fill));
        // A shift of 0 shows no diagonal shift was added.
        EXPECT_EQ(h.shift, 0.0);
        const std::vector<double> b = rightHandSide(h.n);
        EXPECT_LE(residual(c.a, applyInverse(h, b), b), 1e-12);
    }
}

TEST(Preconditioner, LimitedFillKeepsTheLargestEntriesPerColumn)
{
    const Dense a = laplacian(5, 0.0);
    SparseHessian h = fromDense(a);
    const int fill = 1;
    ASSERT_TRUE(incompleteCholesky(h, fill));
    for (int j = 0; j < h.n; ++j) {
        const int input = h.colStart[size_t(j) + 1] - h.colStart[size_t(j)];
        // Each factor column holds at most its input entries plus the allowed fill.
        EXPECT_LE(h.factorStart[size_t(j) + 1] - h.factorStart[size_t(j)], input + fill) << "column " << j;
    }
    // An approximation, but a positive definite one.
    const std::vector<double> b = rightHandSide(h.n);
    const std::vector<double> z = applyInverse(h, b);
    // The residual must be large enough to show the factor is not exact, yet below 1.
    EXPECT_GT(residual(a, z, b), 1e-6);
    EXPECT_LT(residual(a, z, b), 1.0);
    // b^T z > 0 is what a positive definite approximate inverse gives.
    EXPECT_GT(dot(b, z), 0.0);
}

TEST(Preconditioner, IndefiniteMatrixIsShiftedIntoAPositiveDefiniteFactor)
{
    // The second matrix has eigenvalues 3 and -1, and its second pivot 1 - 4 = -3 fails although
    // both diagonal entries are positive.
    const Dense cases[] = {
        {{1.0, 0.5, 0.0}, {0.5, -2.0, 0.3}, {0.0, 0.3, 3.0}}, // a negative pivot
        {{1.0, 2.0}, {2.0, 1.0}},                              // positive diagonal, breakdown later
        {{0.0, 0.0}, {0.0, 0.0}},                              // zero matrix
    };
    for (const Dense& a : cases) {
        SparseHessian h = fromDense(a);
        ASSERT_TRUE(incompleteCholesky(h, 5));
        // Each case needs a positive shift, and the shifted factor diagonal must be finite and
        // positive.
        EXPECT_GT(h.shift, 0.0);
        for (double d : h.factorDiagonal)
            EXPECT_TRUE(std::isfinite(d) && d > 0.0);
        const std::vector<double> b = rightHandSide(h.n);
        const std::vector<double> z = applyInverse(h, b);
        EXPECT_GT(dot(b, z), 0.0);
    }
}

TEST(Preconditioner, InconsistentInputIsRefused)
{
    // The base matrix uses one-based rows 2 and 3 and colStart (1,2,3,3).
    auto base = [] { return fromDense({{2.0, -1.0, 0.0}, {-1.0, 2.0, -1.0}, {0.0, -1.0, 2.0}}); };
    struct Case
    {
        const char* what;
        void (*spoil)(SparseHessian&);
    };
    // Column 1's entry moved to row 1 is the diagonal, row 4 is past n = 3, colStart is made to
    // decrease, nnz disagrees with the two stored values, and the diagonal is one short.
    const Case cases[] = {
        {"entry on the diagonal", [](SparseHessian& h) { h.rowIndex[0] = 1; }},
        {"row past the end", [](SparseHessian& h) { h.rowIndex[1] = 4; }},
        {"column starts out of order", [](SparseHessian& h) { h.colStart[1] = 3; h.colStart[2] = 2; }},
        {"wrong count", [](SparseHessian& h) { h.nnz = 1; }},
        {"missing diagonal", [](SparseHessian& h) { h.diagonal.pop_back(); }},
        {"NaN value", [](SparseHessian& h) { h.values[0] = NAN; }},
        {"infinite diagonal", [](SparseHessian& h) { h.diagonal[2] = INFINITY; }},
    };
    // The untouched matrix is valid, so each refusal below comes from its single change.
    ASSERT_TRUE(base().valid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SparseHessian h = base();
        c.spoil(h);
        EXPECT_FALSE(h.valid());
        // Invalid input must also make the factorisation return false.
        EXPECT_FALSE(incompleteCholesky(h, 2));
    }
}

TEST(Preconditioner, PrintSparseMatrix)
{
    struct Case
    {
        const char* what;
        SparseMatrix m;
        bool present;
        std::string entries;
    };
    SparseMatrix ccs;
    ccs.rows = 3;
    ccs.cols = 2;
    ccs.storage = SPARSE_CCS;
    ccs.zeroBased = false;
    ccs.values = {1.5, -2.0, 0.25};
    ccs.rowIndex = {1, 3, 2};
    // One-based offsets: column 0 holds entries 1 and 2 (rows 1 and 3), column 1 holds entry 3
    // (row 2).
    ccs.offsets = {1, 3, 4};
    SparseMatrix crs;
    crs.rows = 2;
    crs.cols = 3;
    crs.storage = SPARSE_CRS;
    crs.values = {1.5, -2.0, 0.25};
    crs.colIndex = {0, 2, 1};
    crs.offsets = {0, 2, 3};
    // Copies crs and replaces its indices; the offsets left from crs are carried along.
    SparseMatrix triplets = crs;
    triplets.storage = SPARSE_TRIPLETS;
    triplets.zeroBased = false;
    triplets.rowIndex = {1, 2, 2};
    triplets.colIndex = {3, 1, 2};
    // Whatever the storage or base, entries print as zero-based row, column and value.
    const Case cases[] = {
        {"compressed columns, one-based", ccs, true,
         "0 0 1.5000000000000000e+00\n2 0 -2.0000000000000000e+00\n1 1 2.5000000000000000e-01\n"},
        {"compressed rows, zero-based", crs, true,
         "0 0 1.5000000000000000e+00\n0 2 -2.0000000000000000e+00\n1 1 2.5000000000000000e-01\n"},
        {"triplets, one-based", triplets, true,
         "0 2 1.5000000000000000e+00\n1 0 -2.0000000000000000e+00\n1 1 2.5000000000000000e-01\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        printSparseMatrix(out, &c.m);
        EXPECT_EQ(out.str(), "row :" + std::to_string(c.m.rows) + " col :" + std::to_string(c.m.cols) +
                                 " Nonzero: 3\n\nmatrix --- (i, j, value)\n\n" + c.entries);
        // The stream is left with precision 16 after printing.
        EXPECT_EQ(out.precision(), 16);
    }
    std::ostringstream none;
    // A null matrix prints a fixed notice instead of entries.
    printSparseMatrix(none, nullptr);
    EXPECT_EQ(none.str(), "the matrix does not exist !\n ");
}
