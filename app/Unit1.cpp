#include "app/Unit1.h"

#include "about/Unit2.h"
#include "alarm/AlarmCheck.h"
#include "app/CommandLine.h"
#include "platform/Logind.h"
#include "platform/Profile.h"
#include "platform/WakeAlarm.h"
#include "system/SoundKeeper.h"
#include "toolkit/Application.h"
#include "toolkit/Dispatch.h"
#include "toolkit/Exception.h"

TForm1* Form1 = nullptr;

const QString TForm1::kUnstorableSoundFile = QStringLiteral(
    "Этот файл нельзя выбрать: его имя не сохранится в настройках как есть (в нём перевод "
    "строки, пробелы в начале или в конце, кавычки вокруг или больше 2047 знаков). "
    "Переименуйте файл или выберите другой.");

TForm1::TForm1()
    : timer_(std::make_unique<toolkit::TTimer>()),
      openDialog_(std::make_unique<toolkit::TOpenDialog>(this)),
      alarmCheck_(std::make_unique<AlarmCheck>()),
      wakeAlarm_(std::make_unique<platform::WakeAlarm>()),
      logind_(std::make_unique<platform::Logind>()) {
    setupUi(this);
    setFixedSize(325, 374);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    move(192, 107);

    SpinEdit1->SetMinValue(0);
    SpinEdit1->SetMaxValue(24); // 24 stands only until SpinEdit1Change wraps it
    SpinEdit1->SetMaxLength(2);
    SpinEdit1->SetEditorEnabled(false);
    SpinEdit2->SetMinValue(0);
    SpinEdit2->SetMaxValue(60); // 60 stands only until SpinEdit2Change carries it
    SpinEdit2->SetMaxLength(2);
    SpinEdit2->SetEditorEnabled(false);
    Edit2->SetMaxLength(32);
    Button2->SetWordWrap(true);
    // Labels size themselves to their text: the layout's widths fit its own font only.
    for (toolkit::TLabel* label : {Label1, Label2, Label3, Label4})
        label->AdjustBounds();

    // For screen readers: each label names the field beside it, and fields without a
    // label of their own get a name.
    Label1->setBuddy(SpinEdit1); // the hour's word
    Label2->setBuddy(SpinEdit2);
    Label4->setBuddy(TrackBar1);
    Label3->setBuddy(Edit2);
    toolkit::SetAccessibleText(SpinEdit1, QStringLiteral("Часы"),
                               QStringLiteral("Час срабатывания будильника"));
    toolkit::SetAccessibleText(SpinEdit2, QStringLiteral("Минуты"),
                               QStringLiteral("Минута срабатывания будильника"));
    toolkit::SetAccessibleText(CheckBox1, CheckBox1->Caption(),
                               QStringLiteral("Запускать программу при входе в систему"));
    toolkit::SetAccessibleText(Edit1, QStringLiteral("Звуковой файл"),
                               QStringLiteral("Файл, который играет будильник"));
    toolkit::SetAccessibleText(Button1, QStringLiteral("Выбрать звуковой файл"));
    toolkit::SetAccessibleText(TrackBar1, Label4->Caption(),
                               QStringLiteral("Громкость звука будильника"));
    toolkit::SetAccessibleText(
        CheckBox5, CheckBox5->Caption(),
        QStringLiteral("Вернуть прежнюю громкость, когда будильник выключен"));
    toolkit::SetAccessibleText(Edit2, Label3->Caption(),
                               QStringLiteral("Текст, который будильник показывает"));
    toolkit::SetAccessibleText(Button3, Button3->Caption(),
                               QStringLiteral("Спрятать окно в область уведомлений"));
    toolkit::SetAccessibleText(Button4, Button4->Caption(), QStringLiteral("Закрыть программу"));

    Timer1 = timer_.get();
    Timer1->SetInterval(10000);
    Timer1->SetEnabled(false);

    PopupMenu1 = new toolkit::TPopupMenu(this);
    N1 = new toolkit::TMenuItem(QStringLiteral("N1"), QStringLiteral("О Программе..."), this);
    N2 = new toolkit::TMenuItem(QStringLiteral("N2"), QStringLiteral("Свернуть"), this);
    N3 = new toolkit::TMenuItem(QStringLiteral("N3"), QStringLiteral("Включить"), this);
    N4 = new toolkit::TMenuItem(QStringLiteral("N4"), QStringLiteral("Выход"), this);
    for (auto* item : {N1, N2, N3, N4})
        PopupMenu1->Add(item);

    OpenDialog1 = openDialog_.get();
    OpenDialog1->Filter = QStringLiteral("WAVE|*.wav");

    sound_ =
        std::make_unique<SoundKeeper>([this](int position) { TrackBar1->SetPosition(position); });

    OnCreate = [this] { FormCreate(); };
    OnDestroy = [this] { FormDestroy(); };
    SpinEdit1->OnChange = [this] { SpinEdit1Change(); };
    SpinEdit2->OnChange = [this] { SpinEdit2Change(); };
    CheckBox1->OnClick = [this] { CheckBox1Click(); };
    CheckBox2->OnClick = [this] { CheckBox2Click(); };
    CheckBox3->OnClick = [this] { CheckBox3Click(); };
    Button1->OnClick = [this] { Button1Click(); };
    Button2->OnClick = [this] { Button2Click(); };
    Button3->OnClick = [this] { Button3Click(); };
    Button4->OnClick = [this] { Button4Click(); };
    Timer1->OnTimer = [this] { Timer1Timer(); };
    logind_->OnResume = [this] { toolkit::Dispatch([this] { LogindResume(); }); };
    // Tells a level the user chose from one the capture showed.
    TrackBar1->OnChange = [this] { sound_->SliderChanged(); };
    N1->OnClick = [this] { Button2Click(); }; // the menu's About item opens the box too
    N2->OnClick = [this] { N2Click(); };
    N3->OnClick = [this] { N3Click(); };
    N4->OnClick = [this] { N4Click(); };
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    LoadConfiguration();
    SetCaption(QStringLiteral("Рассветник ") + QLatin1String(kTitleVersion));
    CaptureStartUpVolume();
    AddTrayIcon();
}

void TForm1::FormDestroy() {
    RemoveTrayIcon();
    SilenceAlarmOnQuit();
    SaveConfiguration();
}

// The sound ends with the program, but the output would keep the alarm's level (and an
// unmute): quitting while an alarm rings puts back what a disarm would. The sound
// service's end waits for it, for a bounded time.
void TForm1::SilenceAlarmOnQuit() {
    if (Sound().AlarmFired())
        SilenceAlarm();
}

void TForm1::CheckBox2Click() {
    Button1->setEnabled(CheckBox2->Checked());
    CheckBox4->setEnabled(CheckBox2->Checked());
}

// A file whose name the settings file cannot give back as it is (a line break in it,
// blanks at its ends, a pair of quote marks around it, a very long path) would be
// another file, or none, at the next start: it is refused, and the previous choice stays.
void TForm1::Button1Click() {
    const QString previous = OpenDialog1->FileName;
    if (!OpenDialog1->Execute())
        return;
    if (!platform::ProfileValueReadsBack(OpenDialog1->FileName)) {
        OpenDialog1->FileName = previous;
        throw toolkit::Exception(kUnstorableSoundFile);
    }
    Edit1->SetText(OpenDialog1->FileName);
}

void TForm1::Button2Click() {
    if (!AboutBox) {
        toolkit::Application->CreateForm(AboutBox);
        toolkit::Application->ShowHeldErrorBoxes(); // start-up is long over
    }
    AboutBox->Show();
}

void TForm1::Button4Click() {
    Close();
}

void TForm1::N4Click() {
    Close();
}
