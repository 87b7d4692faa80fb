#include "toolkit/Beep.h"

#include "platform/Services.h"

#include <QApplication>

namespace toolkit {

void Beep() {
    if (const auto& beep = platform::CurrentServices().beep)
        beep();
    else
        QApplication::beep();
}

} // namespace toolkit
