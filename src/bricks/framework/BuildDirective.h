#pragma once

// Views built in code are described by lists of build directives, leaves (one control) and containers
// (a view holding further directives). Building a list creates and nests the views, applies tags and
// decorators, collects bindings and deferred code, and returns an Assembly, through which the owner finds
// tagged views and runs the later phases.

#include "bricks/framework/Binding.h"
#include "bricks/framework/BricksLayoutValidator.h"
#include "bricks/framework/LayoutTag.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace varnelle {

class Assembly;
class BuildDirective;

using BuildDirectivePtr = std::shared_ptr<const BuildDirective>;
using BuildDirectiveList = std::vector<BuildDirectivePtr>;

enum class CodeExecutionPhase { buildAndLayout = 0, prepare = 1, activate = 2, finalize = 3 };

// The side on which a wall's split places its new part.
enum class SplitDirection { top, bottom, left, right };

class CodeBlockExecutable {
public:
    virtual ~CodeBlockExecutable();
    virtual void execute(QWidget *view, const BindingPtr &binding, Assembly *assembly) const = 0;
};

struct CodeBlock {
    CodeBlock(CodeExecutionPhase phase, std::shared_ptr<const CodeBlockExecutable> executable, QWidget *view,
              BindingPtr binding);

    CodeExecutionPhase phase;
    std::shared_ptr<const CodeBlockExecutable> executable;
    QPointer<QWidget> view;
    BindingPtr binding;
};

class Decorator {
public:
    virtual ~Decorator();
    // Applied to a built view; may run code now or add code blocks for a later phase.
    virtual void apply(QWidget *to, const BindingPtr &binding, Assembly *assembly, CodeExecutionPhase codePhase,
                       std::vector<CodeBlock> &codeBlocks) const = 0;
};

using DecoratorPtr = std::shared_ptr<const Decorator>;

class BuildDirectiveConvertible {
public:
    virtual ~BuildDirectiveConvertible();
    virtual BuildDirectiveList asBuildDirective() const = 0;
};

class BuildDirective : public BuildDirectiveConvertible {
public:
    const QList<LayoutTag> &tags() const { return m_tags; }
    void setTags(const QList<LayoutTag> &tags) { m_tags = tags; }
    const std::vector<DecoratorPtr> &decorators() const { return m_decorators; }
    void setDecorators(const std::vector<DecoratorPtr> &decorators) { m_decorators = decorators; }

    virtual std::shared_ptr<BuildDirective> clone() const = 0;
    // The directive's type, for the build log.
    virtual QString description() const;
    // A one-element list holding a copy of the directive.
    BuildDirectiveList asBuildDirective() const override { return {clone()}; }

private:
    QList<LayoutTag> m_tags;
    std::vector<DecoratorPtr> m_decorators;
};

class LeafCreatingBuildDirective : public BuildDirective {
public:
    virtual std::pair<BindingPtr, QWidget *> buildLeaf() const = 0;
};

class ContainerCreatingBuildDirective : public BuildDirective {
public:
    // Called when the container is built, not when the directive is made.
    const std::function<BuildDirectiveList()> &buildDirectives() const { return m_buildDirectives; }
    void setBuildDirectives(std::function<BuildDirectiveList()> buildDirectives)
    {
        m_buildDirectives = std::move(buildDirectives);
    }
    // No view: the children are built into the container's parent.
    virtual std::pair<BindingPtr, QWidget *> buildContainer() const = 0;

private:
    std::function<BuildDirectiveList()> m_buildDirectives;
};

// Writes "results builder - buildBlock( values )" to the system log.
void logBuildBlock();

struct BuildDirectiveBuilder {
    // The values' directives (a directive, or a list of them) in argument order.
    template <class... Values>
    static BuildDirectiveList buildBlock(const Values &...values)
    {
        logBuildBlock();
        BuildDirectiveList result;
        (append(result, values), ...);
        return result;
    }

private:
    static void append(BuildDirectiveList &result, const BuildDirectiveConvertible &value)
    {
        for (BuildDirectivePtr &directive : value.asBuildDirective())
            result.push_back(std::move(directive));
    }
    static void append(BuildDirectiveList &result, const BuildDirectiveList &values)
    {
        result.insert(result.end(), values.begin(), values.end());
    }
};

// Calls the closure once and returns what it returns.
BuildDirectiveList makeBuildDirectives(const std::function<BuildDirectiveList()> &content);

// Builds the whole list: the assembly holds the top-level views in directive order.
std::shared_ptr<Assembly> build(const BuildDirectiveList &directives);

// The handle on what a build produced. It owns the top-level views until they are given a parent.
class Assembly {
public:
    using BindingsByView = std::vector<std::pair<QPointer<QWidget>, BindingPtr>>;

    Assembly(QList<QWidget *> views, QHash<LayoutTag, BindingPtr> bindingsByTag, BindingsByView bindingsByView,
             std::vector<std::shared_ptr<Unbindable>> unbindables, std::vector<CodeBlock> codeBlocks);
    virtual ~Assembly();
    Assembly(const Assembly &) = delete;
    Assembly &operator=(const Assembly &) = delete;

    QList<QWidget *> views() const;
    const QHash<LayoutTag, BindingPtr> &bindingsByTag() const { return m_bindingsByTag; }
    // Each built view's binding, in the order the views were built.
    const BindingsByView &bindingsByView() const { return m_bindingsByView; }
    BindingPtr bindingForView(const QWidget *view) const;
    const std::vector<std::shared_ptr<Unbindable>> &unbindables() const { return m_unbindables; }
    void setUnbindables(std::vector<std::shared_ptr<Unbindable>> unbindables) { m_unbindables = std::move(unbindables); }
    const std::vector<CodeBlock> &codeBlocks() const { return m_codeBlocks; }
    CodeExecutionPhase currentPhase() const { return m_currentPhase; }
    void setCurrentPhase(CodeExecutionPhase phase) { m_currentPhase = phase; }

    // Stops every kept binding; a later activate() binds again.
    virtual void unbind();
    // The first top-level view; an assembly without views is a programming error.
    virtual QWidget *first() const;
    // The view carrying the tag, cast to T and handed to the body.
    template <class T>
    T *proxy(const LayoutTag &tag, const std::function<void(T *)> &body)
    {
        T *view = dynamic_cast<T *>(subscript(tag));
        if (!view)
            qFatal("%s", "");
        body(view);
        return view;
    }
    virtual QWidget *subscript(const LayoutTag &tag) const;
    QWidget *operator[](const LayoutTag &tag) const { return subscript(tag); }

    // Runs the prepare blocks, once.
    virtual Assembly &prepare();
    // Prepares, then starts every binding and runs the activate blocks, once.
    virtual Assembly &activate();
    // Activates, then runs the finalize blocks, once.
    virtual Assembly &finalize();
    virtual Assembly &verify(BricksLayoutValidator::Phase phase);

private:
    void runBlocks(CodeExecutionPhase phase);

    QList<QPointer<QWidget>> m_views;
    QHash<LayoutTag, BindingPtr> m_bindingsByTag;
    BindingsByView m_bindingsByView;
    std::vector<std::shared_ptr<Unbindable>> m_unbindables;
    std::vector<CodeBlock> m_codeBlocks;
    CodeExecutionPhase m_currentPhase = CodeExecutionPhase::buildAndLayout;
    bool m_bound = false;
};

} // namespace varnelle
