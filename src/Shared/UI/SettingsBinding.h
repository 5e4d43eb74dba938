#pragma once

#include <functional>
#include <type_traits>
#include <utility>

// A two-way binding of a settings control to one value: the control reads it on every refresh
// and writes each change at once through `set`, which changes only that value.
template <typename T>
struct SettingsBinding {
    std::function<T()> get;
    std::function<void(const T&)> set;

    T operator()() const { return get(); }

    // A binding of one field of the value, written as a changed copy of the whole.
    template <typename F, typename U = T>
    requires std::is_class_v<U> SettingsBinding<F> field(F U::*member)
    const
    {
        return {[get = get, member] { return get().*member; },
                [get = get, set = set, member](const F& value) {
                    U whole = get();
                    if (whole.*member == value) return;
                    whole.*member = value;
                    set(whole);
                }};
    }
};
