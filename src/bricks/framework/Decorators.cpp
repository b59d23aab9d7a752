/*
 * Runs decorator work on a view while its tree is being built. A code block either executes at
 * once or is queued with its view and binding, depending on whether its phase matches the one
 * being applied. The two layout decorators act only in the build-and-layout phase: they collect
 * constraints from a closure and install them on the superview or on the view itself. The
 * identifier helpers write one string to several places on a view, and the accessibility
 * executable feeds them from its tag.
 */
#include "bricks/framework/Decorators.h"

#include "platform/layout/AutoLayout.h"

#include <QVariant>

namespace varnelle {

CodeBlockDecorator::CodeBlockDecorator(CodeExecutionPhase codeBlockExecution,
                                       std::shared_ptr<const CodeBlockExecutable> executable)
    : codeBlockExecutable(std::move(executable)), codeBlockExecution(codeBlockExecution)
{
}

void CodeBlockDecorator::apply(QWidget *to, const BindingPtr &binding, Assembly *assembly,
                               CodeExecutionPhase codePhase, std::vector<CodeBlock> &codeBlocks) const
{
    if (!to)
        qFatal("CodeBlockDecorator applied without a view");
    // Only equality is tested, so a block meant for another phase is queued, never run early.
    if (codeBlockExecution == codePhase)
        codeBlockExecutable->execute(to, binding, assembly);
    else
        codeBlocks.emplace_back(codeBlockExecution, codeBlockExecutable, to, binding);
}

void codeBlockViewTypeMismatch(const QWidget *view)
{
    // A null view fails the typed cast as well, hence the "nil" case.
    qFatal("StandardCodeBlockExecutable: the view %s is not of the type the code block expects",
           view ? view->metaObject()->className() : "nil");
}

static const char accessibilityIdentifierProperty[] = "accessibilityIdentifier";

void setViewIdentifiers(QWidget *view, const QString &identifier)
{
    view->setObjectName(identifier);
    // Stored as a dynamic Qt property; accessibilityIdentifier() reads it back and gives an empty
    // string for a view that was never marked.
    view->setProperty(accessibilityIdentifierProperty, identifier);
    view->setAccessibleName(identifier);
}

QString accessibilityIdentifier(const QWidget *view)
{
    return view->property(accessibilityIdentifierProperty).toString();
}

void AccessibilityIdentifierExecutable::execute(QWidget *view, const BindingPtr &, Assembly *) const
{
    setViewIdentifiers(view, tag.description());
}

ApplyToSuperViewAutoLayoutDecorator::ApplyToSuperViewAutoLayoutDecorator(ConstraintMakerBody autoLayoutClosure)
    : autoLayoutClosure(std::move(autoLayoutClosure))
{
}

void ApplyToSuperViewAutoLayoutDecorator::apply(QWidget *to, const BindingPtr &, Assembly *,
                                                CodeExecutionPhase codePhase, std::vector<CodeBlock> &) const
{
    // Skipping the other phases keeps the same constraints from being installed again.
    if (codePhase != CodeExecutionPhase::buildAndLayout || !to)
        return;
    // The view must already have its parent when this runs.
    QWidget *superview = to->parentWidget();
    if (!superview)
        qFatal("ApplyToSuperViewAutoLayoutDecorator: the view has no superview");
    addConstraints(superview, makeConstraints(to, autoLayoutClosure));
}

ApplyToSelfAutoLayoutDecorator::ApplyToSelfAutoLayoutDecorator(ConstraintMakerBody autoLayoutClosure)
    : autoLayoutClosure(std::move(autoLayoutClosure))
{
}

void ApplyToSelfAutoLayoutDecorator::apply(QWidget *to, const BindingPtr &, Assembly *,
                                           CodeExecutionPhase codePhase, std::vector<CodeBlock> &) const
{
    if (codePhase != CodeExecutionPhase::buildAndLayout || !to)
        return;
    addConstraints(to, makeConstraints(to, autoLayoutClosure));
}

} // namespace varnelle
