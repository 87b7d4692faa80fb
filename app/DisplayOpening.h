#pragma once

#include <QtGlobal>

// While Qt opens its display: a start where no display can be used (no X server, no
// Wayland compositor, or no plugin for the one there is) ends with a message of the
// program's own on standard error and exit status 1, where Qt would abort.
class DisplayOpening {
public:
    explicit DisplayOpening(const char* program);
    // Qt's own handling again, once the display is open.
    ~DisplayOpening();
    DisplayOpening(const DisplayOpening&) = delete;
    DisplayOpening& operator=(const DisplayOpening&) = delete;
};
