#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace varnelle {

// A minimal push-based stream library: producers emit values to subscribers and remember the latest
// one; a producer maps into a derived producer. Not thread-safe: use each stream from one thread.

template <typename Value> class Subscriber {
public:
    explicit Subscriber(std::function<void(const Value &)> nextAction) : m_nextAction(std::move(nextAction)) {}
    virtual ~Subscriber() = default;
    virtual void next(const Value &value) { m_nextAction(value); }

private:
    const std::function<void(const Value &)> m_nextAction;
};

template <typename Value> using SubscriberPtr = std::shared_ptr<Subscriber<Value>>;

template <typename Value> class BaseStream {
public:
    virtual ~BaseStream() = default;
    virtual void subscribe(SubscriberPtr<Value>) { qFatal("BaseStream::subscribe is abstract"); }
    virtual void run(const SubscriberPtr<Value> &) { qFatal("BaseStream::run is abstract"); }
};

template <typename Source, typename Value> class Mapper;

// Make producers with std::make_shared: a mapper is kept alive by the producer it maps.
template <typename Value> class Producer : public std::enable_shared_from_this<Producer<Value>> {
public:
    virtual ~Producer() = default;

    const std::vector<SubscriberPtr<Value>> &subscribers() const { return m_subscribers; }
    const std::optional<Value> &latestValue() const { return m_latestValue; }

    // Remembers the value, then hands it to every subscriber in the order they subscribed. (Not called
    // "emit": that is a Qt keyword.)
    virtual void emitValue(const Value &value)
    {
        m_latestValue = value;
        forward(value);
    }
    // Nothing is replayed: the subscriber hears the next emit.
    virtual void subscribe(SubscriberPtr<Value> subscriber) { m_subscribers.push_back(std::move(subscriber)); }
    // Hands the latest value, when there is one, to the given subscriber alone.
    virtual void run(const SubscriberPtr<Value> &subscriber)
    {
        if (m_latestValue)
            subscriber->next(*m_latestValue);
    }
    template <typename Result>
    std::shared_ptr<Mapper<Value, Result>> map(std::function<Result(const Value &)> mapper)
    {
        return Mapper<Value, Result>::make(this->shared_from_this(), std::move(mapper));
    }

protected:
    // Hands a value to the subscribers without remembering it.
    void forward(const Value &value)
    {
        for (const SubscriberPtr<Value> &subscriber : std::vector(m_subscribers))
            subscriber->next(value);
    }

private:
    std::vector<SubscriberPtr<Value>> m_subscribers;
    std::optional<Value> m_latestValue;
};

// A producer of the mapped values of its source. It keeps no latest value of its own, so run() on a
// mapper gives nothing. The source holds its subscriber and the subscriber the mapper, so the mapper
// lives as long as its source; the mapper refers to the source and that subscriber without holding
// them, so nothing holds itself for ever.
template <typename Source, typename Value> class Mapper : public Producer<Value> {
public:
    static std::shared_ptr<Mapper> make(const std::shared_ptr<Producer<Source>> &source,
                                         std::function<Value(const Source &)> mapper)
    {
        std::shared_ptr<Mapper> self(new Mapper(source));
        auto sourceSubscriber = std::make_shared<Subscriber<Source>>(
            [self, mapper = std::move(mapper)](const Source &value) { self->forward(mapper(value)); });
        self->m_sourceSubscriber = sourceSubscriber;
        source->subscribe(std::move(sourceSubscriber));
        return self;
    }

    // Subscribes, then maps the source's latest value to every subscriber, the earlier ones included.
    void subscribe(SubscriberPtr<Value> subscriber) override
    {
        Producer<Value>::subscribe(std::move(subscriber));
        const std::shared_ptr<Producer<Source>> source = m_source.lock();
        if (const SubscriberPtr<Source> sourceSubscriber = m_sourceSubscriber.lock(); source && sourceSubscriber)
            source->run(sourceSubscriber);
    }

private:
    explicit Mapper(const std::shared_ptr<Producer<Source>> &source) : m_source(source) {}

    const std::weak_ptr<Producer<Source>> m_source;
    std::weak_ptr<Subscriber<Source>> m_sourceSubscriber; // held by the source

};

} // namespace varnelle
