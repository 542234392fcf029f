#pragma once
// One recording of a scalar function for reverse-mode differentiation (ADOL-C underneath).
//
//     AutoDiffRecording recording(n, x);          // opens; x[0..n-1] become the variables
//     const ActiveReal* v = recording.variables(); // in vector order
//     ActiveReal f = ...;                           // ordinary arithmetic on v (ActiveReal.h)
//     AutoDiffResult r = recording.finish(f, g);    // g: n doubles, or null for the value only
//     if (!r.ok()) ...                              // failed evaluation: do not use f or g
//
// finish() closes the recording and, when g is given, runs one reverse sweep over the values
// kept while recording (no second forward pass). A recording is closed by its destructor
// when finish() was not reached (an error thrown by term code), so the next one starts clean.
//
// Recordings stay in memory: the buffers are sized from the number of variables, from the
// caller's estimate of recorded operations and from the largest recording so far. Should a
// recording still outgrow them, the library's spill files are deleted once the gradient is read
// and the next recording is sized to fit (AutoDiffResult::usedDisk tells).
//
// One recording at a time: a recording opened while another is open is refused: its variables
// are constants, its finish() reports a failure, and the open recording is unaffected (the
// refused one's arithmetic lands on it unused).
//
// ADOL-C may throw std::exception from active arithmetic only if a recording cannot be kept in
// memory and its files cannot be written; callers that must not throw catch std::exception
// around the whole recording.

#include "optimization/ActiveReal.h"

#include <cstddef>
#include <string>
#include <vector>

struct AutoDiffResult
{
    enum class Status
    {
        Ok,        // value and gradient are finite and complete
        NonFinite, // a variable, the value or a gradient entry is infinite or not a number
        Failed     // the recording or the reverse sweep failed (see error)
    };

    Status status = Status::Failed;
    double value = 0.0;      // value of the dependent as recorded
    std::string error;       // why it failed (the library's message), empty otherwise
    std::size_t operations = 0; // operations recorded
    bool usedDisk = false;   // the recording outgrew its buffers and was spilled to files

    bool ok() const { return status == Status::Ok; }
};

class AutoDiffRecording
{
public:
    // Opens a recording and registers x[0] ... x[n-1] in this order as the variables.
    // expectedOperations: the caller's estimate of the operations the function records
    // (0: estimate from n); it only sizes buffers.
    AutoDiffRecording(int n, const double* x, std::size_t expectedOperations = 0);
    ~AutoDiffRecording();

    AutoDiffRecording(const AutoDiffRecording&) = delete;
    AutoDiffRecording& operator=(const AutoDiffRecording&) = delete;

    int variableCount() const { return static_cast<int>(variables_->size()); }
    // The active variables, in vector order (variableCount() of them).
    const ActiveReal* variables() const { return variables_->data(); }
    const ActiveReal& operator[](int i) const { return (*variables_)[static_cast<std::size_t>(i)]; }

    // Takes y as the one dependent value and closes the recording. When gradient is not null,
    // writes dy/dx[i] into gradient[i] for every variable (NaN in every entry when the sweep
    // failed). Only the first call does this; later calls report a failure.
    AutoDiffResult finish(const ActiveReal& y, double* gradient);

private:
    void close();
    void removeSpilledTape();

    // Storage kept from one recording to the next (emptied when a recording ends).
    std::vector<ActiveReal>* variables_;
    bool open_ = false;
    bool finished_ = false;
    bool nonFiniteVariable_ = false;
    bool spilled_ = false;
    bool heapOnly_ = false;
    std::size_t operations_ = 0;
    std::string error_;
};
