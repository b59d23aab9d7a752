#pragma once

#include "actions/classic/EditTagMultiLineView.h"
#include "actions/declarative/GeovantInvitationCard.h"
#include "actions/declarative/ParameterStoreAction.h"
#include "bricks/variables/StraightVariable.h"
#include "platform/layout/LayoutConstraint.h"

#include <QPointer>

#include <memory>

class QScrollArea;
class QVariantAnimation;

namespace varnelle {

// "change tag": writes the listed tags with their values into every file whose format takes tag
// changes. GPS values are normalised, and a latitude or longitude without its reference row gets one
// from its direction or sign. While a row names a GPS position tag, an invitation card slides in under
// the editor.
class ChangeTagAction : public ExifToolWritingAction {
    Q_OBJECT
public:
    static constexpr const char *tagsAndValuesKey = "tagsAndValues";
    static constexpr double shownCardOffset = -12;

    ChangeTagAction();
    ~ChangeTagAction() override;

    QString actionName() const override;
    void activate(QObject *sender) override;
    void validateNow() override;
    QString prepareWithInputContext(const QVariantMap &input) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;

    // Puts {tag: value} in place of the first row of that tag, or appends it; stores the rows and shows
    // them in the editor.
    Q_INVOKABLE void addTag(const QString &tag, const QString &value);

    static QVariantList defaultTagsAndValues();
    // The stored rows when they are a list of {text: text} maps, else none.
    QVariantList tagsAndValues() const;
    // Stores the rows when they differ from the stored ones (an unchanged list starts no new preview).
    void setTagsAndValues(const QVariantList &rows);
    // A name ExifTool takes as one tag ("Artist", "XMP-dc:Creator"): never an option, a wildcard or "all".
    static bool isPlainTagName(const QString &tag);

    EditTagMultiLineView *multiLineView() const { return m_multiLineView; }
    GeovantInvitationCard *card() const { return m_card; }
    double cardOffset() const;
    bool locationTagSelected() const { return m_locationTagSelected->value(); }
    bool isCardAnimating() const { return m_cardIsAnimating; }

protected:
    QWidget *buildParameterView() override;

private:
    void updateLocationTagSelection();
    void setCardVisible(bool visible);
    void reparkCardIfNeeded();
    double parkedOffset() const;

    bool m_actionWasActivated = false;
    QPointer<EditTagMultiLineView> m_multiLineView;
    QPointer<QScrollArea> m_scrollView;
    QPointer<GeovantInvitationCard> m_card;
    LayoutConstraintPtr m_cardBottomConstraint;
    QPointer<QVariantAnimation> m_cardAnimation;
    bool m_cardAnimationsEnabled = false;
    bool m_cardIsAnimating = false;
    std::shared_ptr<StraightReadWriteVariable<bool>> m_locationTagSelected;
};

} // namespace varnelle
