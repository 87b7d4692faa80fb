#include "AboutFixture.h"

#include "platform/Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace shell_test {

// Stands in for the desktop's handler of a URL scheme.
class SchemeHandler : public QObject {
    Q_OBJECT
public:
    QStringList opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.push_back(url.toString()); }
};

} // namespace shell_test

// The real shell path: no test hook, the addresses go through Qt to the scheme handlers.
class ShellTest : public AboutBoxTest {
protected:
    void SetUp() override {
        AboutBoxTest::SetUp();
        services->shell = {};
        for (const char* scheme : {"http", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &handler, "open");
    }
    void TearDown() override {
        for (const char* scheme : {"http", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        AboutBoxTest::TearDown();
    }

    shell_test::SchemeHandler handler;
};

TEST_F(ShellTest, LinksReachTheDesktopHandlersUnchanged) {
    box->Show();
    Click(box->Label2);
    Click(box->Label4);
    EXPECT_EQ(handler.opened,
              QStringList({"http://dawnling.example.org/", "mailto:dawnling@example.org"}));
    EXPECT_TRUE(box->isVisible());
}

TEST_F(ShellTest, AnAddressWithoutHandlerIsDroppedQuietly) {
    box->Show();
    platform::ShellExecute(QStringLiteral("dawnling-unhandled:nothing"));
    EXPECT_TRUE(handler.opened.isEmpty());
    EXPECT_TRUE(errorBoxes.isEmpty());
    EXPECT_TRUE(box->isVisible());
}

#include "shell_test.moc"
