#pragma once

#include "shell/controls/AlertPresenter.h"

namespace varnelle {

// The application's alerts are mostly a title, a text and buttons. Built here field by field, so that a
// field added to the alert later starts from its own default everywhere.
inline AlertPresenter::Alert appAlert(const QString &title, const QString &text, const QStringList &buttons,
                                      AlertPresenter::Style style = AlertPresenter::Style::warning)
{
    AlertPresenter::Alert alert;
    alert.title = title;
    alert.text = text;
    alert.buttons = buttons;
    alert.style = style;
    return alert;
}

} // namespace varnelle
