#pragma once

#include <cstdint>

namespace varnelle {

// The stage the engine is in; `ready` means its queue is empty.
enum class ProcessingOperationTypeEnum { scanning, resorting, previewing, ready };

// What an engine operation reports for the status texts. Read from the main thread while the
// operation's thread advances the counts.
class ProcessingEngineOperationType {
public:
    virtual ~ProcessingEngineOperationType() = default;
    virtual std::int64_t currentFileCount() const = 0;
    virtual std::int64_t totalFileCount() const = 0;
    virtual ProcessingOperationTypeEnum type() const = 0;
    virtual bool indeterminateProgress() const = 0;
};

// A consistent picture of the engine for the status texts.
struct ProcessingEngineViewModel {
    ProcessingOperationTypeEnum activeStage = ProcessingOperationTypeEnum::ready;
    std::int64_t currentNumberOfMetadataItems = 0;
    std::int64_t currentNumberOfItems = 0;
    std::int64_t currentItemProcessing = 0;
    std::int64_t totalItemProcessing = 0;
    bool indeterminateProgress = false;
};

} // namespace varnelle
