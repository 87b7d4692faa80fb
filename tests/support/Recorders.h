#pragma once

#include "support/Printers.h"
#include "support/ScopedServices.h"
#include "toolkit/Application.h"

#include <QStringList>
#include <functional>

namespace testing_support {

// Records error boxes in place of showing them, for one scope.
class ErrorBoxRecorder {
public:
    ErrorBoxRecorder() {
        services_->errorBox = [this](const QString& caption, const QString& text) {
            captions_ << caption;
            texts_ << text;
        };
    }
    const QStringList& Texts() const { return texts_; }
    const QStringList& Captions() const { return captions_; }
    // The title the toolkit derives from this test binary's file name.
    static QString ExpectedCaption() {
        return toolkit::Application ? toolkit::Application->Title() : QString();
    }

private:
    QStringList texts_;
    QStringList captions_;
    ScopedServices services_;
};

// Records alarm message boxes; `during` runs while a box counts as open.
class MessageBoxRecorder {
public:
    MessageBoxRecorder() {
        services_->messageBox = [this](const QString& text, const QString& caption) {
            texts_ << text;
            captions_ << caption;
            ++open_;
            if (during)
                during(int(texts_.size()));
            --open_;
        };
    }
    const QStringList& Texts() const { return texts_; }
    const QStringList& Captions() const { return captions_; }
    int Open() const { return open_; }
    void Clear() {
        texts_.clear();
        captions_.clear();
    }

    std::function<void(int boxNumber)> during;

private:
    QStringList texts_;
    QStringList captions_;
    int open_ = 0;
    ScopedServices services_;
};

} // namespace testing_support
