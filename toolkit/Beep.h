#pragma once

#include <functional>

namespace toolkit {

// The short warning sound of a refused key.
void Beep();

// Test seam: replaces the real beep. Passing an empty function restores it.
void SetBeeper(std::function<void()> beeper);

} // namespace toolkit
