#include "about/Unit2.h"

#include "platform/Log.h"
#include "platform/Shell.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

TAboutBox* AboutBox = nullptr;

namespace {
// How often and how long the first showing looks for the window manager's frame: on a
// busy machine the frame can come seconds after the box was mapped.
constexpr int kFrameLookMs = 25;
constexpr int kFrameLooks = 400; // 10 s
} // namespace

TAboutBox::TAboutBox() : frameWatch_(new QTimer(this)) {
    frameWatch_->setInterval(kFrameLookMs);
    connect(frameWatch_, &QTimer::timeout, this, [this] { watchFrame(); });
    setupUi(this);
    for (toolkit::TLabel* label :
         {ProductName, Copyright, Comments, Label1, Label2, Label3, Label4})
        label->AdjustBounds(); // Version is empty until FormCreate
    setFixedSize(272, 338);
    // A fixed dialog frame with the caption and a close box alone: no minimise or
    // maximise box, so the box is never minimised out of reach. (Qt keeps the system
    // menu hint wherever there is a close box.) The close box hides it as OK does.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // For screen readers: the headings name the links below them.
    Label1->setBuddy(Label2);
    Label3->setBuddy(Label4);
    toolkit::SetAccessibleText(Panel1, QStringLiteral("Сведения о программе"));
    toolkit::SetAccessibleText(ProgramIcon, QStringLiteral("Открытый глаз"),
                               QStringLiteral("Картинка программы"));
    toolkit::SetAccessibleText(Label2, Label2->Caption(),
                               QStringLiteral("Сайт автора: открыть в браузере"));
    toolkit::SetAccessibleText(Label4, Label4->Caption(), QStringLiteral("Написать письмо автору"));
    toolkit::SetAccessibleText(OKButton, OKButton->Caption(), QStringLiteral("Закрыть окно"));

    // The links take the keyboard focus (Enter or Space opens them) in reading order,
    // text, links, OK; the box still opens with OK focused, so Enter closes it.
    for (toolkit::TLabel* link : {Label2, Label4})
        link->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(Label2, Label4);
    setTabOrder(Label4, OKButton);
    OKButton->setFocus();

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
    Version->SetCaption(QStringLiteral("Версия 0.1 alpha")); // sizes itself to the text
}

void TAboutBox::setVisible(bool visible) {
    if (visible && !isVisible() && !placed_) {
        placed_ = true;
        create(); // where the window system knows its frame by now, the outer size counts it
        centreOnScreen();
        // A reparenting window manager (openbox) frames the box only when it maps it, so
        // the first centring counted no title bar. Qt's xcb backend sends no event when
        // _NET_FRAME_EXTENTS arrives (it only marks its frame margins stale), so the box
        // looks for the frame for a while and centres again once it is known.
        frameLooks_ = 0;
        frameWatch_->start();
    } else if (!visible) {
        frameWatch_->stop(); // the first showing is over
    }
    TForm::setVisible(visible);
}

void TAboutBox::centreOnScreen() {
    const QRect outer = outerGeometry();
    centredOuter_ = outer.size();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // move() places the inside by the widget's copy of the frame's edges, which can
        // lack the frame (see outerGeometry): the edges the window knows now replace them.
        QPoint edges;
        if (const QWindow* window = windowHandle())
            edges = {window->frameMargins().left(), window->frameMargins().top()};
        const QPoint copiedEdges = geometry().topLeft() - pos();
        move(ScreenCentredPosition(screen->geometry(), outer.size()) + edges - copiedEdges);
    }
    centredAt_ = geometry().topLeft();
}

// The window's own frame geometry: the widget's copy of the frame can stay without the
// frame when _NET_FRAME_EXTENTS arrives and no move or resize follows (a loaded desktop),
// while the window's is read again after every change of that property.
QRect TAboutBox::outerGeometry() const {
    if (const QWindow* window = windowHandle())
        return window->frameGeometry();
    return frameGeometry();
}

void TAboutBox::watchFrame() {
    const QRect inside = geometry();
    const QRect outer = outerGeometry();
    // Framed once the window system gives the box edges, at the box's own size: while the
    // window manager takes it in, a loaded desktop can pass on a size of the moment (1x1).
    const QWindow* window = windowHandle();
    const bool framed =
        window && !window->frameMargins().isNull() && window->geometry().size() == inside.size();
    if (framed && outer.size() == centredOuter_) {
        frameWatch_->stop(); // centred by its frame already
        return;
    }
    if (!framed) {
        // No frame yet. The inside may seem to move while the window manager takes the box
        // in; nobody else can move it before it has a frame to drag.
        if (++frameLooks_ >= kFrameLooks) {
            frameWatch_->stop(); // no frame comes: no window manager, or one that adds none
            qCDebug(platform::lcDesktop, "About box: no frame came; it stays at %d,%d", outer.x(),
                    outer.y());
        }
        return;
    }
    frameWatch_->stop();
    // The frame has come. Framing leaves the inside where it was put, or moves it by the
    // frame's left and top edges; anywhere else, the user has moved the box, and it stays.
    const QPoint shift = inside.topLeft() - centredAt_;
    const QPoint edges = inside.topLeft() - outer.topLeft();
    if (shift != QPoint() && shift != edges) {
        qCDebug(platform::lcDesktop, "About box: moved by the user to %d,%d; it stays", outer.x(),
                outer.y());
        return;
    }
    centreOnScreen();
    qCDebug(platform::lcDesktop, "About box: framed (%d,%d %dx%d), centred again at %d,%d",
            outer.x(), outer.y(), outer.width(), outer.height(), outerGeometry().x(),
            outerGeometry().y());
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
