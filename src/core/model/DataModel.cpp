/*
 * Shares one model across the process and gathers the values a scan needs into a snapshot, so that
 * later changes to the live variables leave that snapshot alone.
 */
#include "core/model/DataModel.h"

#include "bricks/variables/UserDefaultsVariable.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"

namespace varnelle {

DataModel &DataModel::shared()
{
    // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
    static DataModel *instance = new DataModel();
    return *instance;
}

DataModel::DataModel() = default;
// Defaulted here because deleting through the unique_ptr needs UserDefaultsVariable complete, and
// the header only declares it.
DataModel::~DataModel() = default;

UserDefaultsVariable<qint64> &DataModel::ninteenSeventyTwoMode()
{
    // Threads arriving together wait until the one object is made.
    std::call_once(m_ninteenSeventyTwoModeMade, [this] {
        m_ninteenSeventyTwoMode = std::make_unique<UserDefaultsVariable<qint64>>(
            QString::fromLatin1(ninteenSeventyTwoModeKey), qint64(0));
    });
    return *m_ninteenSeventyTwoMode;
}

DataModelSnapshot DataModel::createSnapshot(const VRNAGlobalPreferencesPseudoAction *settings) const
{
    DataModelSnapshot snapshot;
    // Without settings the snapshot keeps its initial flags: true, true, false.
    if (settings) {
        snapshot.processFiles = settings->shouldProcessFiles() != 0;
        snapshot.processFolders = settings->shouldProcessFolders() != 0;
        snapshot.processSubFolders = settings->shouldProcessSubfolders() != 0;
    }
    snapshot.firstSortMode = firstSortOrderMode.value();
    snapshot.secondSortMode = secondSortOrderMode.value();
    snapshot.sourceList = sourceList.value();
    snapshot.dropletMode = dropletMode.value();
    return snapshot;
}

void DataModel::resetSortingOrderToDefaultValues()
{
    if (firstSortOrderMode.value() != defaultFirstSortMode)
        firstSortOrderMode.setValue(defaultFirstSortMode);
    if (secondSortOrderMode.value() != defaultSecondSortMode)
        secondSortOrderMode.setValue(defaultSecondSortMode);
}

void DataModel::setDropletMode()
{
    dropletMode.setValue(true);
}

} // namespace varnelle
