#include "optimization/AutoDiff.h"

#include <adolc/interfaces.h>
#include <adolc/taping.h>

#include <algorithm>
#include <malloc.h>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <new>
#include <memory>
#include <string>

namespace {

constexpr short kTapeTag = 1;
// Buffers never start below the library's own default (2^19), and a size stays stable between
// evaluations (powers of two), so the allocator hands back the same blocks every time.
constexpr std::size_t kMinimumBuffer = std::size_t(1) << 20;
constexpr std::size_t kMaximumBuffer = std::size_t(1) << 30;
// Without an estimate: a generous count of operations per variable, capped so that a huge
// variable count alone never asks for more memory than a recording of that size could use.
constexpr std::size_t kOperationsPerVariable = 64;
constexpr std::size_t kMaximumGuess = std::size_t(1) << 24;

struct TapeSize
{
    std::size_t operations = 0;
    std::size_t locations = 0;
    std::size_t values = 0;
    std::size_t taylors = 0;
};

// The largest recording so far, entry by entry; the next one is sized to hold it with room.
TapeSize g_largest;
bool g_recordingOpen = false;
bool g_storeConfigured = false;

unsigned bufferSize(std::size_t need)
{
    std::size_t size = kMinimumBuffer;
    while (size < need && size < kMaximumBuffer)
        size *= 2;
    return static_cast<unsigned>(size);
}

std::size_t withRoom(std::size_t used) { return used + used / 4; }

// Single locations suffice (no active vectors) and are cheaper to hand out than blocks. Only
// possible while no active number exists, so it is done before the first recording.
void configureStore()
{
    if (g_storeConfigured)
        return;
    g_storeConfigured = true;
    setStoreManagerType(ADOLC_LOCATION_SINGLETONS);
    // The library allocates its tape and sweep buffers afresh for every recording. Served from
    // the heap and kept there when freed, the same blocks come back to the next evaluation
    // without new pages; mapped and unmapped each time, every evaluation faulted tens of MB in.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

// Blocks of 32 MB and more are mapped whatever the threshold says, and a large set's buffers
// reach that size: while a recording lives (taping and sweep) nothing is mapped, so those blocks
// too come back from the heap. The rest of the program keeps the allocator's usual behaviour.
constexpr int kUsualMappedBlocks = 65536;

void mapLargeBlocks(bool allowed)
{
    mallopt(M_MMAP_MAX, allowed ? kUsualMappedBlocks : 0);
}

} // namespace

namespace {

// Variable lists of ended recordings; a refused recording lives beside an open one, so a stack.
std::vector<std::unique_ptr<std::vector<ActiveReal>>>& variablePool()
{
    static std::vector<std::unique_ptr<std::vector<ActiveReal>>> pool;
    return pool;
}

} // namespace

AutoDiffRecording::AutoDiffRecording(int n, const double* x, std::size_t expectedOperations)
{
    auto& pool = variablePool();
    if (pool.empty()) {
        variables_ = new std::vector<ActiveReal>;
    } else {
        variables_ = pool.back().release();
        pool.pop_back();
    }
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    variables_->reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(x[i]))
            nonFiniteVariable_ = true;

    if (g_recordingOpen) {
        error_ = "a recording is already open";
    } else {
        configureStore();
        mapLargeBlocks(false);
        heapOnly_ = true;
        // Every operation writes at most three locations and one value and keeps one value for
        // the sweep; closing keeps the whole store of live numbers as well.
        const std::size_t estimate =
            std::max(expectedOperations, std::min(kOperationsPerVariable * count, kMaximumGuess));
        const std::size_t store = 4 * count + 65536;
        try {
            trace_on(kTapeTag, 1, bufferSize(std::max(estimate, withRoom(g_largest.operations))),
                     bufferSize(std::max(3 * estimate, withRoom(g_largest.locations))),
                     bufferSize(std::max(estimate, withRoom(g_largest.values))),
                     bufferSize(std::max(estimate + store, withRoom(g_largest.taylors))));
            open_ = true;
            g_recordingOpen = true;
            for (std::size_t i = 0; i < count; ++i) {
                variables_->emplace_back();
                variables_->back() <<= x[i];
            }
        } catch (const std::exception& e) {
            error_ = e.what();
            try {
                close();
            } catch (const std::exception&) {
            }
        }
    }
    // Term code always gets its n variables; after a refusal they are plain constants.
    while (variables_->size() < count)
        variables_->emplace_back(x[variables_->size()]);
}

AutoDiffRecording::~AutoDiffRecording()
{
    try {
        close();
        removeSpilledTape();
    } catch (...) {
        // Nothing more can be done here; the next recording starts afresh.
    }
    // Its numbers go with the recording; the storage stays for the next one, unless the pool has
    // no memory to hold it (a destructor must not throw).
    variables_->clear();
    try {
        variablePool().emplace_back(variables_);
    } catch (const std::bad_alloc&) {
        delete variables_;
    }
    if (heapOnly_)
        mapLargeBlocks(true);
}

void AutoDiffRecording::close()
{
    if (!open_)
        return;
    open_ = false;
    g_recordingOpen = false;
    trace_off();

    std::size_t stats[STAT_SIZE];
    tapestats(kTapeTag, stats);
    operations_ = stats[NUM_OPERATIONS];
    g_largest.operations = std::max(g_largest.operations, stats[NUM_OPERATIONS]);
    g_largest.locations = std::max(g_largest.locations, stats[NUM_LOCATIONS]);
    g_largest.values = std::max(g_largest.values, stats[NUM_VALUES]);
    g_largest.taylors = std::max(g_largest.taylors, stats[TAY_STACK_SIZE]);
    spilled_ = stats[OP_FILE_ACCESS] != 0 || stats[LOC_FILE_ACCESS] != 0 || stats[VAL_FILE_ACCESS] != 0 ||
               stats[TAY_STACK_SIZE] >= stats[TAY_BUFFER_SIZE];
    if (spilled_) {
        // A spilled value stack was counted twice (see the library's stop_trace): size for both.
        g_largest.taylors = std::max(g_largest.taylors, 2 * stats[TAY_STACK_SIZE]);
    }
}

void AutoDiffRecording::removeSpilledTape()
{
    if (!spilled_)
        return;
    spilled_ = false;
    removeTape(kTapeTag, ADOLC_REMOVE_COMPLETELY);
    // The value stack file is not among the files removeTape deletes.
    std::remove(("./ADOLC-Taylors_" + std::to_string(kTapeTag) + ".tap").c_str());
}

AutoDiffResult AutoDiffRecording::finish(const ActiveReal& y, double* gradient)
{
    AutoDiffResult result;
    result.value = valueOf(y);
    const std::size_t n = variables_->size();
    auto failed = [&](std::string why) {
        result.status = AutoDiffResult::Status::Failed;
        result.error = std::move(why);
        if (gradient)
            std::fill(gradient, gradient + n, std::numeric_limits<double>::quiet_NaN());
        return result;
    };

    if (finished_)
        return failed("the recording was already finished");
    finished_ = true;
    if (!open_)
        return failed(error_.empty() ? "the recording is not open" : error_);

    try {
        double dependent = 0.0;
        const_cast<ActiveReal&>(y) >>= dependent;
        close();
        result.operations = operations_;
        result.usedDisk = spilled_;
        if (gradient && n > 0) {
            double weight = 1.0;
            fos_reverse(kTapeTag, 1, static_cast<int>(n), &weight, gradient);
        }
        removeSpilledTape();
    } catch (const std::exception& e) {
        try {
            close();
            removeSpilledTape();
        } catch (const std::exception&) {
        }
        return failed(e.what());
    }

    bool finite = !nonFiniteVariable_ && std::isfinite(result.value);
    if (gradient)
        for (std::size_t i = 0; i < n && finite; ++i)
            finite = std::isfinite(gradient[i]);
    result.status = finite ? AutoDiffResult::Status::Ok : AutoDiffResult::Status::NonFinite;
    return result;
}
