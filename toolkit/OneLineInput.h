#pragma once

#include "toolkit/TypedLengthLimit.h"

namespace toolkit {

// The input rules of a one-line field: a line break, pasted or set from code, becomes one
// space (a CR LF pair is one break), so the text held is the text shown; then typing is
// held to the length limit as TypedLengthLimit does.
class OneLineInput : public TypedLengthLimit {
public:
    using TypedLengthLimit::TypedLengthLimit;

    State validate(QString& input, int& position) const override;

    // The text with each line break made one space; a cursor position in it, if given,
    // moves with its text.
    static QString Joined(const QString& text, int* position = nullptr);
};

} // namespace toolkit
