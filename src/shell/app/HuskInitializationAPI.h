#pragma once

namespace varnelle {

class SmartAppDelegate;

// A facade that hooks into the application delegate's launch.
class HuskInitializationAPI {
public:
    virtual ~HuskInitializationAPI() = default;
    // Called once, right after the delegate has made and kept the facade: the facade appends the callbacks
    // it needs to the delegate's lists and may keep the delegate, weakly, for later questions.
    virtual void finishInitialization(SmartAppDelegate &delegate) = 0;
};

} // namespace varnelle
