/*
 * Turns line breaks into spaces before the inherited length check sees the text, keeping the
 * cursor beside the same characters.
 */
#include "toolkit/OneLineInput.h"

namespace toolkit {

QString OneLineInput::Joined(const QString& text, int* position) {
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString joined;
    joined.reserve(text.size());
    int cursor = position ? *position : 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // In "a\r\nb" a cursor at 3 moves to 2, still before the b; one at 2, inside the pair,
            // stays at 2, after the space.
            if (position && i + 1 < *position)
                --cursor; // the pair is one break: one character fewer before the cursor
            ++i;
        }
        joined += (c == u'\r' || c == u'\n') ? QChar(u' ') : c;
    }
    if (position)
        *position = cursor;
    return joined;
}

QValidator::State OneLineInput::validate(QString& input, int& position) const {
    input = Joined(input, &position);
    return TypedLengthLimit::validate(input, position);
}

} // namespace toolkit
