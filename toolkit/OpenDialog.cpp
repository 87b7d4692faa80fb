#include "toolkit/OpenDialog.h"

#include "platform/Services.h"

#include <QFileDialog>
#include <QFileInfo>

namespace toolkit {

namespace {
// "WAVE|*.wav|All|*" -> "WAVE (*.wav);;All (*)"
QString qtFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') +
                       u')';
    return entries.join(QStringLiteral(";;"));
}
} // namespace

bool TOpenDialog::Execute() {
    std::optional<QString> chosen;
    if (const auto& answer = platform::CurrentServices().openFileDialog) {
        chosen = answer(FileName);
    } else {
        QFileDialog dialog(owner_);
        dialog.setFileMode(QFileDialog::ExistingFile); // path and file must exist
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setSizeGripEnabled(true);
        dialog.setNameFilter(qtFilter(Filter));
        if (!FileName.isEmpty())
            dialog.selectFile(FileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    if (!chosen)
        return false;
    FileName = QFileInfo(*chosen).absoluteFilePath();
    return true;
}

} // namespace toolkit
