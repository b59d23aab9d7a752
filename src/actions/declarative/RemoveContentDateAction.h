#pragma once

#include "actions/declarative/ParameterStoreAction.h"
#include "bricks/variables/ClosureBackedVariable.h"

#include <QStringList>

#include <array>
#include <memory>

namespace varnelle {

// "remove shooting date": deletes the embedded date tags of the chosen kinds (EXIF, XMP, IPTC and
// QuickTime dates) from every image and movie whose embedded dates can be written, in one writer run per
// file.
class RemoveContentDateAction : public ExifToolWritingAction {
    Q_OBJECT
public:
    struct Option {
        const char *key;
        const char *title;
        QStringList tags;
    };
    static constexpr int optionCount = 6;
    // In table order: shooting, digitization, IPTC, file edit, content creation, QuickTime video dates.
    static const std::array<Option, optionCount> &options();
    // "Removes: <the option's tags>".
    static QString tooltipForTags(const QStringList &tags);

    RemoveContentDateAction();

    QString actionName() const override;
    // Stored dictionaries of earlier versions carry "mediaCreateDate" and "quickTimeCreateDate"; they are
    // turned into today's options before the merge.
    void setParameterList(const QVariantMap &parameters) override;
    bool shouldShowDataLossWarning() override { return true; }
    // Ignored: folders, formats whose dates cannot be written, and every file while no option is chosen.
    QString prepareWithInputContext(const QVariantMap &input) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;

    std::shared_ptr<ClosureBackedVariable<bool>> option(int index);
    // The tags of the chosen options, in table order.
    QStringList chosenTags();

protected:
    QWidget *buildParameterView() override;

private:
    std::array<std::shared_ptr<ClosureBackedVariable<bool>>, optionCount> m_options;
};

} // namespace varnelle
