#pragma once

#include <string>
#include <vector>

namespace kxtest
{

/** One text from outside, as raw bytes (not necessarily UTF-8). */
struct HostileText
{
    std::string name;
    std::string bytes;
};

/**
    Texts that every reader of outside XML must refuse without harm, each a document
    with the given root tag and attributes if it were read carelessly: nesting deep
    enough to overflow the parser's stack, text cut off inside a UTF-8 sequence (at the
    very end, where a careless reader steps past it), entities that expand or are
    unknown, and plain garbage. None of them is a document that may be taken.
    Name the cases with kxtest::caseName<HostileText>.
*/
inline std::vector<HostileText> makeHostileTexts (const std::string& rootTag, const std::string& attributes = {})
{
    const auto open = "<" + rootTag + (attributes.empty() ? "" : " " + attributes);

    std::string deep = open + ">";

    for (int i = 0; i < 30000; ++i)
        deep += "<a>";

    for (int i = 0; i < 30000; ++i)
        deep += "</a>";

    deep += "</" + rootTag + ">";

    std::string laughs = "<!DOCTYPE " + rootTag + " [<!ENTITY a \"aaaaaaaaaa\">";

    for (char level = 'b'; level <= 'j'; ++level)
    {
        laughs += std::string ("<!ENTITY ") + level + " \"";

        for (int i = 0; i < 10; ++i)
            laughs += std::string ("&") + (char) (level - 1) + ";";

        laughs += "\">";
    }

    laughs += "]>" + open + " x=\"&j;\"/>";

    return {
        { "Nested30000Deep",          deep },
        { "EndsInsideThreeByteChar",  open + " n=\"x\xe2\x82" },
        { "EndsOnFourByteLead",       open + " n=\"\xf0" },
        { "EndsInsideTextChar",       open + ">\xf0\x9f\x8e" },
        { "EntityExpansion",          laughs },
        { "UnknownEntity",            open + " n=\"&e;\"/>" },
        { "Garbage",                  "\x01\xff<<<" + rootTag + " \"" },
        { "NotXml",                   "not xml at all" }
    };
}

} // namespace kxtest
