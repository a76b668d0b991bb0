#pragma once
// A thread of its own for the printers' side of receipt printing: reading a
// printer's condition, drawing and submitting jobs, following them. Work runs one
// piece at a time in the order it was handed over, so paper comes out in the order of
// the orders, while the engine's thread goes on with the next order's requests.
//
// Stopping lets the piece at work finish and drops what still waits: what it would
// have printed is journalled as planned and goes out after the next start.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kova {

class PrintWorker
{
public:
    PrintWorker();
    ~PrintWorker();
    PrintWorker(const PrintWorker&) = delete;
    PrintWorker& operator=(const PrintWorker&) = delete;

    void post(std::function<void()> work);
    // Lets the piece at work finish, drops the rest and ends the thread.
    void stop();
    // Waits until nothing is at work or waiting; false after timeoutMs.
    bool waitIdle(int timeoutMs);
    bool onWorkerThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace kova
