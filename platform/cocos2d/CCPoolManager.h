#pragma once
#include "CCObject.h"

#include <vector>

namespace cocos2d {

// The autorelease pool: each autorelease call leaves one reference here; pop() gives them all back. The
// director pops once per frame, after drawing.
class CCPoolManager {
public:
    static CCPoolManager* sharedPoolManager();
    static void purgePoolManager();

    void addObject(CCObject* object);
    // Forgets every pending release of the object (it is being destroyed).
    void removeObject(CCObject* object);
    // Releases every pooled reference, including those added by the destructors it runs.
    void pop();
    size_t pendingCount() const { return m_objects.size(); }

private:
    std::vector<CCObject*> m_objects;
};

} // namespace cocos2d
