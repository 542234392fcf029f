#pragma once
// Workspaces that a thread keeps from call to call (lists, marks, scratch of the long sums).
//
// None of them is a thread_local object: the C library registers the destructor of such an
// object on the thread's first use of it, and ends the program when it has no memory for that.
// A thread holds a plain pointer to its ThreadWorkspaces instead, which something else owns: a
// task team makes one for each of its helpers together with the team (erdata/TaskTeam.h), and
// any other thread's (the program's own) is made on its first use and freed as the thread ends.
// Making a set or a workspace in it when memory is out throws std::bad_alloc, as any allocation.
//
// A workspace is made empty, on first use, and grown by its user; a user that raises marks or
// counters in it lowers them again when it throws, or keeps the workspace marked unmade until it
// is grown whole.

#include <cstddef>

class ThreadWorkspaces
{
public:
    ThreadWorkspaces() noexcept;
    // Frees its workspaces: the thread that used it no longer runs anything.
    ~ThreadWorkspaces();
    ThreadWorkspaces(const ThreadWorkspaces&) = delete;
    ThreadWorkspaces& operator=(const ThreadWorkspaces&) = delete;

    // The workspace of type T of this set, made empty when missing.
    template <class T>
    T& get();

    // Makes this set the calling thread's, for as long as the thread runs (a task team's helper,
    // with the one its team made for it).
    void useOnThisThread() noexcept;
    // Frees every workspace of the set; the next use makes them again.
    void release() noexcept;
    // Workspaces of the set made and not released.
    std::size_t made() const noexcept;

private:
    static constexpr int kKinds = 24;
    static int newKind() noexcept;
    template <class T>
    static int kindOf() noexcept
    {
        static const int kind = newKind();
        return kind;
    }
    template <class T>
    static void destroy(void* p) noexcept
    {
        delete static_cast<T*>(p);
    }

    void* spaces_[kKinds] = {};
    void (*destroy_[kKinds])(void*) noexcept = {};
    // Every set alive, for releaseThreadWorkspaces.
    ThreadWorkspaces* previous_ = nullptr;
    ThreadWorkspaces* next_ = nullptr;

    friend void releaseThreadWorkspaces() noexcept;
    friend std::size_t madeThreadWorkspaces() noexcept;
};

template <class T>
T& ThreadWorkspaces::get()
{
    const int kind = kindOf<T>();
    if (!spaces_[kind]) {
        spaces_[kind] = new T();
        destroy_[kind] = &destroy<T>;
    }
    return *static_cast<T*>(spaces_[kind]);
}

// The calling thread's set: its own, made on its first use (std::bad_alloc when memory is out).
ThreadWorkspaces& thisThreadWorkspaces();

// The calling thread's workspace of type T, made empty when missing.
template <class T>
T& threadWorkspace()
{
    return thisThreadWorkspaces().get<T>();
}

// Frees the workspaces of every thread, to be made again on their next use: after a run, layout
// or command that memory ended, so that what it grew goes back. Only while nothing runs on any
// thread that may use them.
void releaseThreadWorkspaces() noexcept;

// Workspaces made and not released, on every thread.
std::size_t madeThreadWorkspaces() noexcept;
