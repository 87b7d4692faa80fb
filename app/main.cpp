#include "about/Unit2.h"
#include "app/LookAndFeel.h"
#include "app/Unit1.h"
#include "toolkit/Application.h"
#include "toolkit/ShutdownSignals.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Qt's own arguments are Qt's; the program itself takes none.
    QApplication qtApp(argc, argv);
    SetUpLookAndFeel();
    toolkit::TApplication application;
    toolkit::InstallShutdownSignals();

    application.Initialize();
    application.CreateForm(Form1);
    application.CreateForm(AboutBox);
    application.Run();
    return 0;
}
