#include "toolkit/MessageBox.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>

namespace toolkit {

namespace {
MessageBoxPresenter& presenter() {
    static MessageBoxPresenter p;
    return p;
}
} // namespace

void SetMessageBoxPresenter(MessageBoxPresenter p) {
    presenter() = std::move(p);
}

void MessageBox(const QString& text, const QString& caption) {
    if (presenter()) {
        presenter()(text, caption);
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
