#include "AutostartFixture.h"

#include "app/Unit1.h"

#include <QStandardPaths>

#include <memory>

// Root may write any folder whatever its mode, so an unwritable autostart folder is made
// as a read-only bind mount. A threaded process cannot enter a mount namespace of its own:
// the test runs this binary again under unshare, where the second half below is registered.

namespace {

const char* const kReadOnlyFolderVariable = "DAWNLING_TEST_READONLY_AUTOSTART";
const char* const kUserFolderVariable = "DAWNLING_TEST_USER_AUTOSTART";
const char* const kUserReadOnlyVariable = "DAWNLING_TEST_USER_READONLY";
const char* const kChildSuite = "InsideReadOnlyMount";
const QByteArray kOldEntry = "[Desktop Entry]\nType=Application\nName=Dawnling\n"
                             "Exec=/old/place/dawnling\n";

struct ReadOnlyCase {
    const char* name;
    bool userReadOnly; // the user's own folder is read-only too
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadOnlyFolder : public AutostartTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

// The machine-wide entry is kept either way; the user's own folder takes the tick where it
// can, and the error box comes only where it cannot.
TEST_P(ReadOnlyFolder, MachineWideEntryIsKept) {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare is not installed";
    Write(Entry(), kOldEntry);
    QDir().mkpath(UserFolder());

    const QString script = QStringLiteral("mount --bind -o ro \"$1\" \"$1\" || exit 77\n"
                                          "if [ \"$2\" = 1 ]; then\n"
                                          "  mount --bind -o ro \"$3\" \"$3\" || exit 77\n"
                                          "fi\n"
                                          "exec \"$4\" --gtest_filter=%1.* --gtest_brief=1\n")
                               .arg(QLatin1String(kChildSuite));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kReadOnlyFolderVariable), Folder());
    env.insert(QLatin1String(kUserFolderVariable), UserFolder());
    const QString userReadOnly =
        GetParam().userReadOnly ? QStringLiteral("1") : QStringLiteral("0");
    env.insert(QLatin1String(kUserReadOnlyVariable), userReadOnly);
    child.setProcessEnvironment(env);
    child.start(unshare,
                {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), Folder(),
                 userReadOnly, UserFolder(), QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000));
    const std::string output = child.readAll().toStdString();
    if (child.exitCode() == 77 || output.find("unshare failed") != std::string::npos)
        GTEST_SKIP() << "no private mount namespace here: " << output;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("1 test"), std::string::npos) << output;

    EXPECT_EQ(Read(Entry()), kOldEntry);
    EXPECT_EQ(Names(Folder()), QStringList{QStringLiteral("Dawnling.desktop")});
    EXPECT_TRUE(Names(UserFolder()).isEmpty()) << "unticked again at the end";
}

INSTANTIATE_TEST_SUITE_P(Autostart, ReadOnlyFolder,
                         ::testing::Values(ReadOnlyCase{"UserFolderWritable", false},
                                           ReadOnlyCase{"UserFolderReadOnlyToo", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs inside the mount namespace, where the machine-wide folder (and, if asked, the
// user's own one) is read-only.
class InsideReadOnlyMount : public AutostartTest {
public:
    void TestBody() override {
        PointConfigDirsAt(QFileInfo(qEnvironmentVariable(kReadOnlyFolderVariable)).path());
        services_->userAutostartFolder = qEnvironmentVariable(kUserFolderVariable);
        const QString userEntry =
            services_->userAutostartFolder + QStringLiteral("/Dawnling.desktop");
        const bool userReadOnly = qEnvironmentVariable(kUserReadOnlyVariable) == u'1';
        auto form = std::make_unique<TForm1>();

        form->CheckBox1->SetChecked(true);
        if (userReadOnly) {
            EXPECT_EQ(boxes_, QStringList{kCreateKeyError});
            EXPECT_FALSE(QFileInfo::exists(userEntry));
        } else {
            EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'\n').toStdString();
            EXPECT_TRUE(QFileInfo(userEntry).isFile());
        }
        EXPECT_TRUE(form->CheckBox1->Checked());

        boxes_.clear();
        form->CheckBox1->SetChecked(false);
        EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(userEntry));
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
