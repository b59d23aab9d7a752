#pragma once

// What every brick shares: the control-size switch, the two-ended binding base, and the raw value that
// choice controls carry as an item's tag.

#include "bricks/framework/Binding.h"
#include "bricks/framework/Decorators.h"
#include "bricks/variables/VariableTypes.h"
#include "bricks/variables/RawRepresentation.h"
#include "platform/layout/AutoLayout.h"
#include "shell/controls/SectionHeaderMenuItem.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <type_traits>

namespace varnelle {

// The control size of a brick, carried by its font (the system font size for the size).
void applyControlSize(QWidget *control, ControlSize size);
ControlSize controlSizeOf(const QWidget *control);

// A binding between one brick and one variable, both held until unbind(). The brick is watched: a brick
// that is gone counts as none.
template <class Brick, typename T> class BrickBinding : public Binding, public Unbindable {
public:
    BrickBinding(Brick *brick, std::shared_ptr<ReadWriteVariableType<T>> variable)
        : m_brick(brick), m_variable(std::move(variable))
    {
    }

    Brick *brick() const { return m_brick.data(); }
    const std::shared_ptr<ReadWriteVariableType<T>> &variable() const { return m_variable; }
    void unbind() override
    {
        m_brick = nullptr;
        m_variable.reset();
    }

protected:
    std::shared_ptr<BrickBinding> self() { return std::static_pointer_cast<BrickBinding>(shared_from_this()); }

    QPointer<Brick> m_brick;
    std::shared_ptr<ReadWriteVariableType<T>> m_variable;
};

// The integer a value stands for: an enumeration's raw value, or the number itself.
template <typename T> qint64 rawValueOf(const T &value)
{
    if constexpr (std::is_enum_v<T>)
        return qint64(value);
    else if constexpr (std::is_arithmetic_v<T>)
        return qint64(value);
    else
        return qint64(RawRepresentation<T>::rawValue(value));
}

// The case of an enumeration for a raw value; none for a number outside the cases the caller allows.
template <typename T> std::optional<T> valueFromRaw(qint64 raw)
{
    if constexpr (std::is_enum_v<T> || std::is_arithmetic_v<T>)
        return T(raw);
    else
        return RawRepresentation<T>::fromRawValue(raw);
}

} // namespace varnelle
