#pragma once
#include "CCObject.h"

#include <map>
#include <string>

namespace cocos2d {

class CCGLProgram;

#define kCCShader_PositionTextureColor "ShaderPositionTextureColor"
#define kCCShader_PositionColor "ShaderPositionColor"

// The scene graph's programs, built on first use in the current context.
class CCShaderCache : public CCObject {
public:
    static CCShaderCache* sharedShaderCache();
    // Deletes the programs; needs the context they were made in.
    static void purgeSharedShaderCache();
    ~CCShaderCache() override;

    // Null for an unknown key or a program that failed to build.
    CCGLProgram* programForKey(const char* key);

private:
    CCGLProgram* build(const std::string& key);
    std::map<std::string, CCGLProgram*> m_programs;
};

} // namespace cocos2d
