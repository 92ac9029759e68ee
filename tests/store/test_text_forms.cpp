// The text form of a layer's filter chain, as the event log stores it: exact text, round trips over the whole
// catalogue, value tokens of every parameter type, and texts from a damaged or foreign document.
#include "CDatabase.h"
#include "CommaLocale.h"
#include "CImageFilterInfo.h"
#include "TextForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <clocale>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using tavrin::test::CommaLocale;

namespace {

using Chain = std::vector<_structAlgorithmItem>;

// Returns a copy, so tests can change values without touching the shared catalogue. An unknown
// name gives index -1 and fails the expectation, but the test runs on with an empty item.
_structAlgorithmItem Catalogue(const char* name) {
    int index = -1;
    const CImageFilterInfo* info = CImageFilterInfo::GetImageFilterInfoInstance();
    const _structAlgorithmItem* item = info->GetItem(info->GetAlgorithmFromName(name, &index) < 0 ? -1 : index);
    EXPECT_NE(item, nullptr) << name;
    return item ? *item : _structAlgorithmItem();
}

// Takes the item by value, which lets calls be nested to change several parameters. Parameter 0 is
// the opacity in the filters used here, and at() throws if the filter has no such parameter.
_structAlgorithmItem WithFloat(_structAlgorithmItem item, size_t param, float value) {
    item.vectorParam.at(param).value.fValue = value;
    return item;
}

// Sets the raw 32-bit word, which is how colour parameters are compared and written.
_structAlgorithmItem WithWord(_structAlgorithmItem item, size_t param, uint32_t value) {
    item.vectorParam.at(param).value.uValue = value;
    return item;
}

// Builds a record by hand for types that need not occur in the catalogue. The memset clears the
// whole value, not just the member a case sets later, and leaves the terminator behind a name that
// strncpy cuts short.
UNI_VARIABLE Parameter(const char* name, int type) {
    UNI_VARIABLE p;
    std::memset(&p, 0, sizeof p);
    std::strncpy(p.szName, name, sizeof p.szName - 1);
    p.nType = type;
    return p;
}

// Compares what the text carries: ids, names, type words, and per parameter the catalogue record with the value.
void ExpectSameChain(const Chain& expected, const Chain& actual) {
    // A failed ASSERT leaves only this helper, not the test that called it. It is needed before
    // the loop, which indexes both chains with the same i.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("filter " + std::to_string(i));
        EXPECT_EQ(expected[i].eAlgorithm, actual[i].eAlgorithm);
        EXPECT_EQ(expected[i].strName, actual[i].strName);
        EXPECT_EQ(expected[i].nType, actual[i].nType);
        ASSERT_EQ(expected[i].vectorParam.size(), actual[i].vectorParam.size());
        // The whole record is compared byte by byte, so floats must match exactly and names,
        // ranges and defaults must equal the catalogue's. Values that six decimals cannot carry
        // need another check, as in the Hue test.
        for (size_t j = 0; j < expected[i].vectorParam.size(); ++j)
            EXPECT_EQ(0, std::memcmp(&expected[i].vectorParam[j], &actual[i].vectorParam[j], sizeof(UNI_VARIABLE)))
                << "parameter " << expected[i].vectorParam[j].szName;
    }
}

// The order is fixed: the filter count, then for each filter its id, name, type and parameter
// count, then a type token and a value token per parameter. The final space matters, because a
// case below appends further tokens directly to this text.
const char* const kBrightnessText = "FiltersCount=1 nAlgorithm=4 Name=Brightness Type=0 ParamsCount=2 ParaType=1 "
                                    "opacity=1.000000 ParaType=1 brightness=0.000000 ";

// Each case is checked both ways: the chain must give exactly this text, and the text must give
// back the same chain.
TEST(FilterChainText, IsWrittenTokenByTokenEachFollowedByOneSpace) {
    struct Case {
        const char* name;
        Chain chain;
        std::string text;
    };
    // Colours appear as unsigned decimals, so 0xFFFFFFFF is 4294967295 and not -1, and 0x80000000
    // is 2147483648. The floats chosen, such as -0.25 and 123456.5, are exact in binary and in six
    // decimals, so the byte comparison after reading holds.
    const Case table[] = {
        {"empty", {}, "FiltersCount=0 "},
        {"Brightness at its defaults", {Catalogue("Brightness")}, kBrightnessText},
        {"no parameters but opacity", {WithFloat(Catalogue("Negative"), 0, 0.5f)},
         "FiltersCount=1 nAlgorithm=1 Name=Negative Type=0 ParamsCount=1 ParaType=1 opacity=0.500000 "},
        {"colours unsigned",
         {WithWord(WithWord(Catalogue("Levels"), 1, 0xFFFFFFFFu), 3, 0x80000000u)},
         "FiltersCount=1 nAlgorithm=11 Name=Levels Type=0 ParamsCount=6 ParaType=1 opacity=1.000000 ParaType=4 "
         "min=4294967295 ParaType=4 mid=8421504 ParaType=4 max=2147483648 ParaType=4 minOutput=0 ParaType=4 "
         "maxOutput=16777215 "},
        {"two filters, negative and large numbers",
         {WithFloat(Catalogue("Brightness"), 1, -0.25f), WithFloat(Catalogue("WhiteBallance"), 1, 123456.5f)},
         "FiltersCount=2 nAlgorithm=4 Name=Brightness Type=0 ParamsCount=2 ParaType=1 opacity=1.000000 ParaType=1 "
         "brightness=-0.250000 nAlgorithm=18 Name=WhiteBallance Type=0 ParamsCount=3 ParaType=1 opacity=1.000000 "
         "ParaType=1 temperature=123456.500000 ParaType=1 tint=0.000000 "},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, SerialStringAlgorithms(c.chain));
        Chain back;
        ASSERT_EQ(0, DecodeStringToAlgorithms(c.text, back));
        ExpectSameChain(c.chain, back);
    }
    // This pass comes last because GTEST_SKIP returns from the test; by then the table has already
    // been checked under the default locale. The text must keep its decimal point whatever the
    // locale says.
    CommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    for (const Case& c : table) {
        SCOPED_TRACE(std::string(c.name) + " under a decimal comma");
        EXPECT_EQ(c.text, SerialStringAlgorithms(c.chain));
        Chain back;
        ASSERT_EQ(0, DecodeStringToAlgorithms(c.text, back));
        ExpectSameChain(c.chain, back);
    }
}

// Only the writer is tested here. Types 5, 6 and 9 have no value form: their type token is written
// a second time where the value would stand, so every parameter still takes two tokens.
TEST(FilterChainText, ValueTokensFollowTheParameterType) {
    struct Case {
        UNI_VARIABLE param;
        std::string tokens;
    };
    auto with = [](UNI_VARIABLE p, auto set) {
        set(p.value);
        return p;
    };
    // The value field is filled to its last byte, so the writer has to stop at the field's size
    // rather than look for a terminator. The expected token holds exactly 512 characters.
    UNI_VARIABLE longText = Parameter("caption", 2);
    std::memset(longText.value.szValue, 'x', sizeof longText.value.szValue); // no terminator
    const Case table[] = {
        {with(Parameter("count", 0), [](VARIABLE_VALUE& v) { v.nValue = -42; }), "ParaType=0 count=-42 "},
        {with(Parameter("gain", 1), [](VARIABLE_VALUE& v) { v.fValue = 0.1f; }), "ParaType=1 gain=0.100000 "},
        {with(Parameter("font", 2), [](VARIABLE_VALUE& v) { std::strcpy(v.szValue, "Serif"); }),
         "ParaType=2 font=Serif "},
        {with(Parameter("tint", 3), [](VARIABLE_VALUE& v) { v.uValue = 0xFF0000FFu; }), "ParaType=3 tint=4278190335 "},
        {with(Parameter("ink", 4), [](VARIABLE_VALUE& v) { v.uValue = 0x5080A0u; }), "ParaType=4 ink=5275808 "},
        {Parameter("a", 5), "ParaType=5 ParaType=5 "},
        {Parameter("b", 6), "ParaType=6 ParaType=6 "},
        {with(Parameter("path", 8), [](VARIABLE_VALUE& v) { std::strcpy(v.szValue, "a/b.png"); }),
         "ParaType=8 path=a/b.png "},
        {Parameter("c", 9), "ParaType=9 ParaType=9 "},
        {longText, "ParaType=2 caption=" + std::string(512, 'x') + " "},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.tokens.substr(0, 40));
        // The filter is made up rather than taken from the catalogue, which is enough because the
        // writer puts out id and name as they stand and the text is not read back.
        _structAlgorithmItem item;
        item.eAlgorithm = 99;
        item.strName = "Probe";
        item.nType = 0;
        item.vectorParam = {c.param};
        EXPECT_EQ("FiltersCount=1 nAlgorithm=99 Name=Probe Type=0 ParamsCount=1 " + c.tokens,
                  SerialStringAlgorithms({item}));
    }
}

TEST(FilterChainText, EveryCatalogueFilterRoundTripsWithChangedValues) {
    const CImageFilterInfo* info = CImageFilterInfo::GetImageFilterInfoInstance();
    Chain chain;
    // A multiply-and-add step gives each parameter a different word; unsigned arithmetic wraps, so
    // the sequence is well defined and the same on every run.
    uint32_t word = 0x01020304u;
    for (int index = 0; index < info->GetCount(); ++index) {
        _structAlgorithmItem item = *info->GetItem(index);
        for (size_t j = 0; j < item.vectorParam.size(); ++j) {
            VARIABLE_VALUE& v = item.vectorParam[j].value;
            // For filter 3 and parameter 1 the float is 0.75 - 1.5 = -0.75. All other types are
            // filled through the 32-bit word, which suits numbers and colours but not text
            // parameters.
            if (item.vectorParam[j].nType == 1)
                v.fValue = float(index) * 0.25f - float(j) * 1.5f; // exact in six decimals
            else
                v.uValue = (word = word * 2654435761u + 0x9E3779B9u);
        }
        chain.push_back(item);
    }
    // Once alone and once as one long chain.
    for (const _structAlgorithmItem& item : chain) {
        // Reading each filter alone names the culprit on failure. The long chain afterwards shows
        // that the reader also finds where one filter ends and the next begins.
        SCOPED_TRACE(item.strName);
        Chain back;
        ASSERT_EQ(0, DecodeStringToAlgorithms(SerialStringAlgorithms({item}), back));
        ExpectSameChain({item}, back);
    }
    const std::string text = SerialStringAlgorithms(chain);
    Chain back;
    ASSERT_EQ(0, DecodeStringToAlgorithms(text, back));
    ExpectSameChain(chain, back);
    EXPECT_EQ(text, SerialStringAlgorithms(back));
}

TEST(FilterChainText, ValuesReadBackAtTheTextsPrecision) {
    // The Hue default does not survive six decimals exactly: it reads back as the float nearest the text.
    const _structAlgorithmItem hue = Catalogue("Hue");
    const std::string text = SerialStringAlgorithms({hue});
    // The spaces around the token make sure the whole value is matched, not the start of a longer
    // number.
    EXPECT_NE(text.find(" hueAdjust=1.570796 "), std::string::npos) << text;
    Chain back;
    ASSERT_EQ(0, DecodeStringToAlgorithms(text, back));
    ASSERT_EQ(1u, back.size());
    // An exact comparison is right here: the reader must give the same float as the compiler does
    // for this literal. ExpectSameChain would not do, since it compares with the unrounded
    // default.
    EXPECT_EQ(1.570796f, back[0].vectorParam[1].value.fValue);
    EXPECT_EQ(text, SerialStringAlgorithms(back)) << "a second round trip changes nothing";
}

TEST(FilterChainText, ReadingAppendsAndIgnoresKeysSpacingAndTrailingTokens) {
    // The texts below write these values as 0.5 and 0.25, so the reader must not depend on the six
    // decimals the writer puts out.
    const _structAlgorithmItem bright = WithFloat(WithFloat(Catalogue("Brightness"), 0, 0.5f), 1, 0.25f);
    struct Case {
        const char* name;
        std::string text;
        Chain expected;
    };
    // Values are taken by position, so any key before the equals sign will do. A text without
    // tokens counts as a chain of no filters and succeeds, unlike a text that breaks off after its
    // count.
    const Case table[] = {
        {"other keys, same values in order",
         "A=1 B=4 C=Brightness D=0 E=2 F=1 G=0.5 H=1 I=0.25", {bright}},
        {"tabs and newlines, no final space",
         "FiltersCount=1\tnAlgorithm=4\nName=Brightness  Type=0 ParamsCount=2 ParaType=1 opacity=0.5\r\nParaType=1 "
         "brightness=+0.25",
         {bright}},
        {"tokens after the declared filters are not read",
         std::string(kBrightnessText) + "nAlgorithm=1 Name=Negative Type=0 ParamsCount=1 ParaType=1 opacity=0 junk",
         {Catalogue("Brightness")}},
        {"no text at all is no filter", "", {}},
        {"white space only is no filter", " \t\n", {}},
        {"the count alone", "FiltersCount=0", {}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        // The vector starts with one filter so that appending can be told from replacing.
        Chain chain{Catalogue("Negative")};
        ASSERT_EQ(0, DecodeStringToAlgorithms(c.text, chain));
        ASSERT_GE(chain.size(), 1u);
        EXPECT_EQ("Negative", chain[0].strName) << "what the vector held stays first";
        ExpectSameChain(c.expected, Chain(chain.begin() + 1, chain.end()));
    }
}

TEST(FilterChainText, UnreadableValuesKeepTheCatalogueDefault) {
    // The head ends with the type token of the opacity, so each case goes on with the opacity's
    // value. The type tokens in the cases stay valid, because a wrong one would refuse the whole
    // text.
    const std::string head = "FiltersCount=1 nAlgorithm=12 Name=MonoChrome Type=0 ParamsCount=3 ParaType=1 ";
    const _structAlgorithmItem mono = Catalogue("MonoChrome"); // opacity 1, intensity 1, filterColor 0x5080A0
    struct Case {
        const char* values; // opacity, intensity and colour tokens with their ParaType tokens
        float opacity;
        float intensity;
        uint32_t colour;
    };
    // A number is read as far as it goes: 0.75px gives 0.75 and 0x10 gives 0. Floats that are not
    // finite or out of range, such as 1e39 and -1e-50, keep the default. Colours keep their low 32
    // bits, so 4294967296 becomes 0 and -1 becomes 0xFFFFFFFF, but twenty nines do not fit 64 bits
    // and leave the default.
    const Case table[] = {
        {"opacity=abc ParaType=1 intensity= ParaType=4 filterColor=", 1.0f, 1.0f, 0x5080A0u},
        {"opacity=nan ParaType=1 intensity=inf ParaType=4 filterColor=0x10", 1.0f, 1.0f, 0u},
        {"opacity=1e39 ParaType=1 intensity=-1e-50 ParaType=4 filterColor=99999999999999999999", 1.0f, 1.0f,
         0x5080A0u},
        {"opacity ParaType=1 =2 ParaType=4 noequals", 1.0f, 1.0f, 0x5080A0u},
        {"opacity=0.75px ParaType=1 intensity=1.5e0 ParaType=4 filterColor=-1", 0.75f, 1.5f, 0xFFFFFFFFu},
        {"opacity=0 ParaType=1 intensity=2 ParaType=4 filterColor=4294967296", 0.0f, 2.0f, 0u},
        {"opacity=0 ParaType=1 intensity=2 ParaType=4 filterColor=-2147483648", 0.0f, 2.0f, 0x80000000u},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.values);
        Chain chain;
        // A value that cannot be read is no reason to refuse the chain: the call still returns 0
        // and the filter is added.
        ASSERT_EQ(0, DecodeStringToAlgorithms(head + c.values, chain));
        ASSERT_EQ(1u, chain.size());
        const auto& p = chain[0].vectorParam;
        EXPECT_EQ(c.opacity, p[0].value.fValue);
        EXPECT_EQ(c.intensity, p[1].value.fValue);
        EXPECT_EQ(c.colour, p[2].value.uValue);
        // Names, ranges and defaults always come from the catalogue.
        EXPECT_STREQ(mono.vectorParam[2].szName, p[2].szName);
        EXPECT_EQ(mono.vectorParam[1].maxValue.fValue, p[1].maxValue.fValue);
        EXPECT_EQ(mono.vectorParam[2].nRangeKind, p[2].nRangeKind);
    }
}

// Counts, ids, names and parameter types must agree with the catalogue, otherwise the whole text
// is refused with -1. This is stricter than the treatment of values, which fall back to their
// defaults.
TEST(FilterChainText, TextThatIsNoChainOfThisCatalogueIsRefused) {
    const std::string bright = kBrightnessText;
    // Changes the first occurrence only, and from must occur in the text: otherwise find returns
    // npos and replace throws. To reach the second type token, cases therefore include the key
    // that follows it, as in "ParaType=1 brightness".
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = bright;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // The header declares 1024 filters and the loop adds 1023, so the text is one filter short.
    // The end of the test appends the last one and then expects it to be read.
    std::string manyFilters = "FiltersCount=1024 ";
    for (int i = 0; i < 1023; ++i)
        manyFilters += "nAlgorithm=1 Name=Negative Type=0 ParamsCount=1 ParaType=1 opacity=1 ";
    struct Case {
        const char* name;
        std::string text;
    };
    // The strings with a NUL inside need an explicit length, 16 and 5 bytes, or the constructor
    // would stop at the NUL and the case would test a shorter text.
    const Case table[] = {
        {"unknown name", replaced("Name=Brightness", "Name=Brightnes")},
        {"name in another case", replaced("Name=Brightness", "Name=brightness")},
        {"empty name", replaced("Name=Brightness", "Name=")},
        {"name with a NUL", replaced("Name=Brightness", std::string("Name=Bright\0ness", 16))},
        {"a huge name", replaced("Name=Brightness", "Name=" + std::string(1 << 20, 'B'))},
        {"id of another filter", replaced("nAlgorithm=4", "nAlgorithm=5")},
        {"id unreadable", replaced("nAlgorithm=4", "nAlgorithm=four")},
        {"one parameter too many", replaced("ParamsCount=2", "ParamsCount=3")},
        {"negative parameter count", replaced("ParamsCount=2", "ParamsCount=-2")},
        {"parameter type differs", replaced("ParaType=1 brightness", "ParaType=0 brightness")},
        {"parameter type 7", replaced("ParaType=1 brightness", "ParaType=7 brightness")},
        {"parameter type unreadable", replaced("ParaType=1 brightness", "ParaType=x brightness")},
        {"cut before the last value", "FiltersCount=1 nAlgorithm=4 Name=Brightness Type=0 ParamsCount=2 ParaType=1 "
                                      "opacity=1.000000 ParaType=1 "},
        {"cut inside the header", "FiltersCount=1 nAlgorithm=4 Name=Brightness"},
        {"count alone", "FiltersCount=1 "},
        {"second filter missing", replaced("FiltersCount=1", "FiltersCount=2")},
        {"count unreadable", replaced("FiltersCount=1", "FiltersCount=one")},
        {"count without key", replaced("FiltersCount=1", "=1")},
        {"count negative", replaced("FiltersCount=1", "FiltersCount=-1")},
        {"count 2^31-1", replaced("FiltersCount=1", "FiltersCount=2147483647")},
        {"count 2^32-1", replaced("FiltersCount=1", "FiltersCount=4294967295")},
        {"count past 32 bits", replaced("FiltersCount=1", "FiltersCount=99999999999999999999")},
        {"more filters than a chain may hold", manyFilters},
        {"garbage", std::string(100000, '=')},
        {"binary", std::string("\x01\xff\0=\x80", 5)},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        // The chain already holds a filter, so a partial result would be noticed. With the second
        // filter missing, for example, Brightness is complete in the text and still must not be
        // added.
        Chain chain{Catalogue("Gamma")};
        EXPECT_EQ(-1, DecodeStringToAlgorithms(c.text, chain));
        ASSERT_EQ(1u, chain.size()) << "the vector is left as it was";
        EXPECT_EQ("Gamma", chain[0].strName);
    }
    // The largest chain that is read.
    Chain chain;
    EXPECT_EQ(0, DecodeStringToAlgorithms(
                     manyFilters + "nAlgorithm=1 Name=Negative Type=0 ParamsCount=1 ParaType=1 opacity=1 ", chain));
    EXPECT_EQ(1024u, chain.size());
}

TEST(FilterChainText, AHugeValueTokenIsBoundedByItsValue) {
    // Digits beyond any float keep the default; the parse neither overflows nor takes the text's length.
    const std::string text = "FiltersCount=1 nAlgorithm=7 Name=Gamma Type=0 ParamsCount=2 ParaType=1 opacity=" +
                             std::string(1 << 20, '9') + " ParaType=1 gamma=" + "0." + std::string(1 << 20, '5');
    Chain chain;
    ASSERT_EQ(0, DecodeStringToAlgorithms(text, chain));
    ASSERT_EQ(1u, chain.size());
    // A million nines exceed the range of a float, so the opacity stays at its default of 1.
    EXPECT_EQ(1.0f, chain[0].vectorParam[0].value.fValue);
    // The long run of fives is an ordinary value near 0.5555556; its length alone must not make it
    // unreadable.
    EXPECT_FLOAT_EQ(0.5555556f, chain[0].vectorParam[1].value.fValue);
}

// Every field set to a value that shows its form: unsigned, signed, six decimals, large and negative.
DRAWING_TEXT_FORMAT SampleTextFormat() {
    // Starting from zero gives the fields not set below a known value, which the expected text
    // shows as 0 or 0.000000.
    DRAWING_TEXT_FORMAT f{};
    f.FontColor = 4294967295u;
    f.EdgeColor = 255;
    f.TxtMode = 1;
    f.Spacing = 0.5f;
    f.BPx0 = -100;
    f.BPy0 = 2.25f;
    // Ten to the tenth is exact as a float, so its text shows eleven digits before the point
    // without rounding noise.
    f.BPx1 = 1e10f;
    f.bEdge = 1;
    f.EScale = 1;
    f.EWidth = 3.125f;
    f.Align = 2;
    f.LineW = 300;
    f.LineS = 1.2f;
    f.TextStyleIndex = 11;
    return f;
}

// Unlike the filter chain, this form has no space after its last token.
const char* const kSampleTextFormat =
    "FontColor=4294967295 EdgeColor=255 TxtMode=1 Spacing=0.500000 BPx0=-100.000000 BPy0=2.250000 "
    "BPx1=10000000000.000000 BPy1=0.000000 BPx2=0.000000 BPy2=0.000000 BPx3=0.000000 BPy3=0.000000 bEdge=1 "
    "bEFilled=0 EScale=1.000000 EWidth=3.125000 Align=2 LineW=300 LineS=1.200000 TextStyleIndex=11";

TEST(TextFormatText, IsWrittenAsTwentyKeyValueTokens) {
    EXPECT_EQ(kSampleTextFormat, SerialStringDrawingTextFormat(SampleTextFormat()));
}

TEST(TextFormatText, ReadsBackWhatItWrote) {
    const DRAWING_TEXT_FORMAT f = SampleTextFormat();
    DRAWING_TEXT_FORMAT back{};
    EXPECT_EQ(0, DecodeStringToDrawingTextFormat(kSampleTextFormat, back));
    EXPECT_EQ(0, std::memcmp(&f, &back, sizeof f));
}

TEST(TextFormatText, IgnoresADecimalCommaLocale) {
    CommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    const DRAWING_TEXT_FORMAT f = SampleTextFormat();
    EXPECT_EQ(kSampleTextFormat, SerialStringDrawingTextFormat(f));
    DRAWING_TEXT_FORMAT again{};
    DecodeStringToDrawingTextFormat(kSampleTextFormat, again);
    EXPECT_EQ(0, std::memcmp(&f, &again, sizeof f));
}

// Reading always returns 0 and leaves a field alone when its token gives no value, including a
// token with an empty key such as =5. Integers differ from the filter colours: 4294967296 does not
// wrap but leaves the field at 7, while -1 still becomes 4294967295.
TEST(TextFormatText, ReadsByPositionAndLeavesFieldsItCannotRead) {
    struct Case {
        const char* text;
        uint32_t fontColor;
        uint32_t edgeColor;
        int32_t txtMode;
        float spacing;
    };
    // The record starts as {7, 8, 9, 0.75}.
    const Case table[] = {
        {"A=1 B=2 C=3 D=4.5", 1, 2, 3, 4.5f},               // keys are not compared
        {"FontColor=abc EdgeColor= TxtMode=x Spacing=", 7, 8, 9, 0.75f},
        {"=5 noequals TxtMode=+12 Spacing=-2.5e1", 7, 8, 12, -25.0f},
        {"FontColor=4294967296 EdgeColor=-1 TxtMode=99999999999 Spacing=5px", 7, 4294967295u, 9, 5.0f},
        {"  FontColor=3\t\nEdgeColor=4  ", 3, 4, 9, 0.75f}, // fewer tokens: the rest unchanged
        {"", 7, 8, 9, 0.75f},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.text);
        DRAWING_TEXT_FORMAT f{};
        f.FontColor = 7;
        f.EdgeColor = 8;
        f.TxtMode = 9;
        f.Spacing = 0.75f;
        // This is the last field and none of the texts reaches it, so it must keep its 5 in every
        // case.
        f.TextStyleIndex = 5;
        EXPECT_EQ(0, DecodeStringToDrawingTextFormat(c.text, f));
        EXPECT_EQ(c.fontColor, f.FontColor);
        EXPECT_EQ(c.edgeColor, f.EdgeColor);
        EXPECT_EQ(c.txtMode, f.TxtMode);
        EXPECT_EQ(c.spacing, f.Spacing);
        EXPECT_EQ(5, f.TextStyleIndex);
    }
}

} // namespace

namespace {

// The base record for the round trips; fields not named here stay 0. Its complete text is spelled
// out in the test below.
DRAWING_TEXT_FORMAT TextLayerDefaults() {
    DRAWING_TEXT_FORMAT f{};
    f.FontColor = 0xff208060u;
    f.EdgeColor = 0xff208060u;
    f.Spacing = 1.0f;
    f.BPy0 = 100.0f, f.BPx1 = 50.0f, f.BPy1 = 100.0f, f.BPx2 = 700.0f, f.BPy2 = 100.0f, f.BPx3 = 800.0f;
    f.BPy3 = 100.0f;
    f.EScale = 1.0f;
    f.EWidth = 2.0f;
    f.LineW = 400;
    f.LineS = 1.0f;
    return f;
}

// The record's 20 fields as the 4-byte words they are stored in, in order.
std::vector<uint32_t> Words(const DRAWING_TEXT_FORMAT& f) {
    // The count of 20 must match the record, because the memcpy takes its length from the record
    // and not from the vector. Comparing words is exact to the bit and lets a failure name the
    // field.
    std::vector<uint32_t> w(20);
    std::memcpy(w.data(), &f, sizeof f);
    return w;
}

} // namespace

TEST(TextFormatText, RoundTripTableOfTheDocumentedExamples) {
    struct Case {
        const char* name;
        std::function<void(DRAWING_TEXT_FORMAT&)> change;
        std::string token;
    };
    // Most tokens are searched with a space on either side so that they match a whole token.
    // FontColor comes first and has none before it, TextStyleIndex comes last and has none after
    // it.
    const Case table[] = {
        {"the text layer's defaults", [](DRAWING_TEXT_FORMAT&) {}, "FontColor=4280320096 EdgeColor=4280320096 TxtMode=0 "},
        {"largest colour", [](DRAWING_TEXT_FORMAT& f) { f.FontColor = 4294967295u; }, "FontColor=4294967295 "},
        {"negative mode", [](DRAWING_TEXT_FORMAT& f) { f.TxtMode = -3; }, " TxtMode=-3 "},
        {"a tenth", [](DRAWING_TEXT_FORMAT& f) { f.Spacing = 0.1f; }, " Spacing=0.100000 "},
        {"negative float", [](DRAWING_TEXT_FORMAT& f) { f.BPy2 = -12.5f; }, " BPy2=-12.500000 "},
        {"relief style", [](DRAWING_TEXT_FORMAT& f) { f.TextStyleIndex = 11; }, " TextStyleIndex=11"},
    };
    // The argument is only a label for the trace; the locale in force is whatever the caller has
    // set.
    auto check = [&](const char* locale) {
        for (const Case& c : table) {
            SCOPED_TRACE(std::string(c.name) + locale);
            // Each case starts again from the defaults, so changes do not add up from one case to
            // the next.
            DRAWING_TEXT_FORMAT f = TextLayerDefaults();
            c.change(f);
            const std::string text = SerialStringDrawingTextFormat(f);
            EXPECT_NE(text.find(c.token), std::string::npos) << text;
            EXPECT_NE(text.back(), ' ');
            DRAWING_TEXT_FORMAT back{};
            EXPECT_EQ(0, DecodeStringToDrawingTextFormat(text, back));
            EXPECT_EQ(Words(f), Words(back));
        }
    };
    check("");
    EXPECT_EQ(SerialStringDrawingTextFormat(TextLayerDefaults()),
              "FontColor=4280320096 EdgeColor=4280320096 TxtMode=0 Spacing=1.000000 BPx0=0.000000 BPy0=100.000000 "
              "BPx1=50.000000 BPy1=100.000000 BPx2=700.000000 BPy2=100.000000 BPx3=800.000000 BPy3=100.000000 "
              "bEdge=0 bEFilled=0 EScale=1.000000 EWidth=2.000000 Align=0 LineW=400 LineS=1.000000 "
              "TextStyleIndex=0");
    // Declared after the first check, so that one ran under the default locale and the second runs
    // under the comma.
    CommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    check(" under a decimal comma");
}

TEST(TextFormatText, CutOffTextKeepsEveryFieldItHasNotReached) {
    const std::string text = kSampleTextFormat;
    const std::vector<uint32_t> sample = Words(SampleTextFormat());
    DRAWING_TEXT_FORMAT initial{};
    // Every field starts as 0x5A5A5A5A, so an untouched field can be told from one that was read.
    // Zero would not do, as the sample itself holds several zeros.
    std::memset(&initial, 0x5A, sizeof initial);
    const std::vector<uint32_t> before = Words(initial);
    // Goes through every length from the empty text to the full one. After 20 characters FontColor
    // is complete but has no space behind it, so it is not yet required; after 21 it is.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::string prefix = text.substr(0, cut);
        DRAWING_TEXT_FORMAT f = initial;
        EXPECT_EQ(0, DecodeStringToDrawingTextFormat(prefix, f));
        // Tokens ended by a space were read whole; the token the cut falls in may be read in part.
        const size_t whole = size_t(std::count(prefix.begin(), prefix.end(), ' '));
        const std::vector<uint32_t> got = Words(f);
        // The field at index whole is left unchecked, since a cut such as FontColor=42 may be read
        // as 42. All fields before it must hold the sample's value, all after it the initial one.
        for (size_t i = 0; i < 20; ++i) {
            if (i < whole) {
                EXPECT_EQ(sample[i], got[i]) << "field " << i;
            } else if (i > whole) {
                EXPECT_EQ(before[i], got[i]) << "field " << i;
            }
        }
    }
}

TEST(TextFormatText, HugeTokensAreReadWithoutHarm) {
    struct Case {
        const char* name;
        std::string text;
        uint32_t fontColor;
        float spacing;
    };
    // As an integer or as a float this number is far out of range, so the field keeps what it
    // held: 9 for the colour, 0.75 for the spacing.
    const std::string big(100 * 1024, '7');
    // Spacing is the fourth token, so a correct value there shows that the huge token before it
    // was counted as exactly one. The run of equals signs has an empty key and gives no value, yet
    // still uses up the first position.
    const Case table[] = {
        {"a 100 KB key", std::string(100 * 1024, 'K') + "=5 EdgeColor=1 TxtMode=2 Spacing=0.5", 5, 0.5f},
        {"a 100 KB integer", "FontColor=" + big + " EdgeColor=1 TxtMode=2 Spacing=0.25", 9, 0.25f},
        {"a 100 KB float", "FontColor=3 EdgeColor=1 TxtMode=2 Spacing=" + big, 3, 0.75f},
        {"a 100 KB token without a value", std::string(100 * 1024, '=') + " E=1 T=2 S=1.5", 9, 1.5f},
        {"only white space", std::string(100 * 1024, ' '), 9, 0.75f},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        DRAWING_TEXT_FORMAT f{};
        f.FontColor = 9;
        f.Spacing = 0.75f;
        EXPECT_EQ(0, DecodeStringToDrawingTextFormat(c.text, f));
        EXPECT_EQ(c.fontColor, f.FontColor);
        EXPECT_EQ(c.spacing, f.Spacing);
    }
}
