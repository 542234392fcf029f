#pragma once
// Incomplete-Cholesky preconditioner of the minimiser (limited-memory factorisation in the
// manner of Lin and More) and a text dump of sparse matrices.

#include <iosfwd>
#include <utility>
#include <vector>

// A symmetric matrix supplied by the evaluation-with-Hessian callback, with its incomplete
// factor. The callback fills the input part; the minimiser owns the rest.
//
// Input, one-based compressed columns of the strictly lower triangle plus the diagonal:
//   n                 number of rows and columns (set by the minimiser; keep it)
//   nnz               entries strictly below the diagonal
//   values[k]         entry k, stored column by column
//   rowIndex[k]       its row, 1..n, greater than its column
//   colStart[j]       1 + offset of column j's first entry (n + 1 values; colStart[0] = 1,
//                     colStart[n] = nnz + 1)
//   diagonal[j]       the n diagonal entries
struct SparseHessian
{
    explicit SparseHessian(int size = 0) { reset(size); }
    // An empty n x n matrix (all diagonal entries 0, nothing below the diagonal).
    void reset(int size);
    // True when the input part is consistent and every value is finite.
    bool valid() const;

    int n = 0;
    int nnz = 0;
    std::vector<double> values;
    std::vector<int> rowIndex;
    std::vector<int> colStart;
    std::vector<double> diagonal;

    // Incomplete factor L (lower triangular, L L^T ~ the matrix), zero-based compressed
    // columns of its strictly lower part plus its diagonal.
    std::vector<double> factorValues;
    std::vector<int> factorRow;
    std::vector<int> factorStart;
    std::vector<double> factorDiagonal;
    double shift = 0.0; // diagonal shift of the scaled matrix the factor was taken of

    // Work arrays of the factorisation.
    std::vector<double> scaling;
    std::vector<double> work;
    std::vector<int> mark;
    std::vector<std::vector<std::pair<int, int>>> rowLists; // per row: (column, position) in the factor
};

// Factors the input part of h into h's factor, keeping per column the entries of the input
// column plus `fill` more (the largest in magnitude). Shifts the diagonal when needed so the
// factorisation does not break down. Returns false when h is not valid.
bool incompleteCholesky(SparseHessian& h, int fill);
// In place: q = L^-1 q and q = L^-T q with the factor of h.
void solveWithFactor(const SparseHessian& h, double* q);
void solveWithFactorTransposed(const SparseHessian& h, double* q);

// A general sparse matrix for printing.
enum SparseStorage { SPARSE_CCS = 0, SPARSE_CRS = 1, SPARSE_TRIPLETS = 2 };

struct SparseMatrix
{
    int rows = 0;
    int cols = 0;
    SparseStorage storage = SPARSE_CCS;
    // Index base of the stored indices: 1 when false (printed less one), 0 when true.
    bool zeroBased = true;
    std::vector<double> values;
    std::vector<int> rowIndex; // CCS and triplets
    std::vector<int> colIndex; // CRS and triplets
    std::vector<int> offsets;  // CCS: cols + 1 column starts; CRS: rows + 1 row starts
};

// Writes the matrix as text: a header with its size and entry count, then one
// "row column value" line per stored entry, indices counted from 0.
void printSparseMatrix(std::ostream& out, const SparseMatrix* matrix);
