#include "core/actions/ErrorMessageHelper.h"

#include <gtest/gtest.h>

#include <functional>

using namespace varnelle;

namespace {

using Writer = void (ErrorMessageHelper::*)(const QString &, QVariantMap &) const;

struct Row {
    const char *name;
    Writer writer;
    bool namesFolder;
};

const Row rows[] = {
    {"dates in future", &ErrorMessageHelper::addFileSystemDatesInFutureMessage, true},
    {"dates before 1972", &ErrorMessageHelper::addFileSystemDatesBefore1972Message, true},
    {"generic date", &ErrorMessageHelper::addGenericFileSystemDateError, true},
    {"force update", &ErrorMessageHelper::addCannotForceUpdateError, false},
    {"file flag", &ErrorMessageHelper::addGenericCannotChangeFileFlagError, false},
    {"embedded date", &ErrorMessageHelper::addExifDateCouldNotBeChangedError, true},
};

} // namespace

TEST(ErrorMessageHelper, EveryWriterNamesTheFileAndKeepsThePath)
{
    const QString path = QStringLiteral("/Volumes/Disk/Photos/a.jpg");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QVariantMap context;
        (ErrorMessageHelper::shared().*row.writer)(path, context);
        const QString title = context.value(QStringLiteral("error title")).toString();
        EXPECT_TRUE(title.contains(QStringLiteral("a.jpg"))) << title.toStdString();
        EXPECT_EQ(title.contains(QStringLiteral("/Volumes/Disk/Photos")), row.namesFolder) << title.toStdString();
        EXPECT_FALSE(title.contains(QStringLiteral("%@")));
        EXPECT_FALSE(context.value(QStringLiteral("error message")).toString().isEmpty());
        EXPECT_EQ(context.value(QStringLiteral("error path")).toString(), path);
    }
}

TEST(ErrorMessageHelper, ExactTextsOfOneKind)
{
    QVariantMap context;
    ErrorMessageHelper::shared().addGenericFileSystemDateError(QStringLiteral("/Volumes/Disk/Photos/a.jpg"), context);
    EXPECT_EQ(context.value(QStringLiteral("error title")).toString(),
              QStringLiteral("Could not change the date of file 'a.jpg' at '/Volumes/Disk/Photos'."));
    QVariantMap flag;
    ErrorMessageHelper::shared().addGenericCannotChangeFileFlagError(QStringLiteral("/Volumes/Disk/Photos/a.jpg"), flag);
    EXPECT_EQ(flag.value(QStringLiteral("error title")).toString(), QStringLiteral("Could not change the file flag of a.jpg."));
    EXPECT_EQ(flag.value(QStringLiteral("error message")).toString(),
              QStringLiteral("You may not have sufficient access rights to perform this operation, the file may be locked, "
                             "you may try to perform this operation on a non-APFS or HFS+ file system or a read-only medium."));
}

TEST(ErrorMessageHelper, SecondWriterReplacesAllThreeEntries)
{
    QVariantMap context;
    ErrorMessageHelper::shared().addGenericFileSystemDateError(QStringLiteral("/a/first.jpg"), context);
    ErrorMessageHelper::shared().addCannotForceUpdateError(QStringLiteral("/b/second.jpg"), context);
    EXPECT_EQ(context.size(), 3);
    EXPECT_EQ(context.value(QStringLiteral("error path")).toString(), QStringLiteral("/b/second.jpg"));
    EXPECT_EQ(context.value(QStringLiteral("error title")).toString(), QStringLiteral("Could not force update the file at second.jpg."));
}

TEST(ErrorMessageHelper, PlaceholderInsideAFileNameIsNotFilledAgain)
{
    QVariantMap context;
    ErrorMessageHelper::shared().addGenericFileSystemDateError(QStringLiteral("/x/%@.jpg"), context);
    EXPECT_EQ(context.value(QStringLiteral("error title")).toString(),
              QStringLiteral("Could not change the date of file '%@.jpg' at '/x'."));
}

TEST(ErrorMessageHelper, TokensAndToolTips)
{
    EXPECT_STREQ(ErrorMessageHelper::DO_NOT_ASK_AND_PROCEED, "proceed");
    EXPECT_STREQ(ErrorMessageHelper::DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY, "doesNotApply");
    EXPECT_STREQ(ErrorMessageHelper::ASK_ABOUT_INCONSISTENT_DATE, "askUserAboutInconsistentDates");
    EXPECT_STREQ(ErrorMessageHelper::ASK_ABOUT_MOD_DATE_IN_THE_FUTURE, "askUserAboutModificationDateInTheFuture");
    EXPECT_STREQ(ErrorMessageHelper::ASK_ABOUT_CR_DATE_IN_THE_FUTURE, "askUserAboutCreationDateInTheFuture");
    EXPECT_EQ(ErrorMessageHelper::shared().confirmedCompatibleToolTipForTagChanges(),
              QStringLiteral("Tag changes are supported for this file format."));
    EXPECT_EQ(ErrorMessageHelper::shared().confirmedIncompatibleToolTipForEXIFWriting(),
              QStringLiteral("EXIF timestamp writing is currently not supported for this file format."));
}
