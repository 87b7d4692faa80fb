#pragma once

#include "toolkit/Dispatch.h"

namespace toolkit {

// An event property (OnClick, OnChange, ...): holds the bound handler and runs it
// through the dispatch point. Controls fire it only when their state really changed.
class TNotifyEvent {
public:
    TNotifyEvent() = default;
    template <class F> TNotifyEvent& operator=(F&& handler) {
        handler_ = THandler(std::forward<F>(handler));
        return *this;
    }
    explicit operator bool() const { return static_cast<bool>(handler_); }
    void Fire() const {
        if (handler_)
            Dispatch(handler_);
    }

private:
    THandler handler_;
};

} // namespace toolkit
