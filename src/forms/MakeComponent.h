#pragma once
// Building a window's definition in code: a named component owned by the
// window and, for a control, placed on its parent.
#include <type_traits>

#include "platform/ui/Controls.h"

template <class T>
T* MakeComponent(TComponent* owner, TWinControl* parent, const char* name)
{
    T* c = new T(owner);
    c->SetName(name);
    if constexpr (std::is_base_of_v<TControl, T>)
        if (parent) c->SetParent(parent);
    return c;
}
