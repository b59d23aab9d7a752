#pragma once

// Decorators carry code into a build: code blocks run at once while the tree is built, or later in one
// of the assembly's phases. Directives gain them through chainable modifiers (code, style, small,
// capture), each returning a copy of the directive with one more decorator.

#include "bricks/framework/BuildDirective.h"
#include "bricks/framework/LayoutConstraintMaker.h"
#include "bricks/framework/ViewCaptures.h"

#include <type_traits>

namespace varnelle {

class CodeBlockDecorator : public Decorator {
public:
    CodeBlockDecorator(CodeExecutionPhase codeBlockExecution, std::shared_ptr<const CodeBlockExecutable> executable);
    // Runs the executable now when its phase is the one passed in, else stores a code block for later.
    void apply(QWidget *to, const BindingPtr &binding, Assembly *assembly, CodeExecutionPhase codePhase,
               std::vector<CodeBlock> &codeBlocks) const override;

    std::shared_ptr<const CodeBlockExecutable> codeBlockExecutable;
    CodeExecutionPhase codeBlockExecution;
};

// Stops the program: the view is not of the type a typed code block expects.
[[noreturn]] void codeBlockViewTypeMismatch(const QWidget *view);

template <class View, class B = Binding>
class StandardCodeBlockExecutable : public CodeBlockExecutable {
public:
    using Closure = std::function<void(View *, std::shared_ptr<B>, Assembly *)>;
    explicit StandardCodeBlockExecutable(Closure closure) : closure(std::move(closure)) {}

    void execute(QWidget *view, const BindingPtr &binding, Assembly *assembly) const override
    {
        View *typed = dynamic_cast<View *>(view);
        if (!typed)
            codeBlockViewTypeMismatch(view);
        closure(typed, std::dynamic_pointer_cast<B>(binding), assembly);
    }

    Closure closure;
};

// Sets the view's identifier (object name), accessibility identifier and accessibility label to the tag.
class AccessibilityIdentifierExecutable : public CodeBlockExecutable {
public:
    explicit AccessibilityIdentifierExecutable(const LayoutTag &tag) : tag(tag) {}
    void execute(QWidget *view, const BindingPtr &binding, Assembly *assembly) const override;

    LayoutTag tag;
};

// The user-interface identifier, accessibility identifier and accessibility label of a view, in one go.
void setViewIdentifiers(QWidget *view, const QString &identifier);
QString accessibilityIdentifier(const QWidget *view);

// During the build, installs the constraints the closure states for the view on its superview.
class ApplyToSuperViewAutoLayoutDecorator : public Decorator {
public:
    explicit ApplyToSuperViewAutoLayoutDecorator(ConstraintMakerBody autoLayoutClosure);
    void apply(QWidget *to, const BindingPtr &binding, Assembly *assembly, CodeExecutionPhase codePhase,
               std::vector<CodeBlock> &codeBlocks) const override;

    ConstraintMakerBody autoLayoutClosure;
};

// As above, installed on the view itself.
class ApplyToSelfAutoLayoutDecorator : public Decorator {
public:
    explicit ApplyToSelfAutoLayoutDecorator(ConstraintMakerBody autoLayoutClosure);
    void apply(QWidget *to, const BindingPtr &binding, Assembly *assembly, CodeExecutionPhase codePhase,
               std::vector<CodeBlock> &codeBlocks) const override;

    ConstraintMakerBody autoLayoutClosure;
};

// Concrete directives derive from this with their own type, view type and binding type, and gain the
// modifiers. Base is LeafCreatingBuildDirective or ContainerCreatingBuildDirective.
template <class Self, class ViewType, class BindingType, class Base>
class TypedBuildDirective : public Base {
public:
    using View = ViewType;
    using B = BindingType;
    using CodeClosure = std::function<void(View *, std::shared_ptr<B>, Assembly *)>;

    std::shared_ptr<BuildDirective> clone() const override
    {
        return std::make_shared<Self>(static_cast<const Self &>(*this));
    }

    Self code(CodeExecutionPhase codeBlockExecution, CodeClosure closure) const
    {
        return decorated(std::make_shared<CodeBlockDecorator>(
            codeBlockExecution, std::make_shared<StandardCodeBlockExecutable<View, B>>(std::move(closure))));
    }
    Self code(CodeClosure closure) const { return code(CodeExecutionPhase::buildAndLayout, std::move(closure)); }

    Self style(std::function<void(View *)> closure) const
    {
        return code(CodeExecutionPhase::buildAndLayout,
                    [closure = std::move(closure)](View *view, std::shared_ptr<B>, Assembly *) { closure(view); });
    }

    template <class V = View, std::enable_if_t<std::is_base_of_v<BrickType, V>, int> = 0>
    Self small() const
    {
        return style([](View *view) { view->small(); });
    }

    // Stores the built view in the table under the reference's key and makes the key its identifiers.
    Self capture(const ViewCaptureReference &reference) const
    {
        return code(CodeExecutionPhase::buildAndLayout,
                    [captures = reference.captures, key = reference.key](View *view, std::shared_ptr<B>, Assembly *) {
                        ViewCaptures(captures).captureView(view, key);
                        setViewIdentifiers(view, key);
                    });
    }

private:
    Self decorated(DecoratorPtr decorator) const
    {
        Self copy = static_cast<const Self &>(*this);
        std::vector<DecoratorPtr> decorators = copy.decorators();
        decorators.push_back(std::move(decorator));
        copy.setDecorators(decorators);
        return copy;
    }
};

template <class Self, class View, class B = Binding>
using LeafDirective = TypedBuildDirective<Self, View, B, LeafCreatingBuildDirective>;
template <class Self, class View, class B = Binding>
using ContainerDirective = TypedBuildDirective<Self, View, B, ContainerCreatingBuildDirective>;

} // namespace varnelle
