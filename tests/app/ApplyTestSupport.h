#pragma once

// What the Apply tests share: the application started on real files, a watcher that plays the user at the
// progress sheet while Apply blocks in its modal loop, and readers of the dates on disk that do not go
// through the program's own code (statx and a decoder of the Mac attributes blob written here).

#include "app/ApplicationEntry.h"
#include "app/MainController.h"
#include "core/actions/ActionList.h"
#include "core/engine/ProcessingEngine.h"
#include "core/model/FileList.h"
#include "platform/BuildSettings.h"
#include "platform/FilePath.h"
#include "platform/queues/Queues.h"
#include "views/perform/PerformWindow.h"
#include "views/preview/PreviewTableViewController.h"

#include "support/FileDatesOnDisk.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <functional>
#include <optional>

namespace varnelle::test {

// Counts the ends of preview passes after which nothing more was asked for (Apply is enabled then).
struct PreviewEnds {
    PreviewEnds()
    {
        QObject::connect(&ProcessingEngine::shared(), &ProcessingEngine::applyEnabled, &guard, [this] { ++count; });
    }
    bool settleAfter(int mark, const std::function<bool()> &condition = [] { return true; }, int limitMs = 60000)
    {
        return spinUntil([&] { return count > mark && ProcessingEngine::shared().operationQueue().operationCount() == 0
                                      && condition(); },
                         limitMs);
    }
    // Nothing on its way: no operation queued and no delayed preview armed.
    static bool quiet()
    {
        const MainController *main = MainController::sharedInstance();
        return ProcessingEngine::shared().operationQueue().operationCount() == 0
               && !(main && main->isPreviewTimerPending());
    }
    QObject guard;
    int count = 0;
};

inline PreviewTableViewController &table()
{
    return PreviewTableViewController::shared();
}

inline int listedItems()
{
    const auto list = ProcessingEngine::shared().currentFileList();
    return list ? int(list->files().size()) : 0;
}

// The parameters of the date actions for one date and time.
inline QVariantMap dateParameters(QDate date, QTime time, bool changeDate, bool changeTime, int automaticResolution)
{
    return {{QStringLiteral("year"), date.year()},          {QStringLiteral("month"), date.month()},
            {QStringLiteral("day"), date.day()},            {QStringLiteral("hour"), time.hour()},
            {QStringLiteral("minute"), time.minute()},      {QStringLiteral("second"), time.second()},
            {QStringLiteral("changeDate"), changeDate},     {QStringLiteral("changeTime"), changeTime},
            {QStringLiteral("automaticResolution"), automaticResolution}};
}

// Real files of these names in the folder, each holding its name.
inline QStringList makeNamedFiles(const QString &folder, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
        paths << path;
    }
    return paths;
}

inline void selectAction(MainController &controller, const char *name)
{
    QComboBox *popUp = controller.actionPopUpButton();
    const int index = ActionList::sharedActionList().popUpMenuIndexForName(QString::fromLatin1(name));
    popUp->setCurrentIndex(index);
    emit popUp->activated(index); // as a user's pick
}

// Plays the user at the progress sheet while Apply runs its modal loop: notes that a sheet was up and
// what it said, and presses OK on the summary (after onSummary, which may take a screenshot).
class SheetWatcher {
public:
    explicit SheetWatcher(MainController &controller) : m_controller(controller)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
    }
    std::function<void(PerformViewController &)> onSummary;
    bool sawSheet = false;
    int summaries = 0;
    QString header, text;

private:
    void look()
    {
        PerformWindow *window = m_controller.getPerformWindow();
        if (!window || !window->isVisible())
            return;
        sawSheet = true;
        PerformViewController &sheet = *window->performViewController();
        if (sheet.okButton()->isHidden())
            return;
        ++summaries;
        header = sheet.header()->text();
        text = sheet.label()->text();
        if (onSummary)
            onSummary(sheet);
        sheet.okButton()->click();
    }
    MainController &m_controller;
    QTimer m_timer;
};

// The dates on disk as another program sees them.
struct DiskDates {
    std::optional<std::int64_t> blobCreation;  // the Mac attributes' create date, Unix seconds; nullopt: no blob
    bool blobCreationNotSet = false;           // the blob says "not set"
    std::int64_t modification = 0;             // statx mtime, seconds
    std::optional<std::int64_t> birth;         // statx btime where the file system has one
};

inline DiskDates readDiskDates(const QString &path)
{
    DiskDates dates;
    const QByteArray name = nativePath(path);
    struct statx st {};
    EXPECT_EQ(0, ::statx(AT_FDCWD, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_MTIME | STATX_BTIME, &st)) << name.constData();
    dates.modification = st.stx_mtime.tv_sec;
    if (st.stx_mask & STATX_BTIME)
        dates.birth = st.stx_btime.tv_sec;
    const BlobCreationDate created = blobCreationDate(path);
    if (created.notSet)
        dates.blobCreationNotSet = true;
    else if (created.blobPresent)
        dates.blobCreation = created.unixSeconds;
    return dates;
}

} // namespace varnelle::test
