#pragma once

#include <QString>
#include <functional>

namespace toolkit {

// A message box with one OK button and no owner: no window of the program is
// disabled, and events (other handlers included) keep being handled while it is
// open. Returns when the user dismisses it.
void MessageBox(const QString& text, const QString& caption);

// Test seam: called in place of showing the box; the box counts as dismissed when
// the function returns. An empty function restores the real box.
using MessageBoxPresenter = std::function<void(const QString& text, const QString& caption)>;
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

} // namespace toolkit
