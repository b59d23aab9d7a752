#pragma once

#include "bricks/variables/JsonCoding.h"
#include "bricks/variables/KVOResponder.h"
#include "bricks/variables/RawRepresentation.h"
#include "bricks/variables/VariableTypes.h"
#include "platform/defaults/PropertyListValue.h"
#include "platform/defaults/UserDefaults.h"

#include <functional>
#include <memory>
#include <optional>

namespace varnelle {

// A variable whose value lives in the user defaults under one key, used exactly as given.
// Creating it registers the initial value as the key's registered default (nothing is written)
// and observes the key: every change the defaults report, made through the variable or by anyone
// else (another object, another process), calls the listeners with the value read back. Nothing
// is cached: every read asks the defaults.
//
// Listeners run on the main thread: inside the write for a write made on the main thread, queued
// to it for a write made on another thread (the defaults' thread rule).
//
// A stored object that is not a T (another program wrote the key) is never handed out: the
// registered default is used instead, and the initial value when that is no T either.
template <typename T> class UserDefaultsVariable : public ReadWriteVariableType<T> {
public:
    // Turns a stored object into a T; absent when the object is no T.
    using Converter = std::function<std::optional<T>(const QVariant &)>;

    // defaults: the standard user defaults when null.
    UserDefaultsVariable(const QString &storageKey, const T &initialValue, Converter converter = {},
                         UserDefaults *defaults = nullptr)
        : UserDefaultsVariable(storageKey, initialValue, std::move(converter), defaults, toPropertyListValue(initialValue))
    {
    }
    ~UserDefaultsVariable() override = default;
    UserDefaultsVariable(const UserDefaultsVariable &) = delete;
    UserDefaultsVariable &operator=(const UserDefaultsVariable &) = delete;

    T value() const override
    {
        if (std::optional<T> stored = m_converter(m_defaults->storedObject(m_storageKey)))
            return *stored;
        if (std::optional<T> registered = m_converter(m_defaults->registeredObject(m_storageKey)))
            return *registered;
        return m_initialValue;
    }
    // Stores the value, then flushes; the listeners are called by the defaults' report.
    void setValue(const T &value) override
    {
        if constexpr (isPropertyListType<T>) {
            m_defaults->setValue(m_storageKey, toPropertyListValue(value));
            m_defaults->synchronize();
        }
    }
    void addHotListener(Listener<T> listener) override
    {
        m_changeListeners.append(listener);
        listener(value());
    }
    void addColdListener(Listener<T> listener) override { m_changeListeners.append(std::move(listener)); }

    const QString &storageKey() const { return m_storageKey; }
    const KVOResponder *internalKVOResponder() const { return m_internalKVOResponder.get(); }

protected:
    // For the kinds that store another form of the value: registeredDefault is what they register
    // (nothing when absent).
    UserDefaultsVariable(const QString &storageKey, const T &initialValue, Converter converter, UserDefaults *defaults,
                         const std::optional<QVariant> &registeredDefault)
        : m_storageKey(storageKey),
          m_converter(converter ? std::move(converter) : defaultConverter()),
          m_defaults(defaults ? defaults : &UserDefaults::standard()),
          m_initialValue(initialValue)
    {
        if (registeredDefault)
            m_defaults->registerDefaults({{m_storageKey, *registeredDefault}});
        m_internalKVOResponder = std::make_unique<KVOResponder>(
            m_storageKey, m_defaults, false,
            [this](KeyValueObservable *, const QString &) { internalValueChanged(this->value()); });
    }

    UserDefaults &defaults() const { return *m_defaults; }
    const T &initialValue() const { return m_initialValue; }

private:
    void internalValueChanged(T value) { m_changeListeners.notify(value); }
    static Converter defaultConverter()
    {
        if constexpr (isPropertyListType<T>)
            return &propertyListValueAs<T>;
        else
            return [](const QVariant &) { return std::optional<T>(); };
    }

    QString m_storageKey;
    Converter m_converter;
    UserDefaults *m_defaults;
    T m_initialValue;
    ChangeListeners<T> m_changeListeners;
    // Last: released first, so no report reaches a half-destroyed variable.
    std::unique_ptr<KVOResponder> m_internalKVOResponder;
};

// Stores the value's raw value (RawRepresentation<T>). A stored raw value that names no case of T
// reads as the registered default, then the initial value. A write does not flush.
template <typename T> class RawRepresentableUserDefaultsVariable : public UserDefaultsVariable<T> {
public:
    using RawValue = typename RawRepresentation<T>::RawValue;

    RawRepresentableUserDefaultsVariable(const QString &storageKey, const T &initialValue, UserDefaults *defaults = nullptr)
        : UserDefaultsVariable<T>(storageKey, initialValue, {}, defaults,
                                  toPropertyListValue(RawRepresentation<T>::rawValue(initialValue)))
    {
    }

    T value() const override
    {
        if (std::optional<T> stored = fromObject(this->defaults().storedObject(this->storageKey())))
            return *stored;
        if (std::optional<T> registered = fromObject(this->defaults().registeredObject(this->storageKey())))
            return *registered;
        return this->initialValue();
    }
    void setValue(const T &value) override
    {
        this->defaults().setValue(this->storageKey(), toPropertyListValue(RawRepresentation<T>::rawValue(value)));
    }

private:
    static std::optional<T> fromObject(const QVariant &object)
    {
        const std::optional<RawValue> raw = propertyListValueAs<RawValue>(object);
        if (!raw)
            return std::nullopt;
        return RawRepresentation<T>::fromRawValue(*raw);
    }
};

namespace detail {
template <typename T> std::optional<QVariant> registeredJsonText(const T &value)
{
    const std::optional<QJsonValue> json = JsonCoding<T>::encode(value);
    if (!json)
        return std::nullopt;
    return QVariant(jsonText(*json));
}
template <typename T> std::optional<QVariant> registeredJsonText(const std::optional<T> &value)
{
    if (!value)
        return QVariant(jsonText(QJsonValue(QJsonValue::Null)));
    return registeredJsonText(*value);
}
} // namespace detail

// Stores the value as compact JSON text (JsonCoding<T>). A key holding no text, or text that does
// not decode, reads as nilValue. A value that does not encode is not stored (and not registered at
// creation). A write does not flush.
template <typename T> class CodableUserDefaultsVariable : public UserDefaultsVariable<T> {
public:
    CodableUserDefaultsVariable(const QString &storageKey, const T &initialValue, const T &nilValue,
                                UserDefaults *defaults = nullptr)
        : UserDefaultsVariable<T>(storageKey, initialValue, {}, defaults, detail::registeredJsonText(initialValue)),
          m_nilValue(nilValue)
    {
    }

    T value() const override
    {
        const QVariant object = this->defaults().object(this->storageKey());
        if (object.typeId() != QMetaType::QString)
            return m_nilValue;
        const std::optional<QJsonValue> json = jsonValueFromText(object.toString());
        if (!json)
            return m_nilValue;
        return JsonCoding<T>::decode(*json).value_or(m_nilValue);
    }
    void setValue(const T &value) override
    {
        const std::optional<QJsonValue> json = JsonCoding<T>::encode(value);
        if (!json)
            return;
        this->defaults().setValue(this->storageKey(), jsonText(*json));
    }

    const T &nilValue() const { return m_nilValue; }
    void setNilValue(const T &value) { m_nilValue = value; }

private:
    T m_nilValue;
};

// Stores an optional value as compact JSON text, absent as the JSON null literal. A key holding no
// text, or text that does not decode, reads as absent. A write does not flush.
template <typename T> class NillableCodableUserDefaultsVariable : public UserDefaultsVariable<std::optional<T>> {
public:
    NillableCodableUserDefaultsVariable(const QString &storageKey, const std::optional<T> &initialValue,
                                        UserDefaults *defaults = nullptr)
        : UserDefaultsVariable<std::optional<T>>(storageKey, initialValue, {}, defaults,
                                                 detail::registeredJsonText(initialValue))
    {
    }

    std::optional<T> value() const override
    {
        const QVariant object = this->defaults().object(this->storageKey());
        if (object.typeId() != QMetaType::QString)
            return std::nullopt;
        const std::optional<QJsonValue> json = jsonValueFromText(object.toString());
        if (!json || json->isNull())
            return std::nullopt;
        return JsonCoding<T>::decode(*json);
    }
    void setValue(const std::optional<T> &value) override
    {
        const std::optional<QVariant> text = detail::registeredJsonText(value);
        if (!text)
            return;
        this->defaults().setValue(this->storageKey(), *text);
    }
};

} // namespace varnelle
