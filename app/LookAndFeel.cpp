#include "app/LookAndFeel.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>

// The embedded pictures are compiled into a static library; registering them here
// links them into every program that sets up the look. Q_INIT_RESOURCE must be used
// outside any namespace.
static void registerResources() {
    Q_INIT_RESOURCE(dawnling);
}

void SetUpLookAndFeel() {
    registerResources();
    // The layout is measured for "MS Sans Serif" at 11 pixels. Wine's free rendition of
    // it has the same widths (Debian package fonts-wine); without it, fonts with close
    // widths stand in.
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf"));
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("DejaVu Sans")});
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    QApplication::setFont(font);
    QApplication::setQuitOnLastWindowClosed(false); // hidden in the tray is still running
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
}
