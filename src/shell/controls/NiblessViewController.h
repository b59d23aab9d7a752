#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace varnelle {

// The base of controllers whose view is built in code. Make them with make<T>(...): unless the controller
// delays its build, build() runs once the object is complete, so a subclass's build() sees its own fields.
class NiblessViewController : public QObject {
    Q_OBJECT
public:
    template <typename T, typename... Args> static std::unique_ptr<T> make(Args &&...args)
    {
        std::unique_ptr<T> controller(new T(std::forward<Args>(args)...));
        if (!controller->delayedBuild())
            controller->build();
        return controller;
    }

    // Runs `buildFunc` once, at once (it is not kept); the controller counts as delaying its build.
    explicit NiblessViewController(const std::function<void()> &buildFunc, QObject *parent = nullptr);
    ~NiblessViewController() override;

    const std::function<void()> &buildFunc() const { return m_buildFunc; }
    void setBuildFunc(std::function<void()> f) { m_buildFunc = std::move(f); }
    bool delayedBuild() const { return m_delayedBuild; }
    void setDelayedBuild(bool delayed) { m_delayedBuild = delayed; }

    // Only what build() or the build function assigned.
    QWidget *view() const { return m_view; }
    void setView(QWidget *view) { m_view = view; }

    // Subclasses build their view here and assign it; the base does nothing.
    virtual void build() {}

protected:
    explicit NiblessViewController(bool delayedBuild = false, QObject *parent = nullptr);

private:
    std::function<void()> m_buildFunc;
    bool m_delayedBuild = false;
    QPointer<QWidget> m_view;
};

} // namespace varnelle
