#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace orvex::detail
{
    // A word-sized lock for the short critical sections of the process-wide objects:
    // a few immediate attempts, then one attempt per yielded time slice.
    class SpinLock
    {
    public:
        void lock() noexcept
        {
            for (int attempt = 0; attempt < 21; ++attempt)
                if (tryLock())
                    return;

            for (;;)
            {
                std::this_thread::yield();

                if (tryLock())
                    return;
            }
        }

        void unlock() noexcept  { word.store (0, std::memory_order_release); }

    private:
        bool tryLock() noexcept
        {
            int expected = 0;
            return word.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
        }

        std::atomic<int> word { 0 };
    };

    // One live instance per process, shared by its holders and gone with the last of them.
    // The cache only watches the instance; a later call after the last release builds a new one.
    template <typename Type>
    class WeakInstanceCache
    {
    public:
        template <typename Factory>
        std::shared_ptr<Type> getOrCreate (Factory&& create)
        {
            const std::lock_guard<SpinLock> guard (lock);
            auto instance = cache.lock();

            if (instance == nullptr)
            {
                instance = create();
                cache = instance;
            }

            return instance;
        }

    private:
        SpinLock lock;
        std::weak_ptr<Type> cache;
    };
}
