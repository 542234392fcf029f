#include "elements/ThreadWorkspaces.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include <pthread.h>

namespace {

// Trivially destructible: the C library registers nothing for it.
thread_local ThreadWorkspaces* t_current = nullptr;

std::mutex g_allMutex;
ThreadWorkspaces* g_all = nullptr;

// Frees a thread's own set as the thread ends. Registering the value with the key takes no
// memory, or reports ENOMEM where it would, rather than ending the program.
void freeOwn(void* spaces)
{
    t_current = nullptr;
    delete static_cast<ThreadWorkspaces*>(spaces);
}

pthread_key_t ownKey()
{
    struct Key
    {
        pthread_key_t key;
        Key()
        {
            if (pthread_key_create(&key, freeOwn) != 0)
                throw std::bad_alloc();
        }
    };
    static const Key made;
    return made.key;
}

} // namespace

ThreadWorkspaces::ThreadWorkspaces() noexcept
{
    std::lock_guard<std::mutex> lock(g_allMutex);
    next_ = g_all;
    if (g_all)
        g_all->previous_ = this;
    g_all = this;
}

ThreadWorkspaces::~ThreadWorkspaces()
{
    // Under the lock, so that a release of every thread's never meets this one half gone.
    std::lock_guard<std::mutex> lock(g_allMutex);
    release();
    if (previous_)
        previous_->next_ = next_;
    else
        g_all = next_;
    if (next_)
        next_->previous_ = previous_;
}

int ThreadWorkspaces::newKind() noexcept
{
    static std::atomic<int> kinds{0};
    const int kind = kinds++;
    // A fixed table: a kind beyond it is a slip of this program, found by any test that uses it.
    if (kind >= kKinds)
        std::abort();
    return kind;
}

void ThreadWorkspaces::useOnThisThread() noexcept
{
    t_current = this;
}

void ThreadWorkspaces::release() noexcept
{
    for (int k = 0; k < kKinds; ++k)
        if (spaces_[k]) {
            destroy_[k](spaces_[k]);
            spaces_[k] = nullptr;
        }
}

std::size_t ThreadWorkspaces::made() const noexcept
{
    std::size_t count = 0;
    for (void* space : spaces_)
        count += space ? 1 : 0;
    return count;
}

ThreadWorkspaces& thisThreadWorkspaces()
{
    if (ThreadWorkspaces* spaces = t_current)
        return *spaces;
    const pthread_key_t key = ownKey();
    ThreadWorkspaces* own = new ThreadWorkspaces;
    if (pthread_setspecific(key, own) != 0) {
        delete own;
        throw std::bad_alloc();
    }
    t_current = own;
    return *own;
}

void releaseThreadWorkspaces() noexcept
{
    std::lock_guard<std::mutex> lock(g_allMutex);
    for (ThreadWorkspaces* spaces = g_all; spaces; spaces = spaces->next_)
        spaces->release();
}

std::size_t madeThreadWorkspaces() noexcept
{
    std::lock_guard<std::mutex> lock(g_allMutex);
    std::size_t count = 0;
    for (const ThreadWorkspaces* spaces = g_all; spaces; spaces = spaces->next_)
        count += spaces->made();
    return count;
}
