#pragma once

// The program-wide look: the window font, the program's icon and pictures, and windows
// that may be hidden without ending the program.
void SetUpLookAndFeel();
