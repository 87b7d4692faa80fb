#pragma once

#include "about/Unit2.h"
#include "app/Unit1.h"
#include "support/ScopedServices.h"
#include "toolkit/Application.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

// Start-up as the program does it, as far as the box is concerned: an application
// with a main window, then the box created hidden. The main window's own start-up
// (settings, sound, tray) is not run; Form1 is there for its button and menu item.
class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        services->errorBox = [this](const QString&, const QString& text) {
            errorBoxes.push_back(text);
        };
        services->shell = [this](const QString& address) { opened.push_back(address); };
        app = std::make_unique<toolkit::TApplication>();
        app->CreateForm(mainWindow);
        app->CreateForm(AboutBox);
        box = AboutBox;
        form1 = std::make_unique<TForm1>();
        Form1 = form1.get();
    }

    void TearDown() override {
        Form1 = nullptr;
        form1.reset();
        app.reset(); // destroys the forms
        AboutBox = nullptr;
    }

    static void Click(QWidget* widget, QPoint at = QPoint(-1, -1)) {
        if (at == QPoint(-1, -1))
            at = widget->rect().center();
        const QPointF global = widget->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }

    // Sends a key press and release to a widget; keys it ignores go on to its parents.
    static void PressKey(QWidget* target, int key) {
        const auto modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(target, &release);
    }

    std::unique_ptr<toolkit::TApplication> app;
    toolkit::TForm* mainWindow = nullptr;
    TAboutBox* box = nullptr;
    std::unique_ptr<TForm1> form1;
    QStringList opened;
    QStringList errorBoxes;
    testing_support::ScopedServices services;
};
