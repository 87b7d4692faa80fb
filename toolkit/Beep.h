#pragma once

namespace toolkit {

// The short warning sound of a refused key.
void Beep();

} // namespace toolkit
