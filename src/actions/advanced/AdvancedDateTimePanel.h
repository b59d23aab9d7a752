#pragma once

// The advanced date and time action's parameter panel: one wall holding a scrolled vertical stack of
// fragments. The source, destination and change fragments are always shown; the others come and go with
// the source, the file-name pattern mode, the other-tree extension mode and the change mode. Every
// control is bound both ways to one of the action's parameter variables; the bindings end when the panel
// goes away (with its action).

#include "actions/advanced/AdvancedDateTimeTypes.h"
#include "actions/advanced/ParameterScrollView.h"
#include "bricks/controls/Buttons.h"
#include "bricks/framework/Binding.h"
#include "bricks/walls/FragmentStackView.h"
#include "bricks/variables/StraightVariable.h"
#include "platform/Date.h"
#include "platform/layout/LayoutConstraint.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace varnelle {

class AdvancedDateTimeParameters;
class PopUpButtonBrick;
class PullDownButtonBrick;
class SmartTextField;

class AdvancedDateTimePanel : public QObject {
    Q_OBJECT
public:
    // What the panel needs of its action besides the parameters.
    struct Services {
        // The source choice that reads a timestamp kind from the item itself (the timestamp table's).
        std::function<std::optional<SourceModeType>(TimestampKind)> sourceModeForKind;
        // A date of the file at a path, nothing when it has none.
        std::function<std::optional<Date>(TimestampLiftingMode, const QString &path)> liftDate;
    };
    // Asks the user for one file (folder false) or one folder; empty when cancelled. Tests put their own in
    // place; nullptr puts the dialog back.
    using ItemChooser = std::function<QString(QWidget *parent, bool folder)>;
    static void setItemChooser(ItemChooser chooser);

    // Every control binding is activated, then appended to `bindings` (the action's list, which outlives
    // the panel's controls).
    AdvancedDateTimePanel(AdvancedDateTimeParameters &parameters, std::shared_ptr<StraightVariable<bool>> isValid,
                          std::vector<std::shared_ptr<Unbindable>> &bindings, Services services,
                          QObject *parent = nullptr);
    // Unbinds every control and deletes the wall, wherever it is shown.
    ~AdvancedDateTimePanel() override;

    // The panel, built on the first request.
    Wall *parameterWall();
    // The panel that built the wall; none for any other widget.
    static AdvancedDateTimePanel *of(const QWidget *parameterWall);

    // Fragments, for the visibility rules and for tests; filled by the first parameterWall().
    FragmentStackView *parameterStackView() const { return m_parameterStackView; }
    ParameterScrollView *parameterScrollView() const { return m_scrollView; }
    FragmentWall *sourceFragment() const { return m_sourceFragment; }
    HideableFragmentWall *specificDateFragment() const { return m_specificDateFragment; }
    HideableFragmentWall *dateAndTimePatternModeFragment() const { return m_dateAndTimePatternModeFragment; }
    HideableFragmentWall *dateOnlyPatternModeFragment() const { return m_dateOnlyPatternModeFragment; }
    HideableFragmentWall *dateMonthsFragment() const { return m_dateMonthsFragment; }
    HideableFragmentWall *timeModeFragment() const { return m_timeModeFragment; }
    HideableFragmentWall *staticTimePickerFragment() const { return m_staticTimePickerFragment; }
    HideableFragmentWall *dateTakenFromADifferentHierarchyFragment() const
    {
        return m_dateTakenFromADifferentHierarchyFragment;
    }
    HideableFragmentWall *dateTakenFromADifferentHierarchyFileExtensionsFragment() const
    {
        return m_dateTakenFromADifferentHierarchyFileExtensionsFragment;
    }
    FragmentWall *destinationFragment() const { return m_destinationFragment; }
    FragmentWall *changeFragmentWall() const { return m_changeFragmentWall; }
    HideableFragmentWall *sortingFragment() const { return m_sortingFragment; }
    HideableFragmentWall *adjustFragment() const { return m_adjustFragment; }
    PushButtonBrick *sourceHelpButton() const { return m_sourceHelpButton; }
    const std::vector<std::shared_ptr<Unbindable>> &bindings() const { return m_bindings; }

    // Shows the source-dependent fragments of the source and extension mode (the pattern mode is read
    // now) and hides the others.
    void reconfigureSourceAndPatternModeStack(SourceModeType sourceMode, DateTakenFromExtensionMode extensionMode);

private:
    Wall *createParameterWall();
    void configureFragmentShowingAndHidding();
    void applyChangeMode(ChangeModeType mode);
    void setFragmentShown(QWidget *fragment, bool shown);
    void addFragment(FragmentWall *fragment);
    template <class B> void keep(const std::shared_ptr<B> &binding);

    void createSourceFragment();
    void createSpecificDateFragment();
    void createDateAndTimePatternModeFragment();
    void createDateOnlyPatternModeFragment();
    HideableFragmentWall *createPatternFragment(bool dateAndTime);
    void populatePatternPullDown(PullDownButtonBrick *pullDown, SmartTextField *patternField,
                                 EmbeddedDatePatternMode fieldMode);
    void createDateMonthsFragment();
    void createTimeModeFragment();
    void createStaticTimePickerFragment();
    void createDateTakenFromADifferentHierarchyFragment();
    void createDateTakenFromADifferentHierarchyFileExtensionsFragment();
    void createDestinationFragment();
    void createChangeFragment();
    void createSortingFragment();
    void createAdjustFragment();

    void lift(TimestampLiftingMode mode);
    void browse();
    QString chooseItem(bool folder);

    AdvancedDateTimeParameters &m_parameters;
    std::shared_ptr<StraightVariable<bool>> m_isValid;
    Services m_services;

    QPointer<Wall> m_parameterWall;
    QPointer<FragmentStackView> m_parameterStackView;
    QPointer<ParameterScrollView> m_scrollView;
    QPointer<FragmentWall> m_sourceFragment;
    QPointer<HideableFragmentWall> m_specificDateFragment;
    QPointer<HideableFragmentWall> m_dateAndTimePatternModeFragment;
    QPointer<HideableFragmentWall> m_dateOnlyPatternModeFragment;
    QPointer<HideableFragmentWall> m_dateMonthsFragment;
    QPointer<HideableFragmentWall> m_timeModeFragment;
    QPointer<HideableFragmentWall> m_staticTimePickerFragment;
    QPointer<HideableFragmentWall> m_dateTakenFromADifferentHierarchyFragment;
    QPointer<HideableFragmentWall> m_dateTakenFromADifferentHierarchyFileExtensionsFragment;
    QPointer<FragmentWall> m_destinationFragment;
    QPointer<FragmentWall> m_changeFragmentWall;
    QPointer<HideableFragmentWall> m_sortingFragment;
    QPointer<HideableFragmentWall> m_adjustFragment;
    QPointer<PushButtonBrick> m_sourceHelpButton;
    // The fixed height of the month-names field while month names are used; none otherwise.
    LayoutConstraintPtr m_currentMonthsFieldHeightLayoutConstraint;
    std::vector<std::shared_ptr<Unbindable>> &m_bindings;
};

} // namespace varnelle
