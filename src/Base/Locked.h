#pragma once

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

// A reference cell that guards one value with a lock. Copies of a Locked share the same cell.
// Every access happens under the lock; the lock is not recursive, so a withLock body must not
// call back into the same cell.
template <typename T>
class Locked {
public:
    explicit Locked(T value = T{}) : m_block(std::make_shared<Block>(std::move(value))) { }

    // A copy of the held value, taken under the lock.
    T read() const
    {
        std::lock_guard guard(m_block->mutex);
        return m_block->value;
    }

    // Replaces the held value; the previous value is released outside the lock.
    void write(T value)
    {
        {
            std::lock_guard guard(m_block->mutex);
            std::swap(m_block->value, value);
        }
    }

    // Runs a short function with in-place access to the value and returns its result.
    template <typename F>
    auto withLock(F&& body) -> std::invoke_result_t<F, T&>
    {
        std::lock_guard guard(m_block->mutex);
        return std::forward<F>(body)(m_block->value);
    }

    template <typename F>
    auto withLock(F&& body) const -> std::invoke_result_t<F, const T&>
    {
        std::lock_guard guard(m_block->mutex);
        return std::forward<F>(body)(std::as_const(m_block->value));
    }

private:
    struct Block {
        explicit Block(T v) : value(std::move(v)) { }
        mutable std::mutex mutex;
        T value;
    };
    std::shared_ptr<Block> m_block;
};
