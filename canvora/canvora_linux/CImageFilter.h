// The image filter object that layers and the registry hold; the GPU filter inside does the work.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <string>

#include "CImageFilterInfo.h"

class CGLProgram;
class CGPUImageFilter;

class CImageFilter {
public:
    // The first argument is not used.
    CImageFilter(int unused, ENUM_IMAGE_ALGORITHM id);
    CImageFilter(int unused, const std::string& name);
    virtual ~CImageFilter();
    CImageFilter(const CImageFilter&) = delete;
    CImageFilter& operator=(const CImageFilter&) = delete;

    // False for an unknown name and for shaders that are missing or do not compile or link.
    bool IsValid() const;
    VARIABLE_VALUE GetValue(int index) const;  // index 0 is "opacity"
    void SetValue(int index, VARIABLE_VALUE value);
    std::string GetFilterName() const;
    void Use();
    void GetAlgorithm(_structAlgorithmItem* algorithm) const;
    ENUM_IMAGE_ALGORITHM GetType() const;
    CGLProgram* GetProgram() const;

private:
    CGPUImageFilter* m_pGPUImageFilter;
};
