/*
 * Escapes only texts that Qt would take for rich text, such as "<b>x</b>".
 */
#include "views/support/PlainToolTip.h"

#include <QTextDocument>

namespace varnelle {

QString plainToolTip(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

} // namespace varnelle
