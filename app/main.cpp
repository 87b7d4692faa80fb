#include "about/Unit2.h"
#include "app/CommandLine.h"
#include "app/DisplayOpening.h"
#include "app/LookAndFeel.h"
#include "app/SingleInstance.h"
#include "app/Unit1.h"
#include "platform/BusProbe.h"
#include "platform/SoundService.h"
#include "toolkit/Application.h"
#include "toolkit/ShutdownSignals.h"

#include <QApplication>

#include <cstdio>
#include <optional>

int main(int argc, char** argv) {
    // --help, --version and mistakes need no display; Qt's own options are Qt's.
    const CommandLine commandLine = ReadCommandLine(argc, argv);
    if (commandLine.exitStatus) {
        std::fputs(commandLine.out.c_str(), stdout);
        std::fputs(commandLine.err.c_str(), stderr);
        return *commandLine.exitStatus;
    }

    // One copy per session: a later start brings the running copy's window forward and
    // ends without touching the settings.
    SingleInstance instance(SessionFolder());
    switch (instance.Claim()) {
    case SingleInstance::Start::HandedOver:
        return 0;
    case SingleInstance::Start::NoAnswer:
        std::fputs("dawnling: a copy already runs in this session but does not answer\n", stderr);
        return 1;
    case SingleInstance::Start::First:
        break;
    }

    // A session or system bus that is there but does not answer would hold the start for
    // good, in Qt's first calls to it: the run goes on without it.
    platform::AvoidSilentBuses();
    std::optional<DisplayOpening> opening(std::in_place, argv[0]);
    QApplication qtApp(argc, argv);
    opening.reset();
    // After the application object and gone before it; it outlives the forms.
    platform::SoundService sound;
    HandOverServer handOver(instance.SocketPath());
    if (!handOver.Listening())
        instance.Release(); // later starts then run copies of their own
    SetUpLookAndFeel();
    toolkit::TApplication application;
    toolkit::InstallShutdownSignals();

    application.Initialize();
    application.CreateForm(Form1);
    // The About box is made when it is first opened (TForm1::Button2Click): its widgets
    // and picture are not needed for the main window's first showing.
    handOver.OnActivate = [&handOver] {
        Form1->RestoreFromAnotherStart(handOver.ActivationToken());
    };
    // The settings are the controls' own values: they are saved without a display.
    // The program ends right after this, without its destructors: what a quit puts back
    // is waited for here.
    application.OnDisplayLost = [&sound] {
        Form1->SaveConfiguration();
        Form1->SilenceAlarmOnQuit();
        sound.FinishQueued(platform::SoundService::kExitWait);
    };
    application.Run();
    return 0;
}
