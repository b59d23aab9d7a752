// Settings written by hand into the settings file reach the attribute actions the way a user's do (through
// the registry, which loads each action's stored parameters); what no valid choice means is refused for
// each item, with nothing written.

#include "support/FileDatesOnDisk.h"

#include "actions/classic/ClassicActions.h"
#include "core/actions/ActionList.h"
#include "core/actions/ErrorMessageHelper.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/FileAttributes.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

// Writes a settings file by hand, registers the actions and runs three of them on one photo that
// already carries codes and a label. The write has to be closed and synchronized before
// registerClassicActions, because registering loads the stored parameters. Each run must end with
// the same settings error, while the Mac attributes and the file's bytes stay as recorded
// beforehand.
TEST(HandEditedSettings, ACodeOfThreeCharactersAndLabelNineAreRefused)
{
    const QString settings = UserDefaults::standard().filePath();
    // QFile creates no parent directories, so the open below would fail where the folder does not
    // exist yet.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Index 0 points at the list's only entry, whose creator abc is one character short of the
    // four that a code packs into 32 bits.
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>actions</key>
  <dict>
    <key>set creator and type code</key>
    <dict>
      <key>index</key><integer>0</integer>
      <key>list</key>
      <array><dict><key>description</key><string>edited</string><key>creator</key><string>abc</string><key>type</key><string>TEXT</string></dict></array>
    </dict>
    <key>set finder label</key>
    <dict><key>active</key><integer>1</integer><key>labelIndex</key><integer>9</integer></dict>
    <key>delete tag</key>
    <dict><key>tagsAndValues</key><array><dict><key>-all</key><string></string></dict></array></dict>
  </dict>
</dict>
</plist>
)");
    file.close();
    UserDefaults::standard().synchronize();
    registerClassicActions();

    TempDir dir;
    const QString path = dir.filePath("photo.jpg");
    ASSERT_EQ(runProgram("convert", {"-size", "8x8", "xc:white", path}), 0);
    ASSERT_TRUE(FileAttributes::setHFSCodes(path, 0x4A504547, 0x7072767E)); // JPEG, prv~
    ASSERT_TRUE(FileAttributes::setLabel(path, 2));
    // Taken after both setters, so the codes and label 2 belong to the baseline for all three
    // actions.
    const QByteArray blob = *rawMacAttributes(path);
    QFile photo(path);
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    const QByteArray content = photo.readAll();
    photo.close();

    for (const char *name : {"set creator and type code", "set finder label", "delete tag"}) {
        SCOPED_TRACE(name);
        const ActionPtr action = ActionList::sharedActionList().newActionForName(name);
        ASSERT_TRUE(action);
        const QVariantMap input{{contextkeys::inputPath, path}};
        QVariantMap output;
        // Preparing gets no output map, so the expected title can only come from executing; any
        // other token leaves output empty and fails the title check.
        if (action->prepareWithInputContext(input) == ErrorMessageHelper::DO_NOT_ASK_AND_PROCEED)
            action->executeWithInputContext(input, output);
        EXPECT_EQ(output.value(outputkeys::errorTitle).toString(),
                  "The settings of the action cannot be used for 'photo.jpg' at '" + dir.path() + "'.");
        EXPECT_EQ(*rawMacAttributes(path), blob);
        // Opening again starts at the first byte; the close below lets the next pass reopen the
        // same QFile.
        ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
        EXPECT_EQ(photo.readAll(), content);
        photo.close();
    }
    QFile::remove(settings);
    UserDefaults::standard().synchronize();
}
