// Writing and reading the text forms stored in event texts: text formats and filter chains. It may call
// canvora/base, canvora/filters and SQLite: no GL.
#include "TextForms.h"

#include "CImageFilterInfo.h"
#include "SqlFormat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

namespace {

// A stored chain longer than this is refused: each filter costs a shader program, and the decoded records
// of a huge text would take far more memory than the text itself.
constexpr std::size_t kMaxChainFilters = 1024;

// The white-space separated tokens of a text, as the scanf family splits them in the C locale.
class TokenReader {
public:
    explicit TokenReader(std::string_view text) : m_text(text) {}
    bool Next(std::string_view& token) {
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos]))
            ++m_pos;
        if (m_pos >= m_text.size())
            return false;
        std::size_t end = m_pos;
        while (end < m_text.size() && !IsSpace(m_text[end]))
            ++end;
        token = m_text.substr(m_pos, end - m_pos);
        m_pos = end;
        return true;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
    std::string_view m_text;
    std::size_t m_pos = 0;
};

void AppendInt(std::string& out, int64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// The value after the first "=" of a token, as "%*[^=]=" reads it; false when there is none.
bool TokenValue(std::string_view token, std::string_view& value) {
    std::size_t eq = token.find('=');
    if (eq == 0 || eq == std::string_view::npos)
        return false;
    value = token.substr(eq + 1);
    return true;
}

// A number of the field's type, a leading '+' allowed; the field stays as it was when the text is none.
template <class T>
bool ReadPlainNumber(std::string_view v, T& field) {
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    T parsed = 0;
    auto res = std::from_chars(v.data(), v.data() + v.size(), parsed);
    if (res.ec != std::errc())
        return false;
    field = parsed;
    return true;
}

bool ReadSigned(std::string_view v, int32_t& field) { return ReadPlainNumber(v, field); }

bool ReadUnsigned(std::string_view v, uint32_t& field) {
    bool negative = false;
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    uint32_t parsed = 0;
    auto res = std::from_chars(v.data(), v.data() + v.size(), parsed);
    if (res.ec != std::errc())
        return false;
    field = negative ? 0u - parsed : parsed; // as strtoul reads a minus sign
    return true;
}

bool ReadFloat(std::string_view v, float& field) { return ReadPlainNumber(v, field); }

// A chain's integer values go into the first 32 bits modulo 2^32, so a colour written unsigned reads back
// bit for bit and a negative integer keeps its sign.
bool ReadWord(std::string_view v, uint32_t& field) {
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    int64_t parsed = 0;
    auto res = std::from_chars(v.data(), v.data() + v.size(), parsed);
    if (res.ec != std::errc())
        return false;
    field = static_cast<uint32_t>(parsed);
    return true;
}

// Chains compare their values to find where two of them differ; NaN equals nothing, so it is not read.
bool ReadFiniteFloat(std::string_view v, float& field) {
    float parsed = field;
    if (!ReadFloat(v, parsed) || !std::isfinite(parsed))
        return false;
    field = parsed;
    return true;
}

std::string_view BoundedText(const char* text, std::size_t capacity) {
    return std::string_view(text, strnlen(text, capacity));
}

// The parameter's type, then its value token: "ParaType=%d " and a token chosen by the type.
void AppendParameter(std::string& out, const UNI_VARIABLE& p) {
    auto typeToken = [&] {
        out += "ParaType=";
        AppendInt(out, p.nType);
        out += ' ';
    };
    auto key = [&] {
        out += BoundedText(p.szName, sizeof p.szName);
        out += '=';
    };
    typeToken();
    switch (p.nType) {
    case 0:
        key();
        AppendInt(out, p.value.nValue);
        break;
    case 1:
        key();
        out += FormatFixed6(p.value.fValue);
        break;
    case 2:
    case 8:
        key();
        out += BoundedText(p.value.szValue, sizeof p.value.szValue);
        break;
    case 3:
    case 4:
        key();
        AppendInt(out, p.value.uValue);
        break;
    default:
        // Types without a value in the text (5, 6, above 8) repeat the type token. Type 7 is never given to
        // a parameter; should one appear, it is written the same way and the reader refuses it.
        typeToken();
        return;
    }
    out += ' ';
}

// Reads one parameter over the catalogue's record p; false when the text does not fit the catalogue.
bool ReadParameter(TokenReader& tokens, UNI_VARIABLE& p) {
    std::string_view token, value;
    int32_t type = -1;
    if (!tokens.Next(token) || !TokenValue(token, value) || !ReadSigned(value, type) || type != p.nType || type == 7)
        return false;
    if (!tokens.Next(token))
        return false;
    if (!TokenValue(token, value))
        return true; // an unreadable value keeps the catalogue's default
    switch (type) {
    case 0:
    case 3:
    case 4:
        ReadWord(value, p.value.uValue);
        break;
    case 1:
        ReadFiniteFloat(value, p.value.fValue);
        break;
    case 2:
    case 8:
        if (!value.empty()) {
            const std::size_t n = std::min(value.size(), sizeof p.value.szValue - 1);
            std::memcpy(p.value.szValue, value.data(), n);
            p.value.szValue[n] = '\0';
        }
        break;
    default:
        break; // the token carries no value
    }
    return true;
}

} // namespace

std::string SerialStringDrawingTextFormat(const DRAWING_TEXT_FORMAT& f) {
    std::string out;
    auto key = [&out](const char* name) {
        out += name;
        out += '=';
    };
    auto u = [&](const char* name, uint32_t v) {
        key(name);
        AppendInt(out, v);
        out += ' ';
    };
    auto d = [&](const char* name, int32_t v) {
        key(name);
        AppendInt(out, v);
        out += ' ';
    };
    auto fl = [&](const char* name, float v) {
        key(name);
        out += FormatFixed6(v);
        out += ' ';
    };
    u("FontColor", f.FontColor);
    u("EdgeColor", f.EdgeColor);
    d("TxtMode", f.TxtMode);
    fl("Spacing", f.Spacing);
    fl("BPx0", f.BPx0);
    fl("BPy0", f.BPy0);
    fl("BPx1", f.BPx1);
    fl("BPy1", f.BPy1);
    fl("BPx2", f.BPx2);
    fl("BPy2", f.BPy2);
    fl("BPx3", f.BPx3);
    fl("BPy3", f.BPy3);
    d("bEdge", f.bEdge);
    d("bEFilled", f.bEFilled);
    fl("EScale", f.EScale);
    fl("EWidth", f.EWidth);
    d("Align", f.Align);
    d("LineW", f.LineW);
    fl("LineS", f.LineS);
    key("TextStyleIndex");
    AppendInt(out, f.TextStyleIndex);
    return out;
}

int DecodeStringToDrawingTextFormat(const std::string& text, DRAWING_TEXT_FORMAT& f) {
    enum Kind { U, D, FL };
    struct Field {
        Kind kind;
        void* target;
    };
    const Field fields[20] = {
        {U, &f.FontColor}, {U, &f.EdgeColor}, {D, &f.TxtMode}, {FL, &f.Spacing},  {FL, &f.BPx0},
        {FL, &f.BPy0},     {FL, &f.BPx1},     {FL, &f.BPy1},   {FL, &f.BPx2},     {FL, &f.BPy2},
        {FL, &f.BPx3},     {FL, &f.BPy3},     {D, &f.bEdge},   {D, &f.bEFilled},  {FL, &f.EScale},
        {FL, &f.EWidth},   {D, &f.Align},     {D, &f.LineW},   {FL, &f.LineS},    {D, &f.TextStyleIndex},
    };
    TokenReader tokens(text);
    for (const Field& field : fields) {
        std::string_view token;
        if (!tokens.Next(token))
            break;
        std::string_view value;
        if (!TokenValue(token, value))
            continue;
        switch (field.kind) {
        case U:
            ReadUnsigned(value, *static_cast<uint32_t*>(field.target));
            break;
        case D:
            ReadSigned(value, *static_cast<int32_t*>(field.target));
            break;
        case FL:
            ReadFloat(value, *static_cast<float*>(field.target));
            break;
        }
    }
    return 0;
}

std::string SerialStringAlgorithms(const std::vector<_structAlgorithmItem>& chain) {
    std::string out = "FiltersCount=";
    AppendInt(out, static_cast<int64_t>(chain.size()));
    out += ' ';
    for (const _structAlgorithmItem& item : chain) {
        out += "nAlgorithm=";
        AppendInt(out, item.eAlgorithm);
        out += " Name=";
        out += item.strName;
        out += " Type=";
        AppendInt(out, item.nType);
        out += " ParamsCount=";
        AppendInt(out, static_cast<int64_t>(item.vectorParam.size()));
        out += ' ';
        for (const UNI_VARIABLE& p : item.vectorParam)
            AppendParameter(out, p);
    }
    return out;
}

int DecodeStringToAlgorithms(const std::string& text, std::vector<_structAlgorithmItem>& chain) {
    TokenReader tokens(text);
    std::string_view token, value;
    if (!tokens.Next(token))
        return 0; // no text: no filters
    uint32_t count = 0;
    if (!TokenValue(token, value) || !ReadUnsigned(value, count) || count > kMaxChainFilters)
        return -1;
    const CImageFilterInfo* catalogue = CImageFilterInfo::GetImageFilterInfoInstance();
    std::vector<_structAlgorithmItem> decoded;
    for (uint32_t f = 0; f < count; ++f) {
        _structAlgorithmItem item;
        std::string_view name;
        int32_t paramCount = -1;
        // Id, name, type word and parameter count; a missing token means the text was cut.
        if (!tokens.Next(token))
            return -1;
        if (TokenValue(token, value))
            ReadSigned(value, item.eAlgorithm);
        if (!tokens.Next(token))
            return -1;
        TokenValue(token, name);
        if (!tokens.Next(token))
            return -1;
        if (TokenValue(token, value))
            ReadSigned(value, item.nType);
        if (!tokens.Next(token))
            return -1;
        if (TokenValue(token, value))
            ReadSigned(value, paramCount);

        int index = -1;
        const ENUM_IMAGE_ALGORITHM id = catalogue->GetAlgorithmFromName(std::string(name), &index);
        const _structAlgorithmItem* known = catalogue->GetItem(index);
        if (id < 0 || !known || id != item.eAlgorithm || paramCount < 0 ||
            static_cast<std::size_t>(paramCount) != known->vectorParam.size())
            return -1;
        item.strName = known->strName;
        item.vectorParam = known->vectorParam;
        for (UNI_VARIABLE& p : item.vectorParam) {
            if (!ReadParameter(tokens, p))
                return -1;
        }
        decoded.push_back(std::move(item));
    }
    chain.insert(chain.end(), std::make_move_iterator(decoded.begin()), std::make_move_iterator(decoded.end()));
    return 0;
}
