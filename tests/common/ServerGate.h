#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Where a test server's handler holds the rest of an answer back, so a test can act while a
// client is waiting for bytes that have not come. Opened when the test is done with it; the
// limit only keeps a client that never lets go from holding the run for ever, and RanOut tells
// the test that this happened.
class ServerGate
{
public:
    static constexpr std::chrono::milliseconds kLimit {10000};

    // Blocks the calling handler until Open or until the limit has passed; false in the
    // second case, and at once for every later hold, so the rest of the answer goes out.
    bool Hold(std::chrono::milliseconds limit = kLimit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_ranOut)
            return m_open;
        if (m_cv.wait_for(lock, limit, [this] { return m_open; }))
            return true;
        m_ranOut = true;
        return false;
    }

    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }

    // True once a hold ended at its limit rather than by Open.
    bool RanOut() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ranOut;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
    bool m_ranOut = false;
};
