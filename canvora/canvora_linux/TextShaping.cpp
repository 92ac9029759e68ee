// Shaping lines of text: FriBidi's visual order, HarfBuzz's runs and fontconfig's fallback faces. It may call
// canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU: never the
// store or the canvas.
#include "TextShaping.h"

#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <climits>

#include "FontMatch.h"

namespace {

// Marks belong to the character before them: NeedsShaping sends any text with one to the shaper,
// and ChooseFaces tries to keep it in its base's face.
bool IsMark(hb_unicode_general_category_t category)
{
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

// Characters that draw no glyph of their own: they never ask for a fallback font.
bool IsInvisible(hb_unicode_general_category_t category)
{
    return category == HB_UNICODE_GENERAL_CATEGORY_CONTROL || category == HB_UNICODE_GENERAL_CATEGORY_FORMAT ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR ||
           category == HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR ||
           category == HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR ||
           category == HB_UNICODE_GENERAL_CATEGORY_SURROGATE || category == HB_UNICODE_GENERAL_CATEGORY_UNASSIGNED;
}

// Scripts whose letters stand apart, one glyph for each character, left to right.
bool IsSimpleScript(hb_script_t script)
{
    // Common, inherited and unknown count as simple so that digits, spaces and punctuation do not
    // by themselves ask for shaping.
    switch (script) {
    case HB_SCRIPT_COMMON:
    case HB_SCRIPT_INHERITED:
    case HB_SCRIPT_UNKNOWN:
    case HB_SCRIPT_LATIN:
    case HB_SCRIPT_GREEK:
    case HB_SCRIPT_CYRILLIC:
    case HB_SCRIPT_ARMENIAN:
    case HB_SCRIPT_GEORGIAN:
    case HB_SCRIPT_HAN:
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
    case HB_SCRIPT_BOPOMOFO:
    case HB_SCRIPT_HANGUL:
        return true;
    default:
        return false;
    }
}

// Scripts whose letters of a word join: nothing is put between them along the base line.
bool IsConnectedScript(hb_script_t script)
{
    // Any script not listed in IsSimpleScript counts as connected, Hebrew and Thai among them, so
    // adding a script there changes both when text is shaped and how its clusters are joined.
    return !IsSimpleScript(script);
}

}  // namespace

// A failure here is not reported: m_faces stays empty, IsValid is false and the other methods
// return early. The text's own font must be opened first, because face 0 stands for it everywhere.
CTextShaper::CTextShaper(const std::string& file, int size) : m_nSize(size)
{
    if (FT_Init_FreeType(&m_library) != 0) {
        m_library = nullptr;
        return;
    }
    OpenFace(file, 0);
}

CTextShaper::~CTextShaper()
{
    // The HarfBuzz font goes before its FreeType face, since it may hold a reference to it, and
    // the library goes last because closing it destroys any faces still open.
    for (Face& f : m_faces) {
        hb_font_destroy(f.font);
        FT_Done_Face(f.face);
    }
    if (m_library)
        FT_Done_FreeType(m_library);
}

// Adds the face at the end of m_faces, so on success its number is size() - 1, which FaceFor
// relies on. On failure nothing is added and nothing stays open.
bool CTextShaper::OpenFace(const std::string& file, int index)
{
    if (!m_library || !IsRegularFontFile(file))
        return false;
    FT_Face face = nullptr;
    if (FT_New_Face(m_library, file.c_str(), index, &face) != 0)
        return false;
    // At 72 dpi a point is a pixel, so size 20 is passed as 1280 in 26.6 units; a width of 0 means
    // the same as the height. Bitmap-only fonts are turned away.
    if (!FT_IS_SCALABLE(face) || FT_Set_Char_Size(face, 0, FT_F26Dot6(m_nSize) * 64, 72, 72) != 0) {
        FT_Done_Face(face);
        return false;
    }
    // HarfBuzz reads OpenType files itself; FreeType only draws their glyphs.
    hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
    // The HarfBuzz face keeps its own reference to the blob, so ours is released at once. A file
    // HarfBuzz cannot use gives a face with no glyphs rather than null, hence the count test
    // below.
    hb_face_t* hbFace = hb_face_create(blob, unsigned(index));
    hb_blob_destroy(blob);
    hb_font_t* font = nullptr;
    if (hb_face_get_glyph_count(hbFace) > 0) {
        font = hb_font_create(hbFace);
        // Positions in 26.6 pixels, unhinted.
        hb_font_set_scale(font, m_nSize * 64, m_nSize * 64);
    } else {
        // Files HarfBuzz cannot read (Type 1) are measured through FreeType; the font holds a reference of its
        // own to the face.
        font = hb_ft_font_create_referenced(face);
        // Without hinting, these advances are measured in the same way as those of the branch
        // above.
        hb_ft_font_set_load_flags(font, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    }
    hb_face_destroy(hbFace);
    m_faces.push_back(Face{face, font});
    return true;
}

FT_Face CTextShaper::GetFace(unsigned face) const
{
    return face < m_faces.size() ? m_faces[face].face : nullptr;
}

// Asks the text's own font, then the remembered answers, and only then fontconfig. The result 0
// means either that the own font has the character or that no usable fallback does; in the second
// case the own font's missing glyph is drawn.
unsigned CTextShaper::FaceFor(char32_t character)
{
    if (m_faces.empty() || FT_Get_Char_Index(m_faces[0].face, FT_ULong(character)) != 0)
        return 0;
    const auto known = m_faceOf.find(character);
    if (known != m_faceOf.end())
        return known->second;
    unsigned face = 0;
    std::string file;
    int index = 0;
    if (MatchFallbackFontFile(character, file, index)) {
        // One collection file can hold several faces, so the index is part of the key. Characters
        // that fall back to the same face share one open copy of it.
        const std::string key = file + '\n' + std::to_string(index);
        const auto open = m_fallbackFiles.find(key);
        if (open != m_fallbackFiles.end()) {
            face = open->second;
        } else if (OpenFace(file, index)) {
            face = unsigned(m_faces.size() - 1);
            m_fallbackFiles.emplace(key, face);
        }
        // fontconfig's match is checked against the face's own character map, so a face without
        // the character is not used for it.
        if (face != 0 && FT_Get_Char_Index(m_faces[face].face, FT_ULong(character)) == 0)
            face = 0;
    }
    // Failures are remembered as 0 too, so fontconfig is asked only once for each character.
    m_faceOf.emplace(character, face);
    return face;
}

bool CTextShaper::NeedsShaping(const std::wstring& text)
{
    if (m_faces.empty())
        return false;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    for (wchar_t wide : text) {
        const hb_codepoint_t c = hb_codepoint_t(wide);
        const hb_unicode_general_category_t category = hb_unicode_general_category(unicode, c);
        if (IsMark(category) || !IsSimpleScript(hb_unicode_script(unicode, c)))
            return true;
        // The cheap lookup in the own font comes first, as FaceFor may search for and open a font
        // file. A character that no fallback has does not ask for shaping, since shaping would
        // show the same missing glyph.
        if (!IsInvisible(category) && FT_Get_Char_Index(m_faces[0].face, FT_ULong(c)) == 0 && FaceFor(c) != 0)
            return true;
    }
    return false;
}

namespace {

// Values above 0x10FFFF, such as 0x110000, become the replacement character. The exchange is one
// for one, so an index into the result is also an index into the line. n must not exceed the
// line's length.
std::vector<FriBidiChar> ToBidiText(const std::wstring& line, int n)
{
    std::vector<FriBidiChar> text(line.begin(), line.begin() + n);
    for (FriBidiChar& c : text)
        if (c > 0x10FFFF)
            c = 0xFFFD;
    return text;
}

struct VISUAL_ORDER {
    // Indexed by stored position, unlike visual; an odd level means right to left.
    std::vector<FriBidiLevel> lineLevels;
    std::vector<FriBidiStrIndex> visual;  // visual[v]: the stored index of the character shown at v.
};

void IdentityOrder(std::vector<FriBidiStrIndex>& visual)
{
    for (size_t i = 0; i < visual.size(); ++i)
        visual[i] = FriBidiStrIndex(i);
}

// Directions: the paragraph's from its first strong character, then each character's level.
VISUAL_ORDER OrderVisually(const std::vector<FriBidiChar>& text)
{
    const int n = int(text.size());
    std::vector<FriBidiCharType> types(static_cast<size_t>(n));
    std::vector<FriBidiBracketType> brackets(static_cast<size_t>(n));
    std::vector<FriBidiLevel> levels(size_t(n), 0);
    // The order is fixed: the bracket types are derived from the bidi types, and the levels need
    // both.
    fribidi_get_bidi_types(text.data(), n, types.data());
    fribidi_get_bracket_types(text.data(), n, types.data(), brackets.data());
    // ON lets the text decide. The call below replaces it with the direction it found, which the
    // reordering then uses.
    FriBidiParType direction = FRIBIDI_PAR_ON;
    // The call returns the highest level plus one, so 0 means failure, and the line is then taken
    // as left to right throughout.
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data()) == 0)
        std::fill(levels.begin(), levels.end(), FriBidiLevel(0));
    VISUAL_ORDER order;
    order.visual.resize(static_cast<size_t>(n));
    // FriBidi permutes the map it is given, so the map must start as the identity. Two
    // left-to-right letters followed by two right-to-left ones, levels 0 0 1 1, come out as 0 1 3
    // 2.
    IdentityOrder(order.visual);
    order.lineLevels = levels;
    if (fribidi_reorder_line(0, types.data(), n, 0, direction, order.lineLevels.data(), nullptr,
                             order.visual.data()) == 0)
        IdentityOrder(order.visual);
    return order;
}

// Scripts, a neutral character taking its neighbour's.
std::vector<hb_script_t> ResolveScripts(const std::vector<FriBidiChar>& text)
{
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    const int n = int(text.size());
    std::vector<hb_script_t> scripts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        scripts[size_t(i)] = hb_unicode_script(unicode, text[size_t(i)]);
    hb_script_t last = HB_SCRIPT_COMMON;
    for (int i = 0; i < n; ++i) {
        hb_script_t& s = scripts[size_t(i)];
        if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN)
            s = last;
        else
            last = s;
    }
    // Neutrals at the start had nothing before them and are still common after the first pass;
    // they take the script that follows, so the digits in "12 ab" become Latin. Text of neutrals
    // only stays common.
    for (int i = n - 2; i >= 0; --i)
        if (scripts[size_t(i)] == HB_SCRIPT_COMMON)
            scripts[size_t(i)] = scripts[size_t(i) + 1];
    return scripts;
}

// A run of one level, script and face, stored indices running on, in visual order: [v, end).
struct TEXT_RUN {
    int first = 0;  // the stored index of the run's first character shown
    // The stored range with both ends included. In a right-to-left run first equals hi and the
    // last character shown is lo.
    int lo = 0, hi = 0;
    int end = 0;
    bool rtl = false;
};

// Takes at least the character at v, so the caller's loop always moves on. For the visual order 0
// 1 3 2 with levels 0 0 1 1, v = 0 gives stored 0..1 and end 2; v = 2 then starts at 3, steps down
// to 2 and gives 2..3 and end 4.
TEXT_RUN NextRun(int v, const VISUAL_ORDER& order, const std::vector<hb_script_t>& scripts,
                 const std::vector<unsigned>& faces)
{
    const std::vector<FriBidiStrIndex>& visual = order.visual;
    const std::vector<FriBidiLevel>& lineLevels = order.lineLevels;
    const int n = int(visual.size());
    TEXT_RUN run;
    run.first = visual[size_t(v)];
    const int first = run.first;
    run.rtl = (lineLevels[size_t(first)] & 1) != 0;
    int lo = first, hi = first, w = v + 1;
    for (; w < n; ++w) {
        const int l = visual[size_t(w)], previous = visual[size_t(w) - 1];
        // The stored indices must step by exactly one, because HarfBuzz is given the run as one
        // unbroken slice from lo to hi.
        if (lineLevels[size_t(l)] != lineLevels[size_t(first)] || scripts[size_t(l)] != scripts[size_t(first)] ||
            faces[size_t(l)] != faces[size_t(first)] || l != previous + (run.rtl ? -1 : 1))
            break;
        lo = std::min(lo, l), hi = std::max(hi, l);
    }
    run.lo = lo, run.hi = hi, run.end = w;
    return run;
}

// Each shaped glyph joins the cluster of its first character; a new cluster value starts a cluster.
void AppendClusters(hb_buffer_t* buffer, unsigned face, const std::vector<FriBidiChar>& text,
                    std::vector<SHAPED_CLUSTER>& clusters)
{
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    const size_t n = text.size();
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    for (unsigned g = 0; g < count; ++g) {
        // Cluster values are indices into the whole line. A letter and its combining mark share
        // one value and so form one cluster; the first glyph of a run opens a new one whatever
        // came before.
        if (g == 0 || infos[g].cluster != infos[g - 1].cluster) {
            clusters.emplace_back();
            SHAPED_CLUSTER& c = clusters.back();
            c.first = infos[g].cluster;
            c.space = c.first < n && hb_unicode_general_category(unicode, text[c.first]) ==
                                         HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR;
        }
        SHAPED_CLUSTER& c = clusters.back();
        // After shaping, codepoint holds a glyph index, not a character. The origin is the advance
        // so far plus the glyph's offset: after a glyph advancing 640 (10 pixels), an x_offset of
        // -128 puts the next one at 8.
        c.glyphs.push_back(SHAPED_GLYPH{face, infos[g].codepoint, c.advance + float(positions[g].x_offset) / 64.0f,
                                        float(positions[g].y_offset) / 64.0f});
        c.advance += float(positions[g].x_advance) / 64.0f;
    }
}

// A connected script's letters of one word keep together.
void JoinConnectedWord(hb_script_t script, size_t runStart, std::vector<SHAPED_CLUSTER>& clusters)
{
    if (IsConnectedScript(script))
        for (size_t k = runStart; k + 1 < clusters.size(); ++k)
            clusters[k].joined = !clusters[k].space && !clusters[k + 1].space;
}

}  // namespace

// The face of each character, a mark its base's where that face has it.
std::vector<unsigned> CTextShaper::ChooseFaces(const std::vector<uint32_t>& text)
{
    // Needs at least one open face. Spaces and other invisible characters take the face before
    // them, so a space between two words in a fallback font does not split their run.
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    const int n = int(text.size());
    std::vector<unsigned> faces(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const hb_unicode_general_category_t category = hb_unicode_general_category(unicode, text[size_t(i)]);
        // Looks at the previous character's face rather than searching for the base, so in a row
        // of marks the base's face is passed along. A mark which that face lacks goes through
        // FaceFor like any other character.
        const bool withBase =
            i > 0 && (IsInvisible(category) ||
                      (IsMark(category) &&
                       FT_Get_Char_Index(m_faces[faces[size_t(i) - 1]].face, FT_ULong(text[size_t(i)])) != 0));
        faces[size_t(i)] = withBase ? faces[size_t(i) - 1] : IsInvisible(category) ? 0 : FaceFor(text[size_t(i)]);
    }
    return faces;
}

// Levels, scripts and faces are found for the whole line first, all by stored index; the runs are
// then shaped in visual order, so their clusters can simply be appended. Without a face, or for an
// empty line, the result is empty.
std::vector<SHAPED_CLUSTER> CTextShaper::ShapeLine(const std::wstring& line)
{
    std::vector<SHAPED_CLUSTER> clusters;
    // FriBidi and HarfBuzz take lengths as int, so an enormous line is cut.
    const int n = int(std::min<size_t>(line.size(), INT_MAX / 2));
    if (m_faces.empty() || n == 0)
        return clusters;
    const std::vector<FriBidiChar> text = ToBidiText(line, n);
    const VISUAL_ORDER order = OrderVisually(text);
    const std::vector<hb_script_t> scripts = ResolveScripts(text);
    const std::vector<unsigned> faces = ChooseFaces(text);

    hb_buffer_t* buffer = hb_buffer_create();
    for (int v = 0; v < n;) {
        const TEXT_RUN run = NextRun(v, order, scripts, faces);
        v = run.end;
        const hb_script_t script = scripts[size_t(run.first)];
        const unsigned face = faces[size_t(run.first)];
        // Clearing also drops the direction, script and language, so they are set again for each
        // run.
        hb_buffer_clear_contents(buffer);
        // The whole line is passed with the run marked as a slice, so HarfBuzz can see the letters
        // on either side when choosing joining forms, and the cluster values count from the start
        // of the line.
        hb_buffer_add_utf32(buffer, text.data(), n, unsigned(run.lo), run.hi - run.lo + 1);
        // HarfBuzz returns a right-to-left run's glyphs already in left-to-right visual order.
        hb_buffer_set_direction(buffer, run.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, script);
        hb_buffer_set_language(buffer, hb_language_get_default());
        hb_shape(m_faces[face].font, buffer, nullptr, 0);
        const size_t runStart = clusters.size();
        AppendClusters(buffer, face, text, clusters);
        JoinConnectedWord(script, runStart, clusters);
    }
    hb_buffer_destroy(buffer);
    return clusters;
}
