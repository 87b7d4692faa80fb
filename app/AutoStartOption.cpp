#include "app/Unit1.h"

// Filled in with the autostart entry.

void TForm1::CheckBox1Click() {}
