#include "toolkit/TypedLengthLimit.h"

namespace toolkit {

TypedLengthLimit::TypedLengthLimit(QObject* parent, std::function<int()> maxLength,
                                   std::function<qsizetype()> acceptedLength)
    : QValidator(parent), maxLength_(std::move(maxLength)),
      acceptedLength_(std::move(acceptedLength)) {}

QValidator::State TypedLengthLimit::validate(QString& input, int&) const {
    const int max = maxLength_();
    if (max <= 0 || input.size() <= max || input.size() <= acceptedLength_())
        return Acceptable;
    return Invalid;
}

} // namespace toolkit
