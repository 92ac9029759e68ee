/*
 * Hands a warning to the presenter in one program-wide pointer, read at the moment of the call, so
 * a newly set presenter gets only later warnings and the log serves while the pointer is null.
 */
#include "CCMessageBox.h"

#include "ccMacros.h"

namespace cocos2d {

namespace {
CCMessageBoxPresenter* s_presenter = nullptr;
}

void CCMessageBox(const char* pszMsg, const char* pszTitle)
{
    const std::string message = pszMsg ? pszMsg : "";
    const std::string title = pszTitle ? pszTitle : "";
    if (s_presenter)
        s_presenter->showMessageBox(message, title);
    else
        CCLog("%s: %s", title.c_str(), message.c_str());
}

void CCMessageBoxSetPresenter(CCMessageBoxPresenter* presenter)
{
    s_presenter = presenter;
}

CCMessageBoxPresenter* CCMessageBoxGetPresenter()
{
    return s_presenter;
}

} // namespace cocos2d
