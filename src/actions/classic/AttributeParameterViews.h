#pragma once

#include <QPointer>
#include <QString>

#include <QComboBox>
#include <QWidget>

namespace varnelle {

class BaseAction;
class ChangeLabelAction;
class DeleteTagMultiLineView;
class RemoveCreatorAndTypeCodeAction;
class RemoveGPSDataAction;
class VRNCTPresetAction;

// The parameter views of the attribute actions. Each control is bound to the action's parameters both
// ways (changes made elsewhere, such as loaded settings, reach the view); a view lives on the main thread
// and must not outlive its action.

// The preset table (one row always selected) with "+", "Take from an item…" and "-".
QWidget *buildPresetListParameterView(VRNCTPresetAction &action);
// The removal's choice of codes.
QWidget *buildCodeRemovalParameterView(RemoveCreatorAndTypeCodeAction &action);
// The label pop-up, one item per label 0-7; `popUp` receives it.
QWidget *buildLabelParameterView(ChangeLabelAction &action, QPointer<QComboBox> &popUp);
// A pop-up choosing a Boolean parameter: `onTitle` stores true, `offTitle` false.
QWidget *buildTwoChoiceParameterView(BaseAction &action, const QString &key, const QString &prompt,
                                     const QString &onTitle, const QString &offTitle);
// Words only, for an action without parameters.
QWidget *buildExplanationParameterView(const QString &text);
// The list of tags to delete in a scroll area; `editor` receives the list editor.
QWidget *buildDeleteTagParameterView(DeleteTagMultiLineView *&editor);
// The two check boxes of "remove gps data".
QWidget *buildGPSParameterView(RemoveGPSDataAction &action);

} // namespace varnelle
