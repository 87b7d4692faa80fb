#pragma once

#include <QValidator>

#include <functional>

namespace toolkit {

// Refuses typed input that makes a text longer than its MaxLength, while a longer text
// set from code stays whole and can still be shortened.
class TypedLengthLimit : public QValidator {
public:
    // maxLength: the limit, 0 for none. acceptedLength: how long a text may be anyway
    // (the length of the text last taken).
    TypedLengthLimit(QObject* parent, std::function<int()> maxLength,
                     std::function<qsizetype()> acceptedLength);

    State validate(QString& input, int& position) const override;

private:
    std::function<int()> maxLength_;
    std::function<qsizetype()> acceptedLength_;
};

} // namespace toolkit
