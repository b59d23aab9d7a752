// libFuzzer target for the stored action settings that come from outside (the defaults, a droplet's
// settings file, a droplet hand-over): any property list handed to the composite action, or merged
// into an action's parameters, must leave a usable current action and never stop the program.
#include "core/actions/ActionList.h"
#include "core/actions/BaseAction.h"
#include "core/actions/CompositeAction.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "platform/defaults/PropertyList.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

class FuzzAction : public varnelle::BaseAction {
public:
    explicit FuzzAction(QString name) : m_name(std::move(name)) {}
    QString actionName() const override { return m_name; }

private:
    QString m_name;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    static QCoreApplication app(*argc, *argv);
    for (const char *name : {"creation date", "file lock", "EXIF date"}) {
        const QString actionName = QString::fromLatin1(name);
        varnelle::ActionList::sharedActionList().registerActionFactory(
            actionName, [actionName] { return std::make_shared<FuzzAction>(actionName); });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QVariant> value = varnelle::propertyListFromData(bytes);
    if (!value)
        return 0;
    varnelle::CompositeAction composite;
    composite.setFlatParameterList(*value);
    if (!composite.getCurrentAction())
        __builtin_trap(); // the default action always stands in
    const QVariantMap flat = composite.getFlatParameterList();
    varnelle::CompositeAction again;
    again.setFlatParameterList(flat);
    if (!varnelle::propertyListValuesEqual(again.getFlatParameterList(), flat))
        __builtin_trap(); // what is written reads back the same

    varnelle::VRNAGlobalPreferencesPseudoAction settings;
    settings.setParameterList(value->toMap());
    (void)settings.shouldProcessFiles();
    (void)settings.shouldClearListAfterProcessing();
    (void)settings.lastHomeDirectory();
    return 0;
}
