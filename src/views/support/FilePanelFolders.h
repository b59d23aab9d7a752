#pragma once

#include <QString>

class QFileDialog;

namespace varnelle {

// The folder that the text typed into a file panel's name field names on its own, the panel showing
// `shown`: a path, a name in the folder shown, "~" or "~/…". Empty when it names no folder.
QString folderTypedInPanel(const QString &typed, const QString &shown);

// Goes into `folder` as a path typed to get somewhere: the panel shows it, and the name field is emptied
// (its completions hidden), so that a name typed next is a name in that folder, not one glued to its path.
void enterFolderInPanel(QFileDialog &panel, const QString &folder);

} // namespace varnelle
