/*
 * Runs posted functions on one thread, one at a time, in posting order. A single mutex guards the
 * queue and the busy and stopping flags. m_wake wakes the thread for new work or a stop, and
 * m_idle wakes waitIdle() when the queue drains or on stop.
 */
#include "app/engine/PrintWorker.h"

#include <chrono>

namespace kova {

// The thread starts in the constructor, and m_thread is declared last so the members run() uses
// already exist.
PrintWorker::PrintWorker() : m_thread([this] { run(); }) {}

PrintWorker::~PrintWorker()
{
    stop();
}

void PrintWorker::post(std::function<void()> work)
{
    {
        const std::lock_guard lock(m_lock);
        if (m_stopping)
            return;
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void PrintWorker::stop()
{
    {
        const std::lock_guard lock(m_lock);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_one();
    m_idle.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool PrintWorker::waitIdle(int timeoutMs)
{
    std::unique_lock lock(m_lock);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_stopping || (!m_busy && m_queue.empty()); });
}

void PrintWorker::run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        std::function<void()> work = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        // The lock is released while work runs, so post() and waitIdle() are not blocked by it.
        lock.unlock();
        work();
        lock.lock();
        m_busy = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

} // namespace kova
