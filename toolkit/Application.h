#pragma once

#include "toolkit/Form.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace toolkit {

// The application object: title, forms, message loop and orderly shutdown.
class TApplication {
public:
    TApplication();
    ~TApplication();

    // Nothing is installed in the start-up hook; kept for the entry's fixed order.
    void Initialize() {}

    // Creates a form, stores it in the variable and runs its OnCreate; the first form
    // created is the main window.
    template <class T> void CreateForm(T*& variable) {
        auto form = std::make_unique<T>();
        variable = form.get();
        adopt(std::move(form));
    }

    // Shows the main window and runs the loop until Terminate; then destroys the
    // forms, the last created first.
    void Run();
    // Ends the loop at its next turn.
    void Terminate();
    // Destroys the forms (each form's OnDestroy runs first); Run calls it.
    void DestroyForms();

    // Runs while the loop runs, once, when the connection to the display breaks: Qt then
    // ends the program at once, and no OnDestroy runs. It may need no display; what it
    // throws is printed, as no box can be shown.
    std::function<void()> OnDisplayLost;
    void DisplayLost();

    // An error box raised while a form is being created waits until start-up is done
    // (every form created, each OnCreate run to its end) and is shown, in order, before
    // the loop starts: a box's modal loop runs handlers, and none may run half-way
    // through start-up. True when the box was kept for later.
    bool HoldErrorBox(const QString& message);
    // Shows the kept boxes; Run and DestroyForms call it.
    void ShowHeldErrorBoxes();

    TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }
    QString Title() const { return title_; }

    // "dawnling" -> "Dawnling": the program file's name cut at its first ".", the first
    // character upper-cased and the rest lower-cased.
    static QString TitleFromFileName(const QString& path);
    // The program file's full path, resolved.
    static QString ExeName();

private:
    void adopt(std::unique_ptr<TForm> form);

    QString title_;
    std::vector<std::unique_ptr<TForm>> forms_;
    bool terminated_ = false;
    bool displayLossArmed_ = false; // the forms exist and OnDestroy has not run
    int creating_ = 0;
    QStringList heldErrorBoxes_;
};

extern TApplication* Application;

} // namespace toolkit
