#pragma once

namespace varnelle {

class DataCoordinator;
class MetadataStorage;
class TagManager;

// What a node reads its metadata values through: the coordinator that fetches a source on demand, the
// store it files into, and the catalogue that names each key's source. The standard context holds the
// program's shared ones; tests make their own around a private store and scripted readers. A context
// outlives every node and list made with it.
struct NodeContext {
    DataCoordinator &coordinator;
    const TagManager &catalogue;

    MetadataStorage &storage() const;

    static const NodeContext &standard();
};

} // namespace varnelle
