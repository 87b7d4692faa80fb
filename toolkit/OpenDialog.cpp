#include "toolkit/OpenDialog.h"

#include "platform/Services.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

namespace toolkit {

namespace {
// "WAVE|*.wav|All|*" -> the entries "WAVE (*.wav)" and "All (*)", listed by their names
// alone ("WAVE", "All").
void setFilter(QFileDialog& dialog, const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') +
                       u')';
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(entries);
}
// Gives the focus back to the control that had it when the chooser opened. The window
// manager can hand the keyboard back to the owner while Qt still counts it blocked by
// the closing chooser: Qt then takes the window system's focus window but never makes
// it the active window, and the program is left with no focus (nothing drawn focused,
// a screen reader silent) though its window has the keyboard. Once the chooser is gone
// the two are put in step again.
void restoreFocus(const QPointer<QWidget>& control) {
    if (!control || !control->isVisible() || !control->isEnabled())
        return;
    QWidget* window = control->window();
    if (window->isMinimized())
        return;
    if (QGuiApplication::focusWindow() == window->windowHandle() && !window->isActiveWindow())
        QApplication::setActiveWindow(window);
    else
        window->activateWindow();
    control->setFocus(Qt::OtherFocusReason);
}
} // namespace

bool TOpenDialog::Execute() {
    const QPointer<QWidget> opener = QApplication::focusWidget();
    std::optional<QString> chosen;
    if (const auto& answer = platform::CurrentServices().openFileDialog) {
        chosen = answer(FileName);
    } else {
        QFileDialog dialog(owner_);
        // Modal to its owner only: an alarm's box that opens meanwhile, the icon's menu
        // and the other windows stay usable (an application-modal chooser blocks them).
        dialog.setWindowModality(owner_ ? Qt::WindowModal : Qt::ApplicationModal);
        dialog.setFileMode(QFileDialog::ExistingFile); // path and file must exist
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setSizeGripEnabled(true);
        setFilter(dialog, Filter);
        if (!FileName.isEmpty())
            dialog.selectFile(FileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    restoreFocus(opener);
    if (!chosen)
        return false;
    FileName = QFileInfo(*chosen).absoluteFilePath();
    return true;
}

} // namespace toolkit
