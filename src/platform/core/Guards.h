#pragma once
// TRestoreGuard: sets a variable for the length of a scope and puts back the
// value it had, also when an exception leaves the scope. Re-entrancy flags
// ("aligning", "changing page", "the control being left") use it, so a nested
// call sees the outer value again once it returns.
#include <utility>

template <class T>
class TRestoreGuard {
public:
    TRestoreGuard(T& variable, T value) : FVariable(variable), FSaved(std::move(variable))
    {
        FVariable = std::move(value);
    }
    ~TRestoreGuard() { FVariable = std::move(FSaved); }
    TRestoreGuard(const TRestoreGuard&) = delete;
    TRestoreGuard& operator=(const TRestoreGuard&) = delete;

    // The value the variable had before the guard.
    const T& Saved() const { return FSaved; }

private:
    T& FVariable;
    T FSaved;
};

template <class T, class U>
TRestoreGuard(T&, U) -> TRestoreGuard<T>;
