#pragma once

#include "bricks/variables/EndOfLifeBag.h"
#include "platform/defaults/KeyValueObservable.h"

#include <QString>

#include <functional>

namespace varnelle {

// Observes one key of one observable object and calls its reacting function at each change the
// object reports, with the object and the key (never the value: the function reads what it needs).
// The observation ends when the responder is released, through its own bag. The responder does
// not keep the object alive; an object that goes first simply ends the observation. Release it on
// the thread its object notifies on (the main thread for the user defaults).
class KVOResponder {
public:
    using ReactingFunc = std::function<void(KeyValueObservable *object, const QString &keyPath)>;

    // A hot responder calls reactingFunc once at creation; a cold one waits for the first change.
    KVOResponder(const QString &keyPath, KeyValueObservable *object, bool hot, ReactingFunc reactingFunc);
    KVOResponder(const QString &keyPath, KeyValueObservable *object, ReactingFunc reactingFunc)
        : KVOResponder(keyPath, object, false, std::move(reactingFunc))
    {
    }
    KVOResponder(const KVOResponder &) = delete;
    KVOResponder &operator=(const KVOResponder &) = delete;

    const QString &keyPath() const { return m_keyPath; }
    KeyValueObservable *observedObject() const { return m_observedObject; }
    const ReactingFunc &reactingFunc() const { return m_reactingFunc; }

private:
    void observeValue(KeyValueObservable *object, const QString &keyPath);

    QString m_keyPath;
    KeyValueObservable *m_observedObject = nullptr;
    ReactingFunc m_reactingFunc;
    // Last member: released first, so the observation ends before the fields it uses go.
    EndOfLifeBag m_endOfLifeBag;
};

} // namespace varnelle
