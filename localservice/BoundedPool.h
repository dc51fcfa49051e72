#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of workers with a bounded backlog. A connection that finds the backlog full is
// handed to its job on the accepting thread with Shedding() true, to be closed at once, so a
// flood costs neither memory nor a worker.
class CBoundedPool : public httplib::TaskQueue
{
public:
    CBoundedPool(int workers, int backlog);

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

    // Whether the job running on this thread was shed and should only close its connection.
    static bool Shedding();

private:
    void Work();

    const size_t m_backlog;
    std::vector<std::thread> m_threads;
    std::deque<std::function<void()>> m_jobs;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
};
