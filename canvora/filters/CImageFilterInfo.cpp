// The fixed catalogue of the image filters and their parameters. It may call canvora/base only: no GL, no document.
#include "CImageFilterInfo.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Values of UNI_VARIABLE::nType: a number is kept in fValue, a colour in uValue.
// IsUnivariableEqual tests the same values as literals, so the two must change together.
constexpr int kNumber = 1;
constexpr int kColour = 4;
constexpr int kRangeFull = 7;     // default, maximum and minimum given
constexpr int kRangeDefault = 1;  // only the default

// The record is zeroed first and the copy stops one byte short, so a name too long for szName is
// cut but still ends in a zero.
UNI_VARIABLE NumberParam(const char* name, float defaultValue, float minimum, float maximum)
{
    UNI_VARIABLE v;
    std::memset(&v, 0, sizeof v);
    std::strncpy(v.szName, name, sizeof v.szName - 1);
    v.nType = kNumber;
    v.value.fValue = defaultValue;
    v.nRangeKind = kRangeFull;
    v.defaultValue.fValue = defaultValue;
    v.maxValue.fValue = maximum;
    v.minValue.fValue = minimum;
    return v;
}

// The maximum and minimum stay zero; kRangeDefault tells readers that they carry no meaning.
UNI_VARIABLE ColourParam(const char* name, uint32_t defaultValue)
{
    UNI_VARIABLE v;
    std::memset(&v, 0, sizeof v);
    std::strncpy(v.szName, name, sizeof v.szName - 1);
    v.nType = kColour;
    v.value.uValue = defaultValue;
    v.nRangeKind = kRangeDefault;
    v.defaultValue.uValue = defaultValue;
    return v;
}

// Filled while the program's static objects are constructed. A static initializer in another
// source file may run earlier and find the catalogue still empty.
CImageFilterInfo s_ImageFilterInfo;

}  // namespace

CImageFilterInfo::CImageFilterInfo()
{
    Init();
}

CImageFilterInfo::~CImageFilterInfo() = default;

CImageFilterInfo* CImageFilterInfo::GetImageFilterInfoInstance()
{
    return &s_ImageFilterInfo;
}

// Appends to the catalogue without clearing it, so a second call would list every filter twice.
// The constructor makes the one call it needs.
void CImageFilterInfo::Init()
{
    struct Row {
        ENUM_IMAGE_ALGORITHM id;
        const char* name;
        std::vector<UNI_VARIABLE> params;
    };
    // A row's place here is the index used by GetItem and reported by GetAlgorithmFromName, and it
    // is not the id: the ids have gaps, and 21 stands before 19. Names are looked up letter for
    // letter, so the spelling of a name such as "Opactiy" must stay as it is.
    const Row rows[] = {
        {1, "Negative", {}},
        {3, "Grayscale", {}},
        {4, "Brightness", {NumberParam("brightness", 0.0f, -1.0f, 1.0f)}},
        {5, "Contrast", {NumberParam("contrast", 1.0f, 0.0f, 2.0f)}},
        {6, "Exposure", {NumberParam("exposure", 0.0f, -1.0f, 1.5f)}},
        {7, "Gamma", {NumberParam("gamma", 1.0f, 0.5f, 1.5f)}},
        {8, "HighlightShadow",
         {NumberParam("shadows", 0.0f, -1.0f, 1.0f), NumberParam("highlights", 1.0f, 0.0f, 2.0f)}},
        // Bit patterns as stored: slightly below pi/2 and 2 pi.
        {9, "Hue",
         {NumberParam("hueAdjust", std::bit_cast<float>(0x3FC90FDAu), 0.0f, std::bit_cast<float>(0x40C90FDAu))}},
        {10, "Haze", {NumberParam("distance", 0.2f, 0.0f, 1.0f), NumberParam("slope", 0.0f, -1.0f, 1.0f)}},
        {11, "Levels",
         {ColourParam("min", 0x000000u), ColourParam("mid", 0x808080u), ColourParam("max", 0xFFFFFFu),
          ColourParam("minOutput", 0x000000u), ColourParam("maxOutput", 0xFFFFFFu)}},
        {12, "MonoChrome", {NumberParam("intensity", 1.0f, 0.0f, 2.0f), ColourParam("filterColor", 0x5080A0u)}},
        {13, "Opactiy", {NumberParam("opacity1", 1.0f, 0.0f, 1.0f)}},
        {14, "RGBFilter",
         {NumberParam("red", 1.0f, 0.0f, 2.0f), NumberParam("green", 1.0f, 0.0f, 2.0f),
          NumberParam("blue", 1.0f, 0.0f, 2.0f)}},
        {15, "PixellatePosition", {}},
        {17, "Saturation", {NumberParam("saturation", 0.5f, 0.0f, 1.0f)}},
        {18, "WhiteBallance",
         {NumberParam("temperature", 5000.0f, 1000.0f, 8000.0f), NumberParam("tint", 0.0f, -1.0f, 1.0f)}},
        {21, "BulgeDistortion",
         {NumberParam("aspectRatio", 1.0f, 0.0f, 2.0f), NumberParam("radius", 0.5f, 0.0f, 1.0f),
          NumberParam("scale", 1.0f, 0.0f, 2.0f)}},
        {19, "CrossHatch",
         {NumberParam("crossHatchSpacing", 0.03f, 0.005f, 0.1f), NumberParam("lineWidth", 0.003f, 0.00005f, 0.01f)}},
        {20, "HalfTone",
         {NumberParam("fractionalWidthOfPixel", 1.0f, 0.0f, 2.0f), NumberParam("aspectRatio", 1.0f, 0.0f, 2.0f),
          NumberParam("dotScaling", 1.0f, 0.0f, 2.0f)}},
        {22, "Ridge",
         {NumberParam("cordstepx", 0.00048828125f, 0.0f, 1.0f), NumberParam("coordstepy", 0.00048828125f, 0.0f, 2.0f),
          NumberParam("fAlpha", 128.0f / 255.0f, 0.0f, 1.0f)}},
    };

    for (const Row& row : rows) {
        _structAlgorithmItem item;
        item.eAlgorithm = row.id;
        item.strName = row.name;
        item.nType = 0;
        item.vectorParam.clear();
        // Every filter has its general opacity as parameter 0 and its own parameters from 1 on.
        // Negative therefore has one parameter, and Brightness has "opacity" followed by
        // "brightness".
        item.vectorParam.push_back(NumberParam("opacity", 1.0f, 0.0f, 1.0f));
        item.vectorParam.insert(item.vectorParam.end(), row.params.begin(), row.params.end());
        m_vectorAlgorithm.push_back(item);
    }
}

// The comparison is exact, including case. An unknown name gives -1 and leaves *index untouched,
// so the caller must test the result before using the index.
ENUM_IMAGE_ALGORITHM CImageFilterInfo::GetAlgorithmFromName(const std::string& name, int* index) const
{
    for (size_t i = 0; i < m_vectorAlgorithm.size(); ++i) {
        if (m_vectorAlgorithm[i].strName == name) {
            if (index)
                *index = static_cast<int>(i);
            return m_vectorAlgorithm[i].eAlgorithm;
        }
    }
    return -1;
}

// Returns 0 when the id is found and -1 when it is not, with *item then unchanged. The caller gets
// a copy and may change its values without touching the catalogue; a null item just asks whether
// the id exists.
int CImageFilterInfo::GetAlogorithmItem(ENUM_IMAGE_ALGORITHM id, _structAlgorithmItem* item) const
{
    for (const _structAlgorithmItem& candidate : m_vectorAlgorithm) {
        if (candidate.eAlgorithm == id) {
            if (item)
                *item = candidate;
            return 0;
        }
    }
    return -1;
}

// Takes a position, not an id: GetItem(1) is Grayscale, whose id is 3. The pointer leads into the
// catalogue itself, which keeps ownership.
const _structAlgorithmItem* CImageFilterInfo::GetItem(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return &m_vectorAlgorithm[static_cast<size_t>(index)];
}

// Compares type, name and current value; the default and the range play no part.
bool IsUnivariableEqual(const UNI_VARIABLE& v1, const UNI_VARIABLE& v2)
{
    if (v1.nType != v2.nType)
        return false;
    if (std::strncmp(v1.szName, v2.szName, sizeof v1.szName) != 0)
        return false;
    switch (v1.nType) {
    case 0:
    case 3:
    case 4:
        return v1.value.uValue == v2.value.uValue;
    case 1:
        // The tolerance is absolute. Just above 1.0 neighbouring floats are about 1.2e-7 apart, so
        // from there on only identical values pass, while small values may differ slightly. A NaN
        // is equal to nothing, not even to itself.
        return std::fabs(double(v1.value.fValue) - double(v2.value.fValue)) <= 1e-7;
    default:
        // Filter parameters come from the catalogue (types 1 and 4); anything else is not comparable.
        return false;
    }
}

// Parameters are compared by position, so the same ones in another order count as different. The
// filter's name and nType are not looked at.
bool IsAlgorithmEqual(const _structAlgorithmItem& Alg1, const _structAlgorithmItem& Alg2)
{
    if (Alg1.eAlgorithm != Alg2.eAlgorithm)
        return false;
    // One side may be read from a document: a length mismatch is an inequality, not a broken invariant.
    if (Alg1.vectorParam.size() != Alg2.vectorParam.size())
        return false;
    for (size_t i = 0; i < Alg1.vectorParam.size(); ++i) {
        if (!IsUnivariableEqual(Alg1.vectorParam[i], Alg2.vectorParam[i]))
            return false;
    }
    return true;
}
