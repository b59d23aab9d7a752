#pragma once

// Small directives, controls and bindings for exercising the framework without the real controls.

#include "bricks/BuildDirectives.h"
#include "bricks/framework/BuildDirectivesNamespace.h"
#include "bricks/framework/Decorators.h"
#include "bricks/framework/FlowLayouts.h"
#include "bricks/framework/LayoutRecipe.h"
#include "platform/layout/AutoLayout.h"
#include "platform/layout/ConstraintLayout.h"

#include <QLabel>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace varnelle::test {

// Every event of every binding, in order: "activate:name", "unbind:name".
inline QStringList &bindingJournal()
{
    static QStringList journal;
    return journal;
}

class RecordingBinding : public Binding, public Unbindable {
public:
    explicit RecordingBinding(QString name) : name(std::move(name)) {}
    std::shared_ptr<Binding> activate() override
    {
        bindingJournal().append(QStringLiteral("activate:") + name);
        return shared_from_this();
    }
    void unbind() override { bindingJournal().append(QStringLiteral("unbind:") + name); }
    QString name;
};

// A binding of another type, for code blocks that expect RecordingBinding.
class OtherBinding : public Binding {
public:
    std::shared_ptr<Binding> activate() override { return shared_from_this(); }
};

class SmallLabel : public QLabel, public BrickType {
public:
    using QLabel::QLabel;
    BrickType *small() override
    {
        size = QStringLiteral("small");
        return this;
    }
    BrickType *mini() override
    {
        size = QStringLiteral("mini");
        return this;
    }
    QString size = QStringLiteral("regular");
};

// A label leaf; with a binding name it brings a RecordingBinding.
class Text : public LeafDirective<Text, SmallLabel, RecordingBinding> {
public:
    explicit Text(QString text, QString bindingName = {}, QList<LayoutTag> tags = {})
        : text(std::move(text)), bindingName(std::move(bindingName))
    {
        setTags(tags);
    }
    std::pair<BindingPtr, QWidget *> buildLeaf() const override
    {
        auto *label = new SmallLabel(text);
        BindingPtr binding;
        if (!bindingName.isEmpty())
            binding = std::make_shared<RecordingBinding>(bindingName);
        return {binding, label};
    }
    QString text;
    QString bindingName;
};

// A plain container view.
class Box : public ContainerDirective<Box, QWidget, RecordingBinding> {
public:
    explicit Box(std::function<BuildDirectiveList()> content, QString bindingName = {}, QList<LayoutTag> tags = {})
        : bindingName(std::move(bindingName))
    {
        setBuildDirectives(std::move(content));
        setTags(tags);
    }
    std::pair<BindingPtr, QWidget *> buildContainer() const override
    {
        BindingPtr binding;
        if (!bindingName.isEmpty())
            binding = std::make_shared<RecordingBinding>(bindingName);
        return {binding, new QWidget};
    }
    QString bindingName;
};

// A directive that can build nothing.
class Neither : public BuildDirective {
public:
    std::shared_ptr<BuildDirective> clone() const override { return std::make_shared<Neither>(*this); }
};

template <class... Values>
LayoutDirectiveList recipe(const Values &...values)
{
    return LayoutDirectiveBuilder::buildBlock(values...);
}

// A regular expression matching the text literally, for death tests.
inline std::string literally(const std::string &text)
{
    std::string result;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            result += '\\';
        result += c;
    }
    return result;
}

// A widget of a fixed natural size, with a name.
inline QWidget *sizedWidget(QWidget *parent, const char *name, QSizeF intrinsic)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    setIntrinsicContentSize(widget, intrinsic);
    return widget;
}

inline void layoutAt(QWidget *root, int width, int height)
{
    root->resize(width, height);
    layoutSubtreeIfNeeded(root);
}

} // namespace varnelle::test

// The program stops with exactly this message (a death test in the thread-safe style).
#define EXPECT_STOPS_WITH(statement, message)                                                                  \
    do {                                                                                                       \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                                        \
        EXPECT_DEATH(statement, ::varnelle::test::literally(message));                                         \
    } while (0)
