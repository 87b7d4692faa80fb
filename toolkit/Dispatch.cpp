/*
 * Runs handlers inside a catch-all so that a failing one costs an error message, which the
 * application may hold back, the error box service may show, or a QMessageBox shows when there is
 * no such service.
 */
#include "toolkit/Dispatch.h"

#include "platform/Services.h"
#include "toolkit/Application.h"
#include "toolkit/Exception.h"

#include <QMessageBox>

namespace toolkit {

QString ErrorBoxText(const QString& message) {
    // Character codes are compared: "Done!" (0x21) and "Done." stay as they are, while "Done" and
    // "Done?" (0x3F) each gain a full stop.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void ShowErrorBox(const QString& message) {
    if (Application && Application->HoldErrorBox(message))
        return;
    const QString caption = Application ? Application->Title() : QString();
    const QString text = ErrorBoxText(message);
    if (const auto& errorBox = platform::CurrentServices().errorBox) {
        errorBox(caption, text);
        return;
    }
    // Owned by no window but application-modal: the program's windows are disabled while open.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // messages carry file and key names
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void Dispatch(const THandler& handler) {
    try {
        handler();
    } catch (const Exception& e) {
        // Caught ahead of std::exception because what() gives UTF-8 here, which the local 8-bit
        // decoding below could garble.
        ShowErrorBox(e.Message);
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowErrorBox(QStringLiteral("Unknown error"));
    }
}

} // namespace toolkit
