/*
 * Builds and applies an incomplete Cholesky preconditioner for a sparse symmetric matrix held in
 * SparseHessian as a diagonal plus a strict lower triangle in one-based compressed columns. reset
 * sizes and empties the input and leaves a factor that solves as the identity; the caller fills
 * the input, then incompleteCholesky checks it with valid, scales it, searches for a diagonal
 * shift under which factorScaled succeeds and unscales the result. solveWithFactor followed by
 * solveWithFactorTransposed then applies the inverse of L L^T to a vector in place.
 * printSparseMatrix writes a separate SparseMatrix in triplet, column or row storage as zero-based
 * lines.
 */
#include "optimization/lbfgs/Preconditioner.h"

#include <algorithm>
#include <cmath>
#include <ostream>

void SparseHessian::reset(int size)
{
    // A negative size counts as zero; every colStart entry is 1 because input offsets are
    // one-based, so each column starts empty.
    n = std::max(size, 0);
    nnz = 0;
    values.clear();
    rowIndex.clear();
    colStart.assign(size_t(n) + 1, 1);
    diagonal.assign(size_t(n), 0.0);
    factorValues.clear();
    factorRow.clear();
    factorStart.assign(size_t(n) + 1, 0);
    // With no factor entries and a unit diagonal, the two solves leave q unchanged until a
    // factorisation succeeds.
    factorDiagonal.assign(size_t(n), 1.0);
    shift = 0.0;
}

bool SparseHessian::valid() const
{
    if (n < 0 || nnz < 0 || colStart.size() != size_t(n) + 1 || diagonal.size() != size_t(n) ||
        values.size() != size_t(nnz) || rowIndex.size() != size_t(nnz))
        return false;
    // The first column starts at offset 1 and the last ends at nnz + 1.
    if (colStart[0] != 1 || colStart[size_t(n)] != nnz + 1)
        return false;
    for (int j = 0; j < n; ++j) {
        if (colStart[size_t(j) + 1] < colStart[size_t(j)] || !std::isfinite(diagonal[size_t(j)]))
            return false;
        for (int k = colStart[size_t(j)] - 1; k < colStart[size_t(j) + 1] - 1; ++k) {
            // Row indices are one-based and strictly below the diagonal: zero-based column j
            // accepts rows j + 2 to n, that is j + 1 to n - 1 zero-based.
            if (rowIndex[size_t(k)] < j + 2 || rowIndex[size_t(k)] > n || !std::isfinite(values[size_t(k)]))
                return false;
        }
    }
    return true;
}

namespace {

// Least positive shift tried after a breakdown; after a success at this shift it is divided by
// 512, at most twice.
constexpr double kInitialMinimumShift = 1e-3;
constexpr double kShiftReduction = 512.0;
constexpr int kMaxShiftReductions = 2;
// Doubling the shift from 1e-3 makes any finite scaled matrix diagonally dominant long
// before this many attempts.
constexpr int kMaxAttempts = 200;

// One incomplete factorisation of the scaled matrix with the given diagonal shift; false on
// breakdown (a pivot that is not positive).
bool factorScaled(SparseHessian& h, int fill, double shift)
{
    const int n = h.n;
    const std::vector<double>& sc = h.scaling;
    h.factorValues.clear();
    h.factorRow.clear();
    h.factorStart.assign(size_t(n) + 1, 0);
    h.factorDiagonal.assign(size_t(n), 0.0);
    // rowLists[i] collects (k, position in factorValues) for each finished column k with a kept
    // entry in row i; mark[i] == j means work[i] already holds a value for column j, so work is
    // never cleared between columns.
    h.rowLists.assign(size_t(n), {});
    h.work.assign(size_t(n), 0.0);
    h.mark.assign(size_t(n), -1);
    std::vector<int> touched;
    touched.reserve(size_t(n));

    for (int j = 0; j < n; ++j) {
        h.factorStart[size_t(j)] = int(h.factorValues.size());
        touched.clear();
        // Diagonal of the scaled, shifted matrix: a_jj * sc_j^2 + shift.
        double d = h.diagonal[size_t(j)] * sc[size_t(j)] * sc[size_t(j)] + shift;
        const int first = h.colStart[size_t(j)] - 1;
        const int last = h.colStart[size_t(j) + 1] - 1;
        for (int k = first; k < last; ++k) {
            const int i = h.rowIndex[size_t(k)] - 1;
            if (h.mark[size_t(i)] != j) {
                h.mark[size_t(i)] = j;
                h.work[size_t(i)] = 0.0;
                touched.push_back(i);
            }
            // Duplicate row entries within one column are summed.
            h.work[size_t(i)] += h.values[size_t(k)] * sc[size_t(i)] * sc[size_t(j)];
        }
        // Left-looking update from the finished columns that have an entry in row j.
        for (const auto& [k, pos] : h.rowLists[size_t(j)]) {
            const double ljk = h.factorValues[size_t(pos)];
            d -= ljk * ljk;
            for (int p = h.factorStart[size_t(k)]; p < h.factorStart[size_t(k) + 1]; ++p) {
                const int i = h.factorRow[size_t(p)];
                // Only rows below j receive updates; the entry in row j itself is L(j, k), already
                // used for the pivot.
                if (i <= j)
                    continue;
                if (h.mark[size_t(i)] != j) {
                    h.mark[size_t(i)] = j;
                    h.work[size_t(i)] = 0.0;
                    touched.push_back(i);
                }
                h.work[size_t(i)] -= h.factorValues[size_t(p)] * ljk;
            }
        }
        // A zero, negative or NaN pivot is a breakdown; the caller retries with a larger shift.
        if (!(d > 0.0))
            return false;
        const double pivot = std::sqrt(d);
        h.factorDiagonal[size_t(j)] = pivot;
        for (int i : touched)
            h.work[size_t(i)] /= pivot;

        // A column keeps its input entry count plus fill: 3 input entries and fill 15 keep at most
        // 18, the largest in magnitude, ties going to the lower row.
        const size_t keep = size_t(last - first) + size_t(std::max(fill, 0));
        auto larger = [&h](int a, int b) {
            const double fa = std::fabs(h.work[size_t(a)]);
            const double fb = std::fabs(h.work[size_t(b)]);
            return fa > fb || (fa == fb && a < b);
        };
        if (touched.size() > keep) {
            std::nth_element(touched.begin(), touched.begin() + std::ptrdiff_t(keep), touched.end(), larger);
            touched.resize(keep);
        }
        // Sorting restores ascending row order within the factor column after nth_element.
        std::sort(touched.begin(), touched.end());
        for (int i : touched) {
            // Exact zeros are not stored.
            if (h.work[size_t(i)] == 0.0)
                continue;
            // Registering (j, position) in rowLists[i] lets column i later find L(i, j) without a
            // search; since j only grows, each list is ordered by column.
            h.rowLists[size_t(i)].emplace_back(j, int(h.factorValues.size()));
            h.factorRow.push_back(i);
            h.factorValues.push_back(h.work[size_t(i)]);
        }
    }
    h.factorStart[size_t(n)] = int(h.factorValues.size());
    return true;
}

} // namespace

bool incompleteCholesky(SparseHessian& h, int fill)
{
    if (!h.valid())
        return false;
    const int n = h.n;

    // Scale by the inverse square roots of the column norms of the whole symmetric matrix.
    h.scaling.assign(size_t(n), 0.0);
    // Squared column norms of the whole symmetric matrix: the diagonal squared plus each stored
    // off-diagonal entry, counted in its own column and in the column of its row.
    for (int j = 0; j < n; ++j)
        h.scaling[size_t(j)] = h.diagonal[size_t(j)] * h.diagonal[size_t(j)];
    for (int j = 0; j < n; ++j) {
        for (int k = h.colStart[size_t(j)] - 1; k < h.colStart[size_t(j) + 1] - 1; ++k) {
            const double v = h.values[size_t(k)];
            h.scaling[size_t(j)] += v * v;
            h.scaling[size_t(h.rowIndex[size_t(k)] - 1)] += v * v;
        }
    }
    double smallestDiagonal = 0.0;
    for (int j = 0; j < n; ++j) {
        const double norm = std::sqrt(h.scaling[size_t(j)]);
        // The factor 1 / sqrt(norm) turns a_ij into a_ij / sqrt(norm_i * norm_j); a column whose
        // only entry is a diagonal 4 has norm 4, factor 0.5 and scaled diagonal 1, and an all-zero
        // column keeps factor 1.
        h.scaling[size_t(j)] = norm > 0.0 ? 1.0 / std::sqrt(norm) : 1.0;
        const double scaled = h.diagonal[size_t(j)] * h.scaling[size_t(j)] * h.scaling[size_t(j)];
        smallestDiagonal = j == 0 ? scaled : std::min(smallestDiagonal, scaled);
    }

    double minimumShift = kInitialMinimumShift;
    // No shift when every scaled diagonal is positive; otherwise start high enough to lift the
    // smallest one to zero, and at least 1e-3.
    double shift = smallestDiagonal > 0.0 ? 0.0 : std::max(-smallestDiagonal, minimumShift);
    int reductions = 0;
    bool factored = false;
    // A breakdown at 0 moves to 1e-3; success there retries at 1e-3 / 512 = 1.953125e-6, and
    // success again retries once more at a further 512th. A breakdown after a reduction doubles
    // the shift, and the next success is kept because the shift no longer equals the minimum; a
    // success with no shift is kept at once.
    for (int attempt = 0; attempt < kMaxAttempts && !factored; ++attempt) {
        if (!factorScaled(h, fill, shift)) {
            shift = std::max(2.0 * shift, minimumShift);
        } else if (shift == minimumShift && reductions < kMaxShiftReductions) {
            // The least shift worked: try a smaller one, the factor then stays closer to the matrix.
            minimumShift /= kShiftReduction;
            shift = minimumShift;
            ++reductions;
        } else {
            factored = true;
        }
    }
    if (!factored)
        return false;
    // The recorded shift is the one added to the scaled matrix.
    h.shift = shift;

    // Back to the unscaled matrix: L <- D^-1 L.
    for (int j = 0; j < n; ++j) {
        h.factorDiagonal[size_t(j)] /= h.scaling[size_t(j)];
        for (int p = h.factorStart[size_t(j)]; p < h.factorStart[size_t(j) + 1]; ++p)
            h.factorValues[size_t(p)] /= h.scaling[size_t(h.factorRow[size_t(p)])];
    }
    return true;
}

// Forward substitution solving L y = q in place, column by column: each solved q[j], times the
// column's entries, is subtracted from the rows below.
void solveWithFactor(const SparseHessian& h, double* q)
{
    for (int j = 0; j < h.n; ++j) {
        q[j] /= h.factorDiagonal[size_t(j)];
        const double qj = q[j];
        for (int p = h.factorStart[size_t(j)]; p < h.factorStart[size_t(j) + 1]; ++p)
            q[h.factorRow[size_t(p)]] -= h.factorValues[size_t(p)] * qj;
    }
}

// Backward substitution solving L^T z = q in place, reading column j of L as row j of L^T; run
// after solveWithFactor it gives z = (L L^T)^-1 q.
void solveWithFactorTransposed(const SparseHessian& h, double* q)
{
    for (int j = h.n - 1; j >= 0; --j) {
        double sum = q[j];
        for (int p = h.factorStart[size_t(j)]; p < h.factorStart[size_t(j) + 1]; ++p)
            sum -= h.factorValues[size_t(p)] * q[h.factorRow[size_t(p)]];
        q[j] = sum / h.factorDiagonal[size_t(j)];
    }
}

void printSparseMatrix(std::ostream& out, const SparseMatrix* matrix)
{
    out.precision(16);
    if (!matrix) {
        out << "the matrix does not exist !" << '\n' << ' ';
        return;
    }
    const SparseMatrix& m = *matrix;
    // Printed indices are zero-based: stored indices have the base subtracted, and compressed
    // outer indices count from 0.
    const int base = m.zeroBased ? 0 : 1;
    const int count = int(m.values.size());
    out << "row :" << m.rows << " col :" << m.cols << " Nonzero: " << count << "\n\n";
    out << "matrix --- (i, j, value)" << "\n\n";
    const std::ios_base::fmtflags flags = out.flags();
    out << std::scientific;
    auto entry = [&](long long i, long long j, double v) { out << i << ' ' << j << ' ' << v << '\n'; };
    // An index position outside its vector reads as 0, so it prints as minus the base instead of
    // reading past the vector.
    auto at = [](const std::vector<int>& v, int k) { return k >= 0 && size_t(k) < v.size() ? v[size_t(k)] : 0; };
    if (m.storage == SPARSE_TRIPLETS) {
        for (int k = 0; k < count; ++k)
            entry(at(m.rowIndex, k) - base, at(m.colIndex, k) - base, m.values[size_t(k)]);
    } else {
        // Any storage other than triplets or column-compressed is walked as row-compressed.
        const bool byColumns = m.storage == SPARSE_CCS;
        const int lines = byColumns ? m.cols : m.rows;
        const std::vector<int>& index = byColumns ? m.rowIndex : m.colIndex;
        // Offsets are clipped to [0, count] and the walk stops when offsets run out, so arrays of
        // mismatched sizes print fewer entries.
        for (int outer = 0; outer < lines && size_t(outer) + 1 < m.offsets.size(); ++outer) {
            const int begin = std::max(m.offsets[size_t(outer)] - base, 0);
            const int end = std::min(m.offsets[size_t(outer) + 1] - base, count);
            for (int k = begin; k < end; ++k) {
                if (byColumns)
                    entry(at(index, k) - base, outer, m.values[size_t(k)]);
                else
                    entry(outer, at(index, k) - base, m.values[size_t(k)]);
            }
        }
    }
    // Only the format flags are restored; the precision of 16 stays set on the stream.
    out.flags(flags);
}
