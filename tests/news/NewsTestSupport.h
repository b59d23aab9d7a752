#pragma once

#include "news/JsonNewsFeed.h"
#include "support/TestSupport.h" // writeFile, readFile

#include <QByteArray>
#include <QString>

#include <optional>

namespace varnelle::test {

// A feed that uses every key of the format, one item and one test group with two variants.
QByteArray fullFeedDocument();

// `document` with the first occurrence of `from` replaced by `to`; fails the test when `from` is absent.
QByteArray replaced(const QByteArray &document, const QByteArray &from, const QByteArray &to);

// A minimal valid item for the evaluator's tables: news for both channels, no conditions, display
// {max 1, spacing 0, triggers launch, priority 0}.
JsonNewsItem plainItem(const QString &id);

} // namespace varnelle::test
