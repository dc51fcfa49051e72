/*
 * Runs connection jobs on a fixed set of worker threads that share one mutex-guarded queue, capped
 * at the backlog size. enqueue queues a job and wakes one worker; when the queue is full or
 * shutdown has begun, the job runs at once on the calling thread with a thread-local flag set,
 * which Shedding reports. shutdown sets the stop flag, wakes every worker and joins them.
 */
#include "BoundedPool.h"

namespace {

// Set while a connection is handed over only to be closed: the backlog was full.
thread_local bool t_shed = false;

} // namespace

CBoundedPool::CBoundedPool(int workers, int backlog)
    : m_backlog(static_cast<size_t>(backlog))
{
    for (int i = 0; i < workers; ++i)
        m_threads.emplace_back([this] { Work(); });
}

void CBoundedPool::enqueue(std::function<void()> fn)
{
    {
        std::lock_guard guard(m_lock);
        if (!m_stopping && m_jobs.size() < m_backlog) {
            m_jobs.push_back(std::move(fn));
            m_wake.notify_one();
            return;
        }
    }
    // The flag is per thread, so only the job run inline here sees Shedding() true, and it is
    // cleared again as soon as that job returns.
    t_shed = true;
    fn();
    t_shed = false;
}

void CBoundedPool::shutdown()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

bool CBoundedPool::Shedding()
{
    return t_shed;
}

void CBoundedPool::Work()
{
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [this] { return m_stopping || !m_jobs.empty(); });
            // A worker returns only once the queue is empty, so jobs queued before shutdown still
            // run before the join finishes.
            if (m_jobs.empty())
                return;
            fn = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        fn();
    }
}
