#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// An optional value kept on the heap: one pointer wide whether present or not. For the rarely
// set fields of records kept by the ten thousand, where a `std::optional` would reserve the
// whole value in every record. It reads like `std::optional` (has_value, *, ->, value_or,
// comparison with a value, with `std::nullopt` and with a `std::optional`) and converts to and
// from one, so callers written against `std::optional<T>` keep working. Copies are deep.
template <typename T>
class BoxedOptional {
    template <typename U>
    static constexpr bool isValueLike
        = !std::is_same_v<
              std::remove_cvref_t<U>,
              BoxedOptional> && !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> && !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> && std::is_constructible_v<T, U&&>;

public:
    using value_type = T;

    BoxedOptional() noexcept = default;
    BoxedOptional(std::nullopt_t) noexcept { }
    template <typename U = T>
    requires isValueLike<U> BoxedOptional(U&& value) : m_value(std::make_unique<T>(std::forward<U>(value))) { }
    BoxedOptional(const std::optional<T>& other)
    {
        if (other) m_value = std::make_unique<T>(*other);
    }
    BoxedOptional(std::optional<T>&& other)
    {
        if (other) m_value = std::make_unique<T>(std::move(*other));
    }
    BoxedOptional(const BoxedOptional& other)
    {
        if (other.m_value) m_value = std::make_unique<T>(*other.m_value);
    }
    BoxedOptional(BoxedOptional&&) noexcept = default;

    BoxedOptional& operator=(const BoxedOptional& other)
    {
        if (this != &other) BoxedOptional(other).swap(*this);
        return *this;
    }
    BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
    BoxedOptional& operator=(std::nullopt_t) noexcept
    {
        m_value.reset();
        return *this;
    }
    BoxedOptional& operator=(const std::optional<T>& other)
    {
        BoxedOptional(other).swap(*this);
        return *this;
    }
    BoxedOptional& operator=(std::optional<T>&& other)
    {
        BoxedOptional(std::move(other)).swap(*this);
        return *this;
    }
    template <typename U = T>
    requires isValueLike<U> BoxedOptional& operator=(U&& value)
    {
        if (m_value) {
            *m_value = std::forward<U>(value);
        } else {
            m_value = std::make_unique<T>(std::forward<U>(value));
        }
        return *this;
    }

    bool has_value() const noexcept { return bool(m_value); }
    explicit operator bool() const noexcept { return bool(m_value); }

    const T& operator*() const& { return *m_value; }
    T& operator*() & { return *m_value; }
    const T* operator->() const { return m_value.get(); }
    T* operator->() { return m_value.get(); }

    const T& value() const&
    {
        if (!m_value) throw std::bad_optional_access();
        return *m_value;
    }
    T& value() &
    {
        if (!m_value) throw std::bad_optional_access();
        return *m_value;
    }
    template <typename U>
    T value_or(U&& fallback) const
    {
        return m_value ? *m_value : static_cast<T>(std::forward<U>(fallback));
    }

    template <typename... Args>
    T& emplace(Args&&... args)
    {
        m_value = std::make_unique<T>(std::forward<Args>(args)...);
        return *m_value;
    }
    void reset() noexcept { m_value.reset(); }
    void swap(BoxedOptional& other) noexcept { m_value.swap(other.m_value); }

    operator std::optional<T>() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }

    friend bool operator==(const BoxedOptional& a, const BoxedOptional& b)
    {
        if (bool(a) != bool(b)) return false;
        return !a || *a == *b;
    }
    friend bool operator==(const BoxedOptional& a, std::nullopt_t) noexcept { return !a; }
    friend bool operator==(const BoxedOptional& a, const std::optional<T>& b)
    {
        if (bool(a) != b.has_value()) return false;
        return !a || *a == *b;
    }
    template <typename U>
    requires(!std::is_same_v<U, BoxedOptional> && !std::is_same_v<U, std::nullopt_t>
                 && !std::is_same_v<U, std::optional<T>> && requires(const T& t, const U& u) { bool(t == u); })
    friend bool operator==(const BoxedOptional& a, const U& value)
    {
        return a && *a == value;
    }

private:
    std::unique_ptr<T> m_value;
};
