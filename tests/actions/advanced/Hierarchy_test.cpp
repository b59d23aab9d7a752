// The search for the item of the same name in another folder tree, on real folders.

#include "actions/advanced/SourceHierarchyMatcher.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace varnelle;
using namespace varnelle::test;

// Longer tails of the item's folder path go first: for ann/Photos/2020 the folder Photos/2020 is
// preferred to 2020. The first folder that exists settles the matter, and a shallower one is not
// tried even if the file lies there.
TEST(AdvancedDateTimeHierarchy, TheDeepestMatchingFolderOfTheOtherTreeIsSearched)
{
    using E = DateTakenFromExtensionMode;
    struct Row {
        const char *name;
        QStringList existing; // below the other tree's root; a trailing "/" makes a folder
        E mode;
        // Separated by commas, with or without a dot, and tried from the end: "heic, .jpg" looks
        // for jpg first and then heic. A list of blanks finds nothing.
        const char *extensions;
        const char *item;     // below the working tree
        const char *expected; // below the root; null: none
    } table[] = {
        {"the folder of the same name", {"2020/IMG_1.jpg"}, E::sameExtension, "", "ann/Photos/2020/IMG_1.jpg",
         "2020/IMG_1.jpg"},
        {"a deeper match wins, even without the file", {"Photos/2020/", "2020/IMG_1.jpg"}, E::sameExtension, "",
         "ann/Photos/2020/IMG_1.jpg", nullptr},
        {"no folder matches: the root itself", {"IMG_1.jpg"}, E::sameExtension, "", "ann/Photos/2020/IMG_1.jpg",
         "IMG_1.jpg"},
        {"the extension listed last is tried first", {"2020/IMG_1.jpg", "2020/IMG_1.heic"}, E::differentExtension,
         "heic, .jpg", "ann/Photos/2020/IMG_1.png", "2020/IMG_1.jpg"},
        {"another extension", {"2020/IMG_1.heic"}, E::differentExtension, "heic, .jpg", "ann/Photos/2020/IMG_1.png",
         "2020/IMG_1.heic"},
        {"a blank extension list", {"2020/IMG_1.jpg"}, E::differentExtension, " , ,", "ann/Photos/2020/IMG_1.jpg",
         nullptr},
        {"a folder: the longest tail that exists", {"Rome/", "Trips/Rome/"}, E::sameExtension, "", "Trips/Rome/",
         "Trips/Rome/"},
        {"a file name with a leading dash and a line break", {"2020/-x\n.jpg"}, E::sameExtension, "",
         "ann/2020/-x\n.jpg", "2020/-x\n.jpg"},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString root = dir.filePath(QStringLiteral("Backup"));
        for (const QString &entry : row.existing) {
            if (entry.endsWith(QLatin1Char('/')))
                QDir().mkpath(root + QLatin1Char('/') + entry);
            else
                makeFile(root + QLatin1Char('/') + entry, 1);
        }
        const QString item = dir.filePath(QStringLiteral("Work/") + QString::fromUtf8(row.item));
        // Only a folder item is created. A file item need not exist, because the search goes by
        // its path.
        if (item.endsWith(QLatin1Char('/')))
            QDir().mkpath(item);
        // The item is passed without its trailing slash, while a folder that is found comes back
        // with one, as the "Trips/Rome/" row expects.
        QString itemPath = item;
        while (itemPath.endsWith(QLatin1Char('/')))
            itemPath.chop(1);
        const SourceHierarchySearch search{root, row.mode, QString::fromUtf8(row.extensions)};
        const std::optional<QString> found = search.findMatchingFile(itemPath);
        if (row.expected) {
            EXPECT_EQ(found, root + QLatin1Char('/') + QString::fromUtf8(row.expected));
        }
        else
            EXPECT_FALSE(found) << found->toStdString();
    }
    // A search without a root has no tree to look in and must find nothing.
    EXPECT_FALSE(SourceHierarchySearch{}.findMatchingFile(QStringLiteral("/any/file.jpg")));
}
