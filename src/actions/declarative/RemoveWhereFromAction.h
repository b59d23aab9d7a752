#pragma once

#include "core/actions/BaseAction.h"

#include <QPointer>

namespace varnelle {

class Wall;

// "remove wherefroms": removes the records of where each listed item was downloaded from (the Mac list and
// the freedesktop origin and referrer). It has no options; its one parameter, "active", is kept so that
// the settings and droplets store it like any action's, and loading stored parameters replaces the
// dictionary whole.
class RemoveWhereFromAction : public BaseAction {
    Q_OBJECT
public:
    static constexpr double leftInset = 88.0;
    static constexpr double rightInset = -21.0;
    static constexpr double topInset = 15.0;

    ~RemoveWhereFromAction() override;

    QString actionName() const override;
    QVariantMap defaultParameters() const override;
    // Replaces the parameters whole: keys missing from the argument are gone afterwards.
    void setParameterList(const QVariantMap &parameters) override;
    bool usesFlexibleView() override { return true; }
    QWidget *parameterView() override;
    // "Does not apply" for a symbolic link inside a listed folder, which is never followed; "proceed" for
    // anything else.
    QString prepareWithInputContext(const QVariantMap &input) override;
    // Only "whereFroms": the node's where-from text, or "----" when the item has none; for a symbolic link
    // the user listed, the text of the item it leads to, and for one inside a listed folder "not applicable".
    void addPreviewDataFor(const QString &path, QVariantMap &row, QVariantMap &context) override;
    // A record that is already gone is no error; a locked, unwritable or vanished item is, and so is a
    // listed link that leads nowhere.
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;

private:
    Wall *createParameterWall();

    QPointer<Wall> m_parameterWall;
};

} // namespace varnelle
