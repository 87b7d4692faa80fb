#pragma once

#include <QString>

namespace toolkit {

// A message box with one OK button and no owner: no window of the program is
// disabled, and events (other handlers included) keep being handled while it is
// open. Returns when the user dismisses it.
void MessageBox(const QString& text, const QString& caption);

} // namespace toolkit
