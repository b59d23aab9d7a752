#pragma once

#include "core/actions/ErrorMessageHelper.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

namespace varnelle {

class BaseAction;

// The answers of prepare that need no question.
inline const QString proceedToken = QString::fromLatin1(ErrorMessageHelper::DO_NOT_ASK_AND_PROCEED);
inline const QString doesNotApplyToken = QString::fromLatin1(ErrorMessageHelper::DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY);

// The item an action is asked to work on: the input context's "inputPath".
QString inputPathOf(const QVariantMap &input);

// An action's parameter view, made on first use. The view may sit in the window while the action is
// released on another thread, so it is deleted from the main thread's event loop.
class OwnedParameterView {
public:
    OwnedParameterView() = default;
    OwnedParameterView(const OwnedParameterView &) = delete;
    OwnedParameterView &operator=(const OwnedParameterView &) = delete;
    ~OwnedParameterView()
    {
        if (m_view)
            m_view->deleteLater();
    }
    QWidget *get(const std::function<QWidget *()> &build)
    {
        if (!m_view)
            m_view = build();
        return m_view;
    }
    QWidget *existing() const { return m_view; }

private:
    QPointer<QWidget> m_view;
};

// Why an action could not make an item's new date when the item is not to blame: the amount moves the date
// beyond the years the calendar counts, or a setting names no date (a settings file changed by hand). The
// item fails with an error that says so, and none of its dates is written.
struct DatePlanProblem {
    enum class Kind { outsideCalendar, setting };
    Kind kind = Kind::outsideCalendar;
    // For a setting: which one holds what.
    QString text;

    static DatePlanProblem outsideCalendar() { return {Kind::outsideCalendar, QString()}; }
    static DatePlanProblem setting(const QString &text) { return {Kind::setting, text}; }
    // The item's error; `embedded` when the dates at stake are embedded ones.
    void report(const QString &path, bool embedded, QVariantMap &output) const;
};

// A stored whole-number parameter of an action, read strictly: nullopt when it is absent or holds no whole
// number (a text, a fraction), so that a hand-edited settings file cannot pass for a valid choice.
std::optional<qint64> storedIntegerParameter(const BaseAction &action, const QString &key);

// A stored on/off parameter: a truth value, a whole number (0 is off) or the texts "YES", "NO", "true" and
// "false" (any case). `absent` when the key is missing; nullopt for anything else.
std::optional<bool> storedFlagParameter(const BaseAction &action, const QString &key, bool absent);
// The same; a value that is neither on nor off fails the item at `path` with a message naming the setting.
std::optional<bool> storedFlagOrReport(const BaseAction &action, const char *key, bool absent, const QString &path,
                                       QVariantMap &output);

} // namespace varnelle
