#pragma once

namespace varnelle {

// Where code that needs "now" gets it, so that it can be run against a fixed time.
class DateProviderAPI {
public:
    virtual ~DateProviderAPI() = default;
    // Seconds since the reference date (2001-01-01 00:00:00 UTC).
    virtual double currentTimeIntervalFromReferenceDate() const = 0;
};

// The system time.
class DateProvider : public DateProviderAPI {
public:
    double currentTimeIntervalFromReferenceDate() const override;
};

// A time the test sets.
class TestDateProvider : public DateProviderAPI {
public:
    virtual double testCurrentTimeIntervalFromReferenceDate() const { return m_testCurrentTimeIntervalFromReferenceDate; }
    virtual void setTestCurrentTimeIntervalFromReferenceDate(double seconds)
    {
        m_testCurrentTimeIntervalFromReferenceDate = seconds;
    }
    double currentTimeIntervalFromReferenceDate() const override { return testCurrentTimeIntervalFromReferenceDate(); }

private:
    double m_testCurrentTimeIntervalFromReferenceDate = 0;
};

} // namespace varnelle
