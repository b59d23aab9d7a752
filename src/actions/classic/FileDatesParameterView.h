#pragma once

#include <QString>

class QWidget;

namespace varnelle {

class ChangeCreationDateAction;

// The parameter view of the three set-dates actions: a day and a time, each with its check box, the
// buttons that fill them (today, now, zero seconds, zero minutes, from an item) and the automatic
// resolution of future and inconsistent dates with its help button. Every control is bound to the
// action's parameters both ways; the view lives on the main thread and must not outlive the action.
QWidget *buildFileDatesParameterView(ChangeCreationDateAction &action, const QString &title);

// The view of the two removal actions: what they do, in words (they have no parameters).
QWidget *buildRemoveDatesParameterView(bool modificationDateToo);

} // namespace varnelle
