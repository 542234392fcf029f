#pragma once
// A counted array of doubles: a layout (x then y of every entity, in entity-index order) or
// an optimisation vector.

class LayoutArray
{
public:
    // n values, zero until written; no array when n <= 0.
    explicit LayoutArray(int n = 0);
    // n values, each equal to value; no array when n <= 0 (the size stays n).
    LayoutArray(int n, double value);
    LayoutArray(const LayoutArray& other);
    LayoutArray& operator=(const LayoutArray& other);
    ~LayoutArray();

    // Euclidean norm of the values; 0 for an empty array.
    double norm() const;
    // Nothing when n is the size; otherwise n fresh values (no array when n <= 0).
    void resize(int n);

    int size = 0;
    double* values = nullptr;
};

// One recorded layout of a data set's history, keyed by an iteration number.
class HistoricLayout
{
public:
    HistoricLayout(double key, const LayoutArray& coordinates);

    double key = 0.0;
    LayoutArray coordinates;
};
