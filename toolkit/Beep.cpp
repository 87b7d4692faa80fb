#include "toolkit/Beep.h"

#include <QApplication>

namespace toolkit {

namespace {
std::function<void()>& beeper() {
    static std::function<void()> b;
    return b;
}
} // namespace

void Beep() {
    if (beeper())
        beeper()();
    else
        QApplication::beep();
}

void SetBeeper(std::function<void()> b) {
    beeper() = std::move(b);
}

} // namespace toolkit
