#include "toolkit/Application.h"

#include "toolkit/Dispatch.h"
#include "toolkit/DisplayLoss.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <utility>

namespace toolkit {

TApplication* Application = nullptr;

TApplication::TApplication() : title_(TitleFromFileName(ExeName())) {
    Application = this;
}

TApplication::~TApplication() {
    DestroyForms();
    if (Application == this)
        Application = nullptr;
}

QString TApplication::ExeName() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString TApplication::TitleFromFileName(const QString& path) {
    QString name = path.section(u'/', -1);
    name = name.section(u'.', 0, 0);
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

void TApplication::adopt(std::unique_ptr<TForm> form) {
    forms_.push_back(std::move(form));
    ++creating_;
    forms_.back()->OnCreate.Fire(); // never throws: it runs through the dispatch point
    --creating_;
}

bool TApplication::HoldErrorBox(const QString& message) {
    if (creating_ == 0)
        return false;
    heldErrorBoxes_ << message;
    return true;
}

void TApplication::ShowHeldErrorBoxes() {
    // A close request while one is open (a signal) ends the program without the rest.
    while (!heldErrorBoxes_.isEmpty() && !terminated_)
        ShowErrorBox(heldErrorBoxes_.takeFirst());
    heldErrorBoxes_.clear();
}

void TApplication::Run() {
    ShowHeldErrorBoxes();
    // A close request during start-up (e.g. SIGTERM while the error box is open) ends
    // the program before its loop starts.
    if (!terminated_) {
        if (auto* main = MainForm())
            main->show();
        WatchDisplayLoss();
        displayLossArmed_ = true;
        QApplication::exec();
    }
    DestroyForms();
}

void TApplication::Terminate() {
    terminated_ = true;
    // exit() leaves every running loop, modal ones included, at its next turn.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void TApplication::DisplayLost() {
    if (!std::exchange(displayLossArmed_, false) || !OnDisplayLost)
        return;
    try {
        OnDisplayLost();
    } catch (const std::exception& e) { // the toolkit's errors carry their text in UTF-8
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), e.what());
    }
}

void TApplication::DestroyForms() {
    displayLossArmed_ = false; // OnDestroy takes over
    ShowHeldErrorBoxes();      // when the loop never ran
    while (!forms_.empty()) {
        TForm& form = *forms_.back();
        form.hide();
        form.OnDestroy.Fire();
        forms_.pop_back();
    }
}

} // namespace toolkit
