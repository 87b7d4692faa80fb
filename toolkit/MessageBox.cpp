#include "toolkit/MessageBox.h"

#include "platform/Services.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>

namespace toolkit {

void MessageBox(const QString& text, const QString& caption) {
    if (const auto& messageBox = platform::CurrentServices().messageBox) {
        messageBox(text, caption);
        return;
    }
    // Modeless and waited for in a local loop, so the rest of the program stays usable.
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(box, &QMessageBox::finished, &loop, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    box->raise();
    box->activateWindow();
    loop.exec();
    if (box)
        box->close();
}

} // namespace toolkit
