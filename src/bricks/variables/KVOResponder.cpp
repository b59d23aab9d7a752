/*
 * Ties one observation to the responder's life: the constructor starts it, observeValue forwards
 * its reports, and the bag resets it on destruction.
 */
#include "bricks/variables/KVOResponder.h"

#include <memory>

namespace varnelle {

KVOResponder::KVOResponder(const QString &keyPath, KeyValueObservable *object, bool hot, ReactingFunc reactingFunc)
    : m_keyPath(keyPath), m_observedObject(object), m_reactingFunc(std::move(reactingFunc))
{
    auto observation = std::make_shared<KeyValueObservation>(m_observedObject->observeKey(
        m_keyPath, [this](KeyValueObservable *changed, const QString &changedKey) { observeValue(changed, changedKey); }));
    // A std::function must be copyable, so its closure holds the observation through a shared
    // pointer.
    m_endOfLifeBag.add([observation] { observation->reset(); });
    if (hot)
        m_reactingFunc(m_observedObject, m_keyPath);
}

void KVOResponder::observeValue(KeyValueObservable *object, const QString &keyPath)
{
    if (!object || keyPath.isNull())
        return;
    m_reactingFunc(object, keyPath);
}

} // namespace varnelle
