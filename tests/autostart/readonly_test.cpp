#include "AutostartFixture.h"

#include "app/Unit1.h"

#include <QStandardPaths>

#include <memory>

// Root may write any folder whatever its mode, so an unwritable autostart folder is made
// as a read-only bind mount. A threaded process cannot enter a mount namespace of its own:
// the test runs this binary again under unshare, where the second half below is registered.

namespace {

const char* const kReadOnlyFolderVariable = "DAWNLING_TEST_READONLY_AUTOSTART";
const char* const kChildSuite = "InsideReadOnlyMount";
const QByteArray kOldEntry = "[Desktop Entry]\nType=Application\nName=Dawnling\n"
                             "Exec=/old/place/dawnling\n";

TEST_F(AutostartTest, ReadOnlyFolderRefusesTickAndKeepsEntry) {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare is not installed";
    Write(Entry(), kOldEntry);

    const QString script = QStringLiteral("mount --bind -o ro \"$1\" \"$1\" || exit 77\n"
                                          "exec \"$2\" --gtest_filter=%1.* --gtest_brief=1\n")
                               .arg(QLatin1String(kChildSuite));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kReadOnlyFolderVariable), Folder());
    child.setProcessEnvironment(env);
    child.start(unshare,
                {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), Folder(),
                 QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000));
    const std::string output = child.readAll().toStdString();
    if (child.exitCode() == 77 || output.find("unshare failed") != std::string::npos)
        GTEST_SKIP() << "no private mount namespace here: " << output;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("1 test"), std::string::npos) << output;

    EXPECT_EQ(Read(Entry()), kOldEntry);
    EXPECT_EQ(Names(Folder()), QStringList{QStringLiteral("Dawnling.desktop")});
}

// Runs inside the mount namespace, where the folder is read-only.
class InsideReadOnlyMount : public AutostartTest {
public:
    void TestBody() override {
        PointConfigDirsAt(QFileInfo(qEnvironmentVariable(kReadOnlyFolderVariable)).path());
        auto form = std::make_unique<TForm1>();

        form->CheckBox1->SetChecked(true);
        EXPECT_EQ(boxes_,
                  QStringList{QStringLiteral(
                      "Failed to create key Software\\Microsoft\\Windows\\CurrentVersion\\Run.")});
        EXPECT_TRUE(form->CheckBox1->Checked());

        boxes_.clear();
        form->CheckBox1->SetChecked(false);
        EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'\n').toStdString();
    }
};

[[maybe_unused]] const bool kChildRegistered = [] {
    if (qEnvironmentVariableIsSet(kReadOnlyFolderVariable)) {
        ::testing::RegisterTest(kChildSuite, "TickAndUntick", nullptr, nullptr, __FILE__, __LINE__,
                                []() -> AutostartTest* { return new InsideReadOnlyMount; });
    }
    return true;
}();

} // namespace
