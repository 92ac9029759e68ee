/*
 * Keeps one process-wide factory for native fields and makes each box's field through it.
 */
#include "CCEditBoxImpl.h"

namespace cocos2d {
namespace extension {

namespace {
CCEditBoxImpl::Factory& factory()
{
    static CCEditBoxImpl::Factory f;
    return f;
}
} // namespace

void CCEditBoxImpl::setFactory(Factory f)
{
    factory() = std::move(f);
}

std::unique_ptr<CCEditBoxImpl> CCEditBoxImpl::create(CCEditBox* owner)
{
    if (factory()) {
        // A factory may return null; the box then gets the base without a field.
        if (std::unique_ptr<CCEditBoxImpl> impl = factory()(owner))
            return impl;
    }
    return std::make_unique<CCEditBoxImpl>(owner);
}

} // namespace extension
} // namespace cocos2d
