#include "toolkit/OneLineInput.h"

namespace toolkit {

QValidator::State OneLineInput::validate(QString& input, int& position) const {
    if (input.contains(u'\n') || input.contains(u'\r')) {
        QString joined;
        joined.reserve(input.size());
        int cursor = position;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input[i];
            if (c == u'\r' && i + 1 < input.size() && input[i + 1] == u'\n') {
                if (i + 1 < position)
                    --cursor; // the pair is one break: one character fewer before the cursor
                ++i;
            }
            joined += (c == u'\r' || c == u'\n') ? QChar(u' ') : c;
        }
        input = joined;
        position = cursor;
    }
    return TypedLengthLimit::validate(input, position);
}

} // namespace toolkit
