// One catalogue algorithm made live: its own shader program plus a copy of the algorithm's parameters with
// their current values, set as uniforms of the parameters' names whenever the filter is applied.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include "CImageFilterInfo.h"

class CGLProgram;

class CGPUImageFilter {
public:
    explicit CGPUImageFilter(ENUM_IMAGE_ALGORITHM id);
    // A name that is not in the catalogue gives an invalid filter with an empty record.
    explicit CGPUImageFilter(const std::string& name);
    virtual ~CGPUImageFilter();
    CGPUImageFilter(const CGPUImageFilter&) = delete;
    CGPUImageFilter& operator=(const CGPUImageFilter&) = delete;

    void InitImageFilter(ENUM_IMAGE_ALGORITHM id);
    // A zero value for an index outside the parameter list.
    VARIABLE_VALUE GetValue(int index) const;
    // Ignored for an index outside the parameter list; otherwise stored and applied at once.
    void SetValue(int index, VARIABLE_VALUE value);
    // Makes the program current with its built-ins and every parameter's uniform; nothing when invalid.
    void Use();

    // Null when the shaders are missing, do not compile or do not link.
    CGLProgram* GetProgram() const { return m_pProgram; }
    const _structAlgorithmItem& GetAlgorithm() const { return m_Algorithm; }

private:
    CGLProgram* m_pProgram = nullptr;
    _structAlgorithmItem m_Algorithm;
};
