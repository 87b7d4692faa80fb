#include "about/Unit2.h"
#include "app/Unit1.h"
#include "toolkit/AppSetup.h"
#include "toolkit/Application.h"
#include "toolkit/ShutdownSignals.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Qt's own arguments are Qt's; the program itself takes none.
    QApplication qtApp(argc, argv);
    toolkit::SetUpLookAndFeel();
    toolkit::TApplication application;
    toolkit::InstallShutdownSignals();

    application.Initialize();
    application.CreateForm(Form1);
    application.CreateForm(AboutBox);
    application.Run();
    return 0;
}
