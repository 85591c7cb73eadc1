#pragma once

#include "common/accessors/block_accessor.h"
#include "common/block_editors/block_props_editor.h"

#include <functional>

namespace Ple::Be {

// The editor's block as T, looked up through its accessor at every call, while it is the block
// the editor recorded; null once the block is gone or replaced (undo, reload), so that rows
// never write into another object. The editor must outlive the function.
template <typename T>
std::function<T*()> blockResolver(const BlockPropsEditor& editor)
{
    return [&editor]() -> T* { return editor.isValid() ? dynamic_cast<T*>(editor.accessor()->block()) : nullptr; };
}

} // namespace Ple::Be
