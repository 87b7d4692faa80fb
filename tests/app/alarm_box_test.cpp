// The alarm's real message box as the user meets it: the message shown exactly as it
// was typed or stored, whatever it looks like, and a box that can be answered (and an
// alarm that can be disarmed) while the file chooser is open.
#include "app/Unit1.h"
#include "support/ManualClock.h"
#include "support/SoundRecorder.h"
#include "support/WindowSystem.h"
#include "toolkit/MessageBox.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using testing_support::AtNextTurn;
using testing_support::ClickAsUser;
using testing_support::OpenWindows;

const QString kCaption = QStringLiteral("Рассветник");

// Watches a FIFO for a reader: a writer's non-blocking open succeeds only while some
// process has it open for reading. The writer's open also lets a blocked reader go on
// (it reads end of file), so a box that opens the FIFO cannot hang the test.
class FifoWatch {
public:
    explicit FifoWatch(QString path) : path_(std::move(path)) {
        ok_ = ::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0;
        thread_ = std::thread([this] {
            const QByteArray name = QFile::encodeName(path_);
            while (!stop_) {
                const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    opened_ = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~FifoWatch() {
        stop_ = true;
        thread_.join();
    }
    bool Ok() const { return ok_; }
    bool Opened() const { return opened_; }

private:
    QString path_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

// What the box showed while it was open.
struct ShownBox {
    int boxes = 0;
    bool plainTextWidget = false; // the message in the plain-text widget
    int labels = -1;              // widgets that would take markup as rich text
    QString text;
    bool textFits = false; // as high as its lines need, the last line drawn
    bool fitsOnScreen = false;
    bool answered = false; // OK took a click as the window system delivers it
};

class AlarmBox : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->show();
        form->SpinEdit1->SetValue(7);
        form->SpinEdit2->SetValue(0);
    }
    void TearDown() override {
        form.reset();
        Form1 = nullptr;
    }

    void arm() {
        clock.SetTime(QTime(6, 59, 55));
        form->CheckBox3->SetChecked(false);
        form->CheckBox3->SetChecked(true);
    }

    // Fires the alarm through the clock; `whileOpen` runs inside the box's own loop, then
    // the box is answered with a click on OK. A box that does not take the click is
    // closed from here, so the test goes on.
    ShownBox fire(const std::function<void()>& whileOpen = {}) {
        ShownBox shown;
        const AtNextTurn inBox([&] {
            const auto boxes = OpenWindows(kCaption);
            shown.boxes = int(boxes.size());
            if (boxes.isEmpty())
                return;
            QWidget* box = boxes.back();
            // Laid out again, as after the window manager's first resize.
            QCoreApplication::postEvent(box, new QEvent(QEvent::LayoutRequest));
            QCoreApplication::processEvents();
            shown.labels = int(box->findChildren<QLabel*>().size());
            if (auto* message = box->findChild<toolkit::TMessageText*>()) {
                shown.plainTextWidget = true;
                shown.text = message->Text();
                const int lines = message->LineCount(message->width());
                const int lineHeight = QFontMetrics(message->font()).height();
                shown.textFits = message->height() >= message->heightForWidth(message->width()) &&
                                 (message->Text().trimmed().isEmpty() ||
                                  testing_support::LowestInk(message) >= (lines - 1) * lineHeight);
            }
            shown.fitsOnScreen = box->width() <= box->screen()->availableGeometry().width() &&
                                 box->height() <= box->screen()->availableGeometry().height();
            if (whileOpen)
                whileOpen();
            QAbstractButton* ok = testing_support::OkButton(box);
            shown.answered = ok && ClickAsUser(ok);
            if (!shown.answered)
                box->close();
        });
        arm();
        clock.Advance(10000);
        return shown;
    }

    testing_support::ScopedManualClock clock;
    QStringList log;
    testing_support::SoundRecorder sound{&log};
    std::unique_ptr<TForm1> form;
};

struct HostileMessage {
    const char* name;
    QString text;
    std::optional<QString> held = std::nullopt; // what the one-line field makes of it
};

// Each message goes through Edit2 into the real box and must come out the same, as
// plain text; a FIFO or /dev/zero named as an image source must not be opened.
TEST_F(AlarmBox, ShowsEveryMessageAsPlainTextCharacterForCharacter) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString fifo = tmp.filePath(QStringLiteral("image"));
    const FifoWatch watch(fifo);
    ASSERT_TRUE(watch.Ok());

    const HostileMessage messages[] = {
        {"plain", QStringLiteral("Вставай!!!")},
        {"markup", QStringLiteral("<b>Bold</b> <i>and</i> <font size=7>big</font>")},
        {"html document", QStringLiteral("<html><body><h1>Up</h1><p>now</p></body></html>")},
        {"entities", QStringLiteral("a &amp; b &lt;c&gt; &#1056;&nbsp;&copy;")},
        {"a & b", QStringLiteral("a & b")},
        {"angle quote and bracket", QStringLiteral("‹Работа>")},
        {"tag-like text", QStringLiteral("x<y and y>z, <3")},
        {"link to a file", QStringLiteral("<a href=\"file:///etc/passwd\">open me</a>")},
        {"style and script",
         QStringLiteral("<style>*{font-size:300px}</style><script>alert(1)</script>x")},
        {"control characters",
         QStringLiteral("a\tb\nc\rd") + QChar(0x01) + QChar(0x1b) + QStringLiteral("[31mred") +
             QChar(0x7f),
         QStringLiteral("a\tb c d") + QChar(0x01) + QChar(0x1b) + QStringLiteral("[31mred") +
             QChar(0x7f)},
        {"right-to-left marks", QString(QChar(0x202e)) + QStringLiteral("abc") + QChar(0x202c) +
                                    QChar(0x200f) + QStringLiteral(" שלום ") + QChar(0x200e)},
        {"very long line", QString(2047, QChar(0x042f))},
        {"very long words", QStringLiteral("Подъём! ").repeated(250)},
        {"empty", QString()},
        // Last: a box that took these as rich text would hang on the FIFO or fill the
        // memory from /dev/zero. The rows above stop the test before that.
        {"image from a FIFO", QStringLiteral("<img src=\"%1\">").arg(fifo)},
        {"image from /dev/zero", QStringLiteral("<img src=\"/dev/zero\" width=10>")},
    };
    for (const auto& m : messages) {
        SCOPED_TRACE(m.name);
        const QString held = m.held.value_or(m.text);
        form->Edit2->SetText(m.text);
        EXPECT_EQ(form->Edit2->Text(), held);
        const ShownBox shown = fire();
        ASSERT_EQ(shown.boxes, 1);
        ASSERT_TRUE(shown.plainTextWidget);
        ASSERT_EQ(shown.labels, 0) << "a label would take markup as rich text";
        EXPECT_EQ(shown.text, held);
        EXPECT_TRUE(shown.fitsOnScreen);
        EXPECT_TRUE(shown.textFits);
        EXPECT_TRUE(shown.answered);
        EXPECT_TRUE(form->Edit2->toolTip().isEmpty());
        EXPECT_FALSE(watch.Opened()) << "the FIFO was opened for reading";
    }
}

// A message taken from the settings file reaches the box unchanged too.
TEST_F(AlarmBox, StoredMessageIsShownAsStored) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    testing_support::ScopedServices services;
    services->profileFolder = folder.path();
    const QString message =
        QStringLiteral("<a href=\"file:///etc/passwd\"><b>a</b></a> & b ‹Работа> &amp;");
    QFile ini(folder.filePath(QStringLiteral("sleeper.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[WakeTime]\r\nHour=7\r\n[Common]\r\nMessage=" + message.toUtf8() + "\r\n");
    ini.close();

    form->LoadConfiguration();
    EXPECT_EQ(form->Edit2->Text(), message);
    const ShownBox shown = fire();
    ASSERT_TRUE(shown.plainTextWidget);
    EXPECT_EQ(shown.text, message);
}

// The chooser is modal to the main window only: an alarm that fires while it is open
// shows a box that takes the user's click, and the icon's menu disarms the alarm.
TEST_F(AlarmBox, CanBeAnsweredAndDisarmedWhileTheFileChooserIsOpen) {
    form->CheckBox2->SetChecked(true);
    form->CheckBox4->SetChecked(true);
    form->Edit1->SetText(QStringLiteral("/s/loop.wav"));

    struct {
        bool chooserOpen = false;
        Qt::WindowModality modality = Qt::NonModal;
        QWidget* owner = nullptr;
        bool mainWindowTookClick = true;
        bool menuItemChosen = false;
        bool disarmedWhileBoxOpen = false;
        ShownBox box;
    } seen;

    const AtNextTurn inChooser([&] { // inside the chooser's loop
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        seen.chooserOpen = chooser != nullptr;
        if (!chooser)
            return;
        seen.modality = chooser->windowModality();
        seen.owner = chooser->parentWidget();
        // The main window itself still waits for the chooser.
        seen.mainWindowTookClick = ClickAsUser(form->CheckBox5);

        seen.box = fire([&] {             // inside the alarm box's loop, the chooser still open
            const AtNextTurn inMenu([&] { // inside the icon menu's loop
                seen.menuItemChosen = testing_support::ChooseAsUser(form->PopupMenu1, form->N3);
                if (!seen.menuItemChosen)
                    form->PopupMenu1->close();
            });
            form->HandleTrayMessage(WM_RBUTTONDOWN);
            seen.disarmedWhileBoxOpen = !form->CheckBox3->Checked();
        });
        chooser->reject();
    });
    form->Button1->Click();

    ASSERT_TRUE(seen.chooserOpen);
    EXPECT_EQ(seen.modality, Qt::WindowModal);
    EXPECT_EQ(seen.owner, form.get());
    EXPECT_FALSE(seen.mainWindowTookClick);
    ASSERT_EQ(seen.box.boxes, 1);
    EXPECT_TRUE(seen.box.answered) << "the alarm's box did not take the click";
    EXPECT_TRUE(seen.menuItemChosen);
    EXPECT_TRUE(seen.disarmedWhileBoxOpen);
    EXPECT_EQ(log, QStringList({"volume 00000000", "play '/s/loop.wav' 9", "stop 0"}));
    EXPECT_EQ(form->Edit1->Text(), "/s/loop.wav") << "the cancelled chooser changed nothing";
}

} // namespace
