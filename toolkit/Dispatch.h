#pragma once

#include <QString>
#include <functional>

namespace toolkit {

using THandler = std::function<void()>;

// The one place every event handler runs through: an exception that escapes the
// handler ends in the error box, and the program goes on.
void Dispatch(const THandler& handler);

// Shows the error box for a message (caption: the application title, error icon, OK).
// While the application is creating its forms the box waits for the end of start-up
// (TApplication::HoldErrorBox).
void ShowErrorBox(const QString& message);

// The text the error box shows: "." is added when the last character's code is above '.'.
QString ErrorBoxText(const QString& message);

} // namespace toolkit
