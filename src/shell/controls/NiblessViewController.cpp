/*
 * Stores whether the build is delayed; the constructor taking a function sets that flag and runs
 * the function itself, so make() does not call build() as well.
 */
#include "shell/controls/NiblessViewController.h"

namespace varnelle {

NiblessViewController::NiblessViewController(bool delayedBuild, QObject *parent) : QObject(parent), m_delayedBuild(delayedBuild) {}

NiblessViewController::NiblessViewController(const std::function<void()> &buildFunc, QObject *parent)
    : QObject(parent), m_delayedBuild(true)
{
    if (buildFunc)
        buildFunc();
}

NiblessViewController::~NiblessViewController() = default;

} // namespace varnelle
