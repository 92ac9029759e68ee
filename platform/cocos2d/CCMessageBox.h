#pragma once
#include "CCMessageBoxPresenter.h"

namespace cocos2d {

// A warning with one "OK" that does not wait for the answer, through the installed presenter; without one the
// two texts go to the log. A null text counts as empty.
void CCMessageBox(const char* pszMsg, const char* pszTitle);

// Not owned; null goes back to the log. The presenter must stay alive while it is installed.
void CCMessageBoxSetPresenter(CCMessageBoxPresenter* presenter);
CCMessageBoxPresenter* CCMessageBoxGetPresenter();

} // namespace cocos2d
