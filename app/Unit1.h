#pragma once

#include "app/TrayIcon.h"
#include "toolkit/Form.h"
#include "toolkit/Menu.h"
#include "toolkit/OpenDialog.h"
#include "toolkit/Timer.h"
#include "toolkit/TrayMessages.h"

#include "ui_Unit1.h"

#include <QPointer>
#include <QtGlobal>
#include <memory>

class AlarmCheck;
class SoundKeeper;
namespace platform {
class Logind;
class WakeAlarm;
} // namespace platform

// The main window. Its handlers live in the folder of their concern: the alarm,
// wake-time and settings handlers under alarm/, the icon's under app/TrayIcon.cpp.
class TForm1 : public toolkit::TForm, public Ui::Form1, public toolkit::TTrayMessageWindow {
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;

    // Components without a place on the window.
    toolkit::TTimer* Timer1;
    toolkit::TPopupMenu* PopupMenu1;
    toolkit::TMenuItem* N1;
    toolkit::TMenuItem* N2;
    toolkit::TMenuItem* N3;
    toolkit::TMenuItem* N4;
    toolkit::TOpenDialog* OpenDialog1;

    // The error when the chosen sound file's name cannot be kept in the settings file.
    static const QString kUnstorableSoundFile;

    void FormCreate();
    void CheckBox2Click();
    void CheckBox1Click();
    void FormDestroy();
    void N2Click();
    void N4Click();
    void Button1Click();
    void CheckBox3Click();
    void N3Click();
    void SpinEdit1Change();
    void SpinEdit2Change();
    void Button4Click();
    void Button3Click();
    void Button2Click();
    void Timer1Timer();
    void SaveConfiguration();
    void LoadConfiguration();

    // The alarm's own steps: firing (level, sound, message) and silencing on disarm.
    void FireAlarm();
    void SilenceAlarm();
    // On the way out: the disarm's sound steps when an alarm rings.
    void SilenceAlarmOnQuit();
    // The start-up volume capture, kept trying while the sound server cannot give it.
    void CaptureStartUpVolume();
    // The machine's wake from suspend and its keeping awake, for the next wake minute.
    void KeepWakeUp(const QDateTime& now);
    // The login manager says the machine has resumed.
    void LogindResume();

    // Window messages, by number.
    void HandleTrayMessage(quint32 lParam);
    void HandleSysCommand(quint32 wParam);

    // Another start in the session handed over to this copy: the window comes forward as
    // a double click on the icon brings it.
    // A later start of the session, with the token its launcher gave it (or none).
    void RestoreFromAnotherStart(const QString& activationToken = {});

protected:
    void changeEvent(QEvent* event) override;
    void TrayCallback(quint32 uCallbackMessage, quint32 lParam) override;
    void TrayAreaChange() override;

private:
    void AddTrayIcon();
    void RemoveTrayIcon();
    SoundKeeper& Sound();
    // The hide and restore sequences; the caption of N2 tells which state the window is in.
    void HideSequence();
    void RestoreSequence();
    void RestoreFocus();

    NotifyIconData TrayIconData;
    QPointer<QWidget> focusBeforeHide_; // the control that had the focus when it was hidden
    std::unique_ptr<toolkit::TTimer> timer_;
    std::unique_ptr<toolkit::TOpenDialog> openDialog_;
    std::unique_ptr<SoundKeeper> sound_;
    std::unique_ptr<AlarmCheck> alarmCheck_; // what the check remembers between its ticks
    std::unique_ptr<platform::WakeAlarm> wakeAlarm_;
    std::unique_ptr<platform::Logind> logind_;
    int ringing_ = 0; // alarms whose box is not answered yet
};

extern TForm1* Form1;
