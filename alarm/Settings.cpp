#include "app/Unit1.h"

// Filled in with the settings file.

void TForm1::LoadConfiguration() {}

void TForm1::SaveConfiguration() {}
