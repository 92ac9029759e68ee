// The fixed catalogue of the image filters the engine knows: id, name and the description of every parameter.
// Parameter 0 of every algorithm is the hidden "opacity". Parameter names are shader uniform names, and stored
// filter chains read parameters back by position, so names, order and ids are part of the document format.
// It may call canvora/base only: no GL, no document.
#pragma once

#include <canvora/canvora.h>

#include <cstdint>
#include <string>
#include <vector>

typedef int32_t ENUM_IMAGE_ALGORITHM;

struct _structAlgorithmItem {
    ENUM_IMAGE_ALGORITHM eAlgorithm = -1;
    std::string strName;
    int nType = -1;  // 0 in every catalogue entry, -1 in an empty record
    std::vector<UNI_VARIABLE> vectorParam;
};

class CImageFilterInfo {
public:
    CImageFilterInfo();
    virtual ~CImageFilterInfo();

    static CImageFilterInfo* GetImageFilterInfoInstance();

    void Init();
    // The id of the first algorithm whose name matches exactly (case-sensitive), its index written to *index;
    // -1 with *index untouched when none does.
    ENUM_IMAGE_ALGORITHM GetAlgorithmFromName(const std::string& name, int* index) const;
    // 0 with a copy of the algorithm in *item; -1 when no algorithm has the id.
    int GetAlogorithmItem(ENUM_IMAGE_ALGORITHM id, _structAlgorithmItem* item) const;

    int GetCount() const { return static_cast<int>(m_vectorAlgorithm.size()); }
    // Null for an index outside the catalogue.
    const _structAlgorithmItem* GetItem(int index) const;

private:
    std::vector<_structAlgorithmItem> m_vectorAlgorithm;
};

// Same type and name, and the same value: equal first words for types 0, 3 and 4, floats within 1e-7 for type 1.
// Parameters of other types never compare equal.
bool IsUnivariableEqual(const UNI_VARIABLE& v1, const UNI_VARIABLE& v2);
// Same id and pairwise equal parameters; lists of different lengths are not equal. Names are not compared.
bool IsAlgorithmEqual(const _structAlgorithmItem& Alg1, const _structAlgorithmItem& Alg2);
