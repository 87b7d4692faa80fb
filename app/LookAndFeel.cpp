#include "app/LookAndFeel.h"

#include "toolkit/Controls.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QThreadPool>
#include <QTranslator>

namespace {

const QString kLayoutFamily = QStringLiteral("MS Sans Serif");

struct StandIn {
    const char* family;
    int stretch; // percent of the font's own width
};

// Scalable fonts with widths close to the layout's font. DejaVu Sans runs about a tenth
// wider; condensed, the longest check box captions still fit their boxes.
constexpr StandIn kStandIns[] = {
    {"Liberation Sans", 100},
    {"Arimo", 100},
    {"DejaVu Sans", 85},
};

bool installed(const QFont& font) {
    return QFontDatabase::hasFamily(font.family());
}

void loadQtTranslations() {
    // The windows are Russian whatever the desktop's language, so Qt's own texts (the
    // file chooser, standard buttons) are too. Package qt6-translations-l10n.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator; // the standard texts stay English
}

} // namespace

// The embedded pictures are compiled into a static library; registering them here
// links them into every program that sets up the look. Q_INIT_RESOURCE must be used
// outside any namespace.
static void registerResources() {
    Q_INIT_RESOURCE(dawnling);
}

QList<QFont> WindowFontChain() {
    QList<QFont> chain;
    QFont layout(kLayoutFamily);
    layout.setPixelSize(11);
    chain << layout;
    for (const StandIn& standIn : kStandIns) {
        QFont font(QString::fromLatin1(standIn.family));
        font.setPixelSize(11);
        font.setStretch(standIn.stretch);
        chain << font;
    }
    return chain;
}

QFont WindowFont(qreal devicePixelRatio) {
    const QList<QFont> chain = WindowFontChain();
    for (const QFont& font : chain) {
        // Wine's "MS Sans Serif" holds bitmaps only: on a scaled screen it is drawn small
        // and spaced out, where a scalable font grows with the window.
        if (font.family() == kLayoutFamily && devicePixelRatio > 1)
            continue;
        if (installed(font))
            return font;
    }
    return chain.constFirst(); // left to the font substitutions below
}

void SetUpLookAndFeel() {
    registerResources();
    // The layout is measured for "MS Sans Serif" at 11 pixels. Wine's free rendition of
    // it has the same widths (Debian package fonts-wine); without it, fonts with close
    // widths stand in.
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf"));
    QStringList standIns;
    for (const StandIn& standIn : kStandIns)
        standIns << QString::fromLatin1(standIn.family);
    QFont::insertSubstitutions(kLayoutFamily, standIns);
    QApplication::setFont(WindowFont(qApp->devicePixelRatio()));
    loadQtTranslations();
    toolkit::InstallAccessibleInterfaces();
    QApplication::setQuitOnLastWindowClosed(false); // hidden in the tray is still running
    // Qt's painting spreads every fill taller than about a hundred lines over its global
    // thread pool, a thread for each core. The windows' few such fills (the group boxes'
    // frames) are too small to gain from that: the threads' starts and wake-ups cost more
    // than the fills. One helper thread is plenty.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // Named with its suffix, so that Qt reads it with the icon plugin alone, rather than
    // guessing its type from the MIME database and trying every image plugin.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON.ico")));
}
