/*
 * Checks when a line given to ov_log reaches Qt's log: not before a DebugManager exists, and after
 * that according to the value of kLoggerIsOnKey, stored or registered, until setLoggerIsOn
 * overrides it. Each test keeps its settings in a temporary directory, and LogCapture gathers what
 * comes through.
 */
#include "platform/Log.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/logging/DebugManager.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace varnelle;
using varnelle::test::TempDir;

namespace {

// Collects the lines written through Qt's logging while it lives.
class LogCapture {
public:
    // Qt takes a plain function pointer as handler, so the lambda cannot capture `this` and
    // reaches the list through a static pointer. That pointer is set before the handler is
    // installed, and only one capture can be alive at a time.
    LogCapture()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { s_lines->append(message); });
    }
    ~LogCapture()
    {
        // The old handler returns first, so no message can meet a null list.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST(DebugManager, NothingIsLoggedBeforeTheManagerExists)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("before.plist")));
    DebugManager::registerDefaults(&defaults);
    LogCapture capture;
    ov_log("early %d", 1);
    EXPECT_TRUE(capture.lines().isEmpty());
    EXPECT_EQ(DebugManager::sharedDebugManager(), nullptr);

    DebugManager manager(nullptr, &defaults);
    ov_log("late %d", 2);
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("late 2")});
    // Constructing a manager is enough to let lines through, but it becomes the shared one in
    // awakeFromNib.
    EXPECT_EQ(DebugManager::sharedDebugManager(), nullptr);
    manager.awakeFromNib();
    EXPECT_EQ(DebugManager::sharedDebugManager(), &manager);
}

TEST(DebugManager, TheSwitchFollowsTheStoredKey)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("follow.plist")));
    DebugManager::registerDefaults(&defaults);
    // A stored false outweighs the registered true.
    ASSERT_TRUE(defaults.setValue(QString::fromLatin1(kLoggerIsOnKey), false));
    DebugManager manager(nullptr, &defaults);
    LogCapture capture;

    int evaluated = 0;
    ov_log("off %d", ++evaluated);
    EXPECT_EQ(evaluated, 0) << "the arguments of a dropped line are not evaluated";

    ASSERT_TRUE(defaults.setValue(QString::fromLatin1(kLoggerIsOnKey), true));
    ov_log("on %s", "now");

    manager.setLoggerIsOn(false);
    ov_log("silenced");
    EXPECT_EQ(defaults.boolean(QString::fromLatin1(kLoggerIsOnKey)), true) << "the stored key is untouched";

    ASSERT_TRUE(defaults.removeObject(QString::fromLatin1(kLoggerIsOnKey))); // back to the registered true
    ov_log("registered");
    EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("on now"), QStringLiteral("registered")}));
}

TEST(DebugManager, WithoutARegisteredDefaultLoggingStaysOff)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("unregistered.plist")));
    DebugManager manager(nullptr, &defaults);
    EXPECT_FALSE(loggerIsOn());
    // The manager is already alive, so it has to notice the registration by itself.
    DebugManager::registerDefaults(&defaults);
    EXPECT_TRUE(loggerIsOn()) << "registering the default is reported like a change";
}
