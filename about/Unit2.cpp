#include "about/Unit2.h"

#include "platform/Shell.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

TAboutBox* AboutBox = nullptr;

namespace {

// Labels size themselves to their text: a one-line label keeps its place and height
// and takes its text's width; a wrapping one keeps its width and takes the height of
// its wrapped lines.
void fitToText(QLabel* label) {
    if (label->wordWrap())
        label->resize(label->width(), label->heightForWidth(label->width()));
    else
        label->resize(label->sizeHint().width(), label->height());
}

} // namespace

TAboutBox::TAboutBox() {
    setupUi(this);
    for (QLabel* label : {ProductName, Copyright, Comments, Label1, Label2, Label3, Label4})
        fitToText(label); // Version is empty until FormCreate
    setFixedSize(272, 338);
    // A fixed dialog frame with its system menu, as laid out; FormCreate removes the menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    OnCreate = [this] { FormCreate(); };
    OKButton->OnClick = [this] { OKButtonClick(); };
    Label2->OnClick = [this] { Label2Click(); };
    Label4->OnClick = [this] { Label4Click(); };
}

void TAboutBox::OKButtonClick() {
    Close(); // not the main window: closing hides it
}

void TAboutBox::Label2Click() {
    // The caption is the host alone; the address is its root page.
    platform::ShellExecute(QStringLiteral("http://dawnling.example.org/"));
}

void TAboutBox::Label4Click() {
    platform::ShellExecute(QStringLiteral("mailto:dawnling@example.org")); // as captioned
}

void TAboutBox::FormCreate() {
    // Without the system menu the title bar shows the caption alone, with no close box.
    setWindowFlags(windowFlags() & ~(Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint));
    Version->SetCaption(QStringLiteral("Версия 0.1 alpha"));
    fitToText(Version);
}

void TAboutBox::setVisible(bool visible) {
    if (visible && !isVisible() && !placed_) {
        placed_ = true;
        create(); // where the window system knows its frame by now, the outer size counts it
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(ScreenCentredPosition(screen->geometry(), frameGeometry().size()));
    }
    TForm::setVisible(visible);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // Outside a dialog Qt has no default button: Enter clicks OK here, wherever the
    // focus is. Esc stays unbound; the box has no cancel button.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && OKButton->isDefault() && OKButton->isEnabled()) {
        OKButton->Click();
        return;
    }
    TForm::keyPressEvent(event);
}

QPoint ScreenCentredPosition(const QRect& screen, const QSize& outer) {
    return {screen.x() + std::max(0, (screen.width() - outer.width()) / 2),
            screen.y() + std::max(0, (screen.height() - outer.height()) / 2)};
}
