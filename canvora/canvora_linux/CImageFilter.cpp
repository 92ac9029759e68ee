// The image filter object that layers and the registry hold, handing the work to its GPU filter. It may call
// canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU: never the
// store or the canvas.
#include "CImageFilter.h"

#include "CGPUImageFilter.h"

CImageFilter::CImageFilter(int, ENUM_IMAGE_ALGORITHM id) : m_pGPUImageFilter(new CGPUImageFilter(id)) {}

CImageFilter::CImageFilter(int, const std::string& name) : m_pGPUImageFilter(new CGPUImageFilter(name)) {}

CImageFilter::~CImageFilter()
{
    delete m_pGPUImageFilter;
}

bool CImageFilter::IsValid() const
{
    return m_pGPUImageFilter->GetProgram() != nullptr;
}

VARIABLE_VALUE CImageFilter::GetValue(int index) const
{
    return m_pGPUImageFilter->GetValue(index);
}

void CImageFilter::SetValue(int index, VARIABLE_VALUE value)
{
    m_pGPUImageFilter->SetValue(index, value);
}

std::string CImageFilter::GetFilterName() const
{
    return m_pGPUImageFilter->GetAlgorithm().strName;
}

void CImageFilter::Use()
{
    m_pGPUImageFilter->Use();
}

void CImageFilter::GetAlgorithm(_structAlgorithmItem* algorithm) const
{
    if (algorithm)
        *algorithm = m_pGPUImageFilter->GetAlgorithm();
}

ENUM_IMAGE_ALGORITHM CImageFilter::GetType() const
{
    return m_pGPUImageFilter->GetAlgorithm().eAlgorithm;
}

CGLProgram* CImageFilter::GetProgram() const
{
    return m_pGPUImageFilter->GetProgram();
}
