/*
 * Keeps one process-wide callback on the heap and never destroys it, so static objects can still
 * reach it during exit.
 */
#include "GLCurrentHook.h"

namespace tavrin {

namespace {
std::function<void()>& hookSlot()
{
    static std::function<void()>* hook = new std::function<void()>;
    return *hook;
}
} // namespace

void setGLCurrentHook(std::function<void()> hook)
{
    hookSlot() = std::move(hook);
}

bool makeGLViewCurrent()
{
    std::function<void()>& hook = hookSlot();
    if (!hook)
        return false;
    hook();
    return true;
}

} // namespace tavrin
