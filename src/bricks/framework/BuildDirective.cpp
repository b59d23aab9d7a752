/*
 * Turns a list of build directives into a live view tree and the Assembly that runs it. build()
 * walks the directives depth first through buildNode(): a container's view is created, attached to
 * its parent and decorated before its children are built, and one shared BuildState gathers
 * bindings and code blocks on the way. The Assembly takes over those lists and steps through
 * prepare, activate and finalize, each call first making sure the earlier phases have run. Whether
 * bindings are running is tracked apart from the phase, so unbind() followed by activate()
 * restarts them without repeating blocks.
 */
#include "bricks/framework/BuildDirective.h"

#include "bricks/framework/Decorators.h"
#include "bricks/framework/LayoutConstraintMaker.h"
#include "platform/Log.h"
#include "platform/layout/AutoLayout.h"

#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace varnelle {

Binding::~Binding() = default;
Unbindable::~Unbindable() = default;
BrickType::~BrickType() = default;
CodeBlockExecutable::~CodeBlockExecutable() = default;
Decorator::~Decorator() = default;
BuildDirectiveConvertible::~BuildDirectiveConvertible() = default;

// The view is held in a QPointer, which turns null when the widget is deleted; runBlocks() relies
// on this to skip the block.
CodeBlock::CodeBlock(CodeExecutionPhase phase, std::shared_ptr<const CodeBlockExecutable> executable, QWidget *view,
                     BindingPtr binding)
    : phase(phase), executable(std::move(executable)), view(view), binding(std::move(binding))
{
}

QString BuildDirective::description() const
{
    // typeid on a polymorphic object gives the concrete directive's type, not BuildDirective.
    const char *mangled = typeid(*this).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // The text is copied before the buffer is freed. If demangling fails the mangled name is used,
    // and freeing the null result does nothing.
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

void logBuildBlock()
{
    systemLog(QStringLiteral("results builder - buildBlock( values )"));
}

BuildDirectiveList makeBuildDirectives(const std::function<BuildDirectiveList()> &content)
{
    return content();
}

namespace {

// Passed by reference through the whole recursion. bindingsByView is a vector because its order is
// the order in which activate() starts the bindings.
struct BuildState {
    std::vector<CodeBlock> codeBlocks;
    QHash<LayoutTag, BindingPtr> bindingsByTag;
    Assembly::BindingsByView bindingsByView;

    // Keeps at most one entry per view: a second binding replaces the first in its old position,
    // and a null one removes the entry. The list therefore holds no null binding, which activate()
    // needs because it calls through each entry unchecked.
    void setBinding(QWidget *view, const BindingPtr &binding)
    {
        auto it = std::find_if(bindingsByView.begin(), bindingsByView.end(),
                               [view](const auto &entry) { return entry.first == view; });
        if (binding) {
            if (it != bindingsByView.end())
                it->second = binding;
            else
                bindingsByView.emplace_back(view, binding);
        } else if (it != bindingsByView.end()) {
            bindingsByView.erase(it);
        }
    }

    BindingPtr bindingOf(QWidget *view) const
    {
        for (const auto &entry : bindingsByView)
            if (entry.first == view)
                return entry.second;
        return nullptr;
    }
};

// A subview shows with its parent unless it was hidden on purpose.
void addSubview(QWidget *parent, QWidget *view)
{
    // Read before setParent(), because Qt hides a widget when its parent changes and the earlier
    // state would be lost.
    const bool hidden = view->testAttribute(Qt::WA_WState_ExplicitShowHide) && view->isHidden();
    view->setParent(parent);
    if (!hidden && parent->isVisible())
        view->show();
}

QString describeView(const QWidget *view)
{
    if (!view)
        return QStringLiteral("nil");
    return QString::fromLatin1(view->metaObject()->className()) + QStringLiteral("(0x")
        + QString::number(quintptr(view), 16) + QLatin1Char(')');
}

// Steps shared by leaves and containers once the view is in place: binding, tags, decorators, and the
// binding under the view's first tag.
void decorate(const BuildDirective &directive, QWidget *view, const BindingPtr &binding, BuildState &state,
              bool logDecorators)
{
    // Stored before the decorators run, since they receive the binding through bindingOf().
    state.setBinding(view, binding);
    for (const LayoutTag &tag : directive.tags()) {
        LayoutTagManager::shared().registerView(view, tag);
        // Each tag overwrites the object name, so with tags A and B the name ends as B's
        // description.
        view->setObjectName(tag.description());
    }
    // The assembly argument is null because the Assembly is created only after the whole tree is
    // built. Code that needs it has to be added as a block for a later phase.
    for (const DecoratorPtr &decorator : directive.decorators())
        decorator->apply(view, state.bindingOf(view), nullptr, CodeExecutionPhase::buildAndLayout, state.codeBlocks);
    if (logDecorators)
        systemLog(QStringLiteral("tags and decorators applied"));
    // Asks the manager instead of the directive, so tags registered for the view elsewhere count
    // too. When two views share a first tag, the one built later decides: its binding replaces the
    // earlier entry, or, if it has none, removes it.
    const std::optional<QList<LayoutTag>> tags = LayoutTagManager::shared().layoutTags(view);
    if (tags && !tags->isEmpty()) {
        if (binding)
            state.bindingsByTag.insert(tags->first(), binding);
        else
            state.bindingsByTag.remove(tags->first());
    }
}

void attachToScrollView(QScrollArea *scrollView, QWidget *view)
{
    auto *clipView = dynamic_cast<FlippedClipView *>(view);
    if (!clipView)
        qFatal("ScrollView Directive needs to have ClipView Directive as first child");
    installClipView(scrollView, clipView);
}

void attachToClipView(FlippedClipView *clipView, QWidget *view)
{
    // Holds only once attachToScrollView() has installed the clip view, so a clip view container
    // must be attached before its children are built.
    auto *scrollView = qobject_cast<QScrollArea *>(clipView->parentWidget());
    if (!scrollView || scrollView->viewport() != clipView)
        qFatal("clip view is not inside of scroll view! ");
    installDocumentView(scrollView, view);
}

// Declared ahead because buildContainer() and buildNode() call each other.
QWidget *buildNode(const BuildDirectivePtr &directive, BuildState &state, QWidget *parent);

QWidget *buildLeaf(const LeafCreatingBuildDirective &directive, BuildState &state, QWidget *parent)
{
    systemLog(QStringLiteral("trying to build leaf ") + directive.description());
    auto [binding, view] = directive.buildLeaf();
    systemLog(QStringLiteral("leaf built"));
    if (parent)
        addSubview(parent, view);
    decorate(directive, view, binding, state, false);
    return view;
}

QWidget *buildContainer(const ContainerCreatingBuildDirective &directive, BuildState &state, QWidget *parent)
{
    systemLog(QStringLiteral("trying to build container"));
    auto [binding, view] = directive.buildContainer();
    systemLog(QStringLiteral("built container: ") + describeView(view)
              + QStringLiteral(" - if nil, a condition was not met"));
    // Attaching comes before the children are built, as a clip view's children look up the scroll
    // view through it. A container without a view skips this step and the decoration, so its tags
    // and decorators have no effect.
    if (parent && view) {
        if (auto *scrollView = qobject_cast<QScrollArea *>(parent))
            attachToScrollView(scrollView, view);
        else if (auto *clipView = dynamic_cast<FlippedClipView *>(parent))
            attachToClipView(clipView, view);
        else
            addSubview(parent, view);
    }
    if (view) {
        systemLog(QStringLiteral("bindings by view"));
        decorate(directive, view, binding, state, true);
    }
    systemLog(QStringLiteral("new build drirectives for ") + directive.description());
    // The closure runs on each build, after the container is in place; an unset function counts as
    // no children, since calling it would throw.
    const BuildDirectiveList children = directive.buildDirectives() ? directive.buildDirectives()() : BuildDirectiveList();
    systemLog(QStringLiteral("child directives"));
    for (const BuildDirectivePtr &child : children) {
        // A top-level container without a view is allowed only while it yields no children: a
        // false If passes, a true one with a single leaf ends here.
        if (!view && !parent)
            qFatal("[BuildDirective].buildNode child views have no parent!");
        buildNode(child, state, view ? view : parent);
    }
    systemLog(QStringLiteral("buildnode [end]"));
    return view;
}

QWidget *buildNode(const BuildDirectivePtr &directive, BuildState &state, QWidget *parent)
{
    systemLog(QStringLiteral("[BuildDirective] buildNode ") + directive->description());
    // Containers are tested first, so a directive deriving from both kinds is built as a
    // container.
    if (auto *container = dynamic_cast<const ContainerCreatingBuildDirective *>(directive.get()))
        return buildContainer(*container, state, parent);
    if (auto *leaf = dynamic_cast<const LeafCreatingBuildDirective *>(directive.get()))
        return buildLeaf(*leaf, state, parent);
    qFatal("cannot build view because directive is neither leaf nor container creating");
}

} // namespace

std::shared_ptr<Assembly> build(const BuildDirectiveList &directives)
{
    systemLog(QStringLiteral("[BuildDirective] build [start]"));
    QList<QWidget *> views;
    BuildState state;
    // Top-level nodes get no parent, and those that made no view are left out of the assembly's
    // list.
    for (const BuildDirectivePtr &directive : directives)
        if (QWidget *view = buildNode(directive, state, nullptr))
            views.append(view);
    systemLog(QStringLiteral("[BuildDirective] build [end]"));
    return std::make_shared<Assembly>(views, state.bindingsByTag, state.bindingsByView,
                                      std::vector<std::shared_ptr<Unbindable>>(), state.codeBlocks);
}

// ---------------------------------------------------------------------------------------------------------
// Assembly

Assembly::Assembly(QList<QWidget *> views, QHash<LayoutTag, BindingPtr> bindingsByTag, BindingsByView bindingsByView,
                   std::vector<std::shared_ptr<Unbindable>> unbindables, std::vector<CodeBlock> codeBlocks)
    : m_bindingsByTag(std::move(bindingsByTag)), m_bindingsByView(std::move(bindingsByView)),
      m_unbindables(std::move(unbindables)), m_codeBlocks(std::move(codeBlocks))
{
    for (QWidget *view : views)
        m_views.append(view);
}

Assembly::~Assembly()
{
    // Top-level views nobody adopted go with the assembly.
    for (const QPointer<QWidget> &view : std::as_const(m_views))
        if (view && !view->parentWidget())
            delete view.data();
}

QList<QWidget *> Assembly::views() const
{
    // A deleted view stays in the list as null, so the positions of the others don't shift.
    QList<QWidget *> result;
    for (const QPointer<QWidget> &view : m_views)
        result.append(view.data());
    return result;
}

BindingPtr Assembly::bindingForView(const QWidget *view) const
{
    for (const auto &entry : m_bindingsByView)
        if (entry.first == view)
            return entry.second;
    return nullptr;
}

void Assembly::unbind()
{
    for (const std::shared_ptr<Unbindable> &unbindable : m_unbindables)
        unbindable->unbind();
    // Each binding is stopped once; activating again starts them anew.
    m_unbindables.clear();
    // The phase is left alone: after finalize(), unbind() and activate() start the bindings again
    // but run no blocks.
    m_bound = false;
}

QWidget *Assembly::first() const
{
    if (m_views.isEmpty())
        qFatal("Index out of range: the assembly has no views");
    return m_views.first().data();
}

QWidget *Assembly::subscript(const LayoutTag &tag) const
{
    // Goes through the top-level views in order, checking each view's own tags before searching
    // beneath it. A tag that isn't found ends the program, so callers never get null.
    for (const QPointer<QWidget> &view : m_views) {
        if (!view)
            continue;
        const std::optional<QList<LayoutTag>> tags = LayoutTagManager::shared().layoutTags(view);
        if (tags && tags->contains(tag))
            return view.data();
        if (QWidget *found = LayoutTagManager::shared().firstViewWithTag(view, tag))
            return found;
    }
    qFatal("assembly subscript can't find tag: %s", qUtf8Printable(tag.description()));
}

void Assembly::runBlocks(CodeExecutionPhase phase)
{
    // Blocks run in list order; a block whose view has gone is skipped.
    const std::vector<CodeBlock> blocks = m_codeBlocks;
    // Works on the copy because executables run code of their own with a pointer to this assembly.
    for (const CodeBlock &block : blocks)
        if (block.phase == phase && block.view)
            block.executable->execute(block.view, block.binding, this);
}

Assembly &Assembly::prepare()
{
    // The phase moves on before the blocks run, so a block that calls prepare() returns here
    // instead of starting the list again.
    if (m_currentPhase != CodeExecutionPhase::buildAndLayout)
        return *this;
    m_currentPhase = CodeExecutionPhase::prepare;
    runBlocks(CodeExecutionPhase::prepare);
    return *this;
}

Assembly &Assembly::activate()
{
    prepare();
    // Bindings start in the order their views were built, and only once until unbind().
    if (!m_bound) {
        m_bound = true;
        for (const auto &entry : m_bindingsByView) {
            // What activate() returns is kept only if it is an Unbindable; unbind() has nothing to
            // stop for the others.
            BindingPtr activated = entry.second->activate();
            if (auto unbindable = std::dynamic_pointer_cast<Unbindable>(activated))
                m_unbindables.push_back(unbindable);
        }
    }
    if (m_currentPhase == CodeExecutionPhase::prepare) {
        m_currentPhase = CodeExecutionPhase::activate;
        runBlocks(CodeExecutionPhase::activate);
    }
    return *this;
}

Assembly &Assembly::finalize()
{
    activate();
    // On a new assembly the phase goes from 0 to 2 inside activate() and to 3 here. A second call
    // finds 3 and runs no blocks.
    if (m_currentPhase == CodeExecutionPhase::activate) {
        m_currentPhase = CodeExecutionPhase::finalize;
        runBlocks(CodeExecutionPhase::finalize);
    }
    return *this;
}

Assembly &Assembly::verify(BricksLayoutValidator::Phase)
{
    return *this;
}

} // namespace varnelle
