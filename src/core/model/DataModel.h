#pragma once

#include "bricks/variables/StraightVariable.h"
#include "core/model/SourceListData.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace varnelle {

template <typename T> class UserDefaultsVariable;
class VRNAGlobalPreferencesPseudoAction;

// What one scan needs, copied when the scan is launched.
struct DataModelSnapshot {
    bool processFiles = true;
    bool processFolders = true;
    bool processSubFolders = false;
    qint64 firstSortMode = 0;
    qint64 secondSortMode = 14;
    QStringList sourceList;
    // Whether each source path is a folder, where its joining the list found it out just before (see
    // SourceListData::takeKindsFoundOnJoining); empty, or unknown for a path, where the scan asks.
    std::vector<std::optional<bool>> sourceKinds;
    bool dropletMode = false;
};

// The observable state that the main window, the engine and the actions share. Main thread only.
class DataModel {
public:
    static constexpr qint64 defaultFirstSortMode = 0;   // by name and sequence number
    static constexpr qint64 defaultSecondSortMode = 14; // by full path
    static constexpr const char *ninteenSeventyTwoModeKey = "ninteenSeventyTwoMode";

    static DataModel &shared();
    DataModel();
    ~DataModel();

    SourceListData sourceList;
    StraightVariable<bool> doubleHeightPreview{false};
    StraightVariable<qint64> firstSortOrderMode{defaultFirstSortMode};
    StraightVariable<qint64> secondSortOrderMode{defaultSecondSortMode};
    StraightVariable<QStringList> columnList{QStringList()};
    StraightVariable<bool> dropletMode{false};
    // A control state (0 off, 1 on) kept in the user defaults. Made on first use, from any thread (the
    // date checks of a run ask for it on the worker's).
    UserDefaultsVariable<qint64> &ninteenSeventyTwoMode();

    // What to process comes from the global settings; without them, files and folders but no subfolders.
    DataModelSnapshot createSnapshot(const VRNAGlobalPreferencesPseudoAction *settings) const;
    void resetSortingOrderToDefaultValues();
    void setDropletMode();

private:
    std::once_flag m_ninteenSeventyTwoModeMade;
    std::unique_ptr<UserDefaultsVariable<qint64>> m_ninteenSeventyTwoMode;
};

} // namespace varnelle
