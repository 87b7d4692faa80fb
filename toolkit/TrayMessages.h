#pragma once

#include "platform/NotifyIcon.h"
#include "toolkit/Dispatch.h"

namespace toolkit {

// A window that takes its notification icons' callbacks as event handlers: each runs
// through the dispatch point, so an error that escapes it ends in the error box.
class TTrayMessageWindow : public platform::TrayMessageTarget {
protected:
    ~TTrayMessageWindow() = default;
    virtual void TrayCallback(quint32 uCallbackMessage, quint32 lParam) = 0;
    virtual void TrayAreaChange() {}

private:
    void TrayMessage(quint32 uCallbackMessage, quint32 lParam) final {
        Dispatch([&] { TrayCallback(uCallbackMessage, lParam); });
    }
    void TrayAreaChanged() final {
        Dispatch([&] { TrayAreaChange(); });
    }
};

} // namespace toolkit
