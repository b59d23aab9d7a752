#pragma once

// What the framework needs of the controls and their bindings.

#include <memory>

namespace varnelle {

// A control's two-way link to its variable. Bindings are reference types, held by shared pointer.
class Binding : public std::enable_shared_from_this<Binding> {
public:
    virtual ~Binding();
    // Starts the flow between the control and its variable; returns the binding itself.
    virtual std::shared_ptr<Binding> activate() = 0;
};

using BindingPtr = std::shared_ptr<Binding>;

// Stops what activate() started.
class Unbindable {
public:
    virtual ~Unbindable();
    virtual void unbind() = 0;
};

// Adopted by the framework's controls: switch to the small or the mini control size.
class BrickType {
public:
    virtual ~BrickType();
    virtual BrickType *small() = 0;
    virtual BrickType *mini() = 0;
};

} // namespace varnelle
