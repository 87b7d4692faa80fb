#pragma once

#include "toolkit/Application.h"
#include "toolkit/Dispatch.h"
#include "toolkit/MessageBox.h"

#include <QStringList>
#include <functional>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(list[i], os);
    }
    *os << '}';
}

namespace testing_support {

// Records error boxes in place of showing them, for one scope.
class ErrorBoxRecorder {
public:
    ErrorBoxRecorder() {
        toolkit::SetErrorBoxPresenter([this](const QString& caption, const QString& text) {
            captions_ << caption;
            texts_ << text;
        });
    }
    ~ErrorBoxRecorder() { toolkit::SetErrorBoxPresenter({}); }
    const QStringList& Texts() const { return texts_; }
    const QStringList& Captions() const { return captions_; }
    // The title the toolkit derives from this test binary's file name.
    static QString ExpectedCaption() {
        return toolkit::Application ? toolkit::Application->Title() : QString();
    }

private:
    QStringList texts_;
    QStringList captions_;
};

// Records alarm message boxes; `during` runs while a box counts as open.
class MessageBoxRecorder {
public:
    MessageBoxRecorder() {
        toolkit::SetMessageBoxPresenter([this](const QString& text, const QString& caption) {
            texts_ << text;
            captions_ << caption;
            ++open_;
            if (during)
                during(int(texts_.size()));
            --open_;
        });
    }
    ~MessageBoxRecorder() { toolkit::SetMessageBoxPresenter({}); }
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
};

} // namespace testing_support
