#pragma once

namespace toolkit {

// The program-wide look: the window font, the program's icon, and windows that may
// be hidden without ending the program.
void SetUpLookAndFeel();

} // namespace toolkit
