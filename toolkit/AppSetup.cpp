#include "toolkit/AppSetup.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

namespace toolkit {

void SetUpLookAndFeel() {
    // The layout is measured for "MS Sans Serif" at 11 pixels; these fonts have close
    // enough widths on a Linux desktop.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("DejaVu Sans")});
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    QApplication::setFont(font);
    QApplication::setQuitOnLastWindowClosed(false); // hidden in the tray is still running
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
}

} // namespace toolkit
