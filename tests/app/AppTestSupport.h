#pragma once

// The application started in the test process as main() starts it (with its event loop run by the
// test), a small action registered under real names, and an alert presenter that records instead of
// showing.

#include "app/AppDelegate.h"
#include "app/ApplicationEntry.h"
#include "app/MainController.h"
#include "core/actions/ActionList.h"
#include "core/actions/BaseAction.h"
#include "shell/controls/AlertPresenter.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

namespace varnelle::test {

// Stands for a date action: shows the current and the new creation (or modification) date of every
// item, the new one moved by "offset" days; counts its preview passes.
class WindowTestAction : public BaseAction {
public:
    explicit WindowTestAction(QString name, QString key) : m_name(std::move(name)), m_key(std::move(key)) {}
    QString actionName() const override { return m_name; }
    QVariantMap defaultParameters() const override
    {
        QVariantMap parameters = BaseAction::defaultParameters();
        parameters.insert(QStringLiteral("offset"), qint64(0));
        return parameters;
    }
    bool doubleHeightRows() override { return true; }
    void prepareParametersForPreview() override { passes(m_name).fetch_add(1); }
    void addPreviewDataFor(const QString &path, QVariantMap &row, QVariantMap &) override
    {
        BaseAction::addPreviewDataFor(path, row);
        const QDateTime current(QDate(2021, 3, 3), QTime(10, 0), QTimeZone::utc());
        row.insert(m_key, current);
        row.insert(QStringLiteral("new_") + m_key, current.addDays(getParamInt(QStringLiteral("offset"), 0)));
    }
    QWidget *parameterView() override
    {
        if (!m_view) {
            auto *view = new QWidget;
            auto *layout = new QHBoxLayout(view);
            layout->addWidget(new QLabel(QStringLiteral("Days to add:")));
            auto *days = new QSpinBox;
            days->setRange(-1000, 1000);
            days->setValue(int(getParamInt(QStringLiteral("offset"), 0)));
            QObject::connect(days, &QSpinBox::valueChanged, view,
                             [this](int value) { setParameterValue(qint64(value), QStringLiteral("offset")); });
            layout->addWidget(days);
            layout->addStretch(1);
            m_view = view;
        }
        return m_view;
    }

    static std::atomic<int> &passes(const QString &name)
    {
        static std::mutex lock;
        static std::map<QString, std::atomic<int>> counts;
        std::lock_guard guard(lock);
        return counts[name];
    }

private:
    QString m_name;
    QString m_key;
    QPointer<QWidget> m_view;
};

inline void registerWindowTestActions()
{
    ActionList::sharedActionList().registerActionFactory(QStringLiteral("creation date"), [] {
        return std::make_shared<WindowTestAction>(QStringLiteral("creation date"), QStringLiteral("creation"));
    });
    ActionList::sharedActionList().registerActionFactory(QStringLiteral("modification date"), [] {
        return std::make_shared<WindowTestAction>(QStringLiteral("modification date"), QStringLiteral("modification"));
    });
}

struct RecordingAlerts : AlertPresenter {
    RecordingAlerts() { AlertPresenter::setCurrent(this); }
    ~RecordingAlerts() override { AlertPresenter::setCurrent(nullptr); }
    Answer ask(const Alert &alert, QWidget *) override
    {
        titles << alert.title;
        return {0, false};
    }
    void beep() override { ++beeps; }
    QStringList titles;
    int beeps = 0;
};

// Real files in a temporary folder.
inline QStringList makeFiles(const QString &folder, const QString &prefix, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/%2%3.txt").arg(folder, prefix).arg(i, 2, 10, QLatin1Char('0'));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray("file ") + QByteArray::number(i));
        paths << path;
    }
    return paths;
}

// Starts the application with the files and waits until start-up has finished.
inline std::unique_ptr<RunningApplication> startForTest(const QStringList &files)
{
    registerWindowTestActions();
    std::unique_ptr<RunningApplication> app = startApplication(files);
    spinUntil([&] { return app->controller && app->controller->hasFinishedInitializing(); }, 30000);
    return app;
}

} // namespace varnelle::test
